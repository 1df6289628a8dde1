-- Rows of a shop's file from before bills and recharges named their card:
-- two members named 张三 without a WeChat id, one with; bills and
-- recharges as the program of that time wrote them.
INSERT INTO wxVIPcard(row_id,wxid,cus_name) VALUES(1,'0000','测试');
INSERT INTO wxVIPcard(row_id,wxid,cus_name,nickname,cus_tel,class_name,balances,score,regdate,invalid) VALUES
  (2,'wx-li','李四','小李','13800000001','金卡会员',70,30,'2026-03-01 10:00:00',0),
  (3,'','张三','','13800000002','银卡会员',20,0,'2026-03-02 11:00:00',0),
  (4,'','张三','','13800000003',NULL,5,0,'2026-03-03 12:00:00',0);
INSERT INTO wxconsumer(row_id,wxid,cus_name,nickname,class_name,descript,amount,ywd_date,place,presum) VALUES
  (1,'wx-li','李四','小李','金卡会员','洗车(1次*30元);',30,'2026-03-05 09:30:00','一号店',100),
  (2,'','路人','','','洗衣(2件*12.5元);',25,'2026-03-05 10:00:00',NULL,0);
INSERT INTO wxrecharge(row_id,wxid,cus_name,amount,balances,ywd_date) VALUES
  (1,'wx-li','李四',100,100,'2026-03-01 10:00:00'),
  (2,'','张三',20,20,'2026-03-02 11:00:00'),
  (3,'','张三',5,5,'2026-03-03 12:00:00');
INSERT INTO WXloginlog(eventmsg,wxid,eventtype,logtime) VALUES('删除消费记录','wx-admin',' ','2026-02-01 08:00:00');
