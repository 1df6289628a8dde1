-- Seed rows of the shipped default database.

-- The test member every list hides (wxid '0000'); a purge writes it again.
INSERT INTO wxVIPcard(wxid, cus_name) VALUES('0000', '测试');

-- Shop settings. The two sign-in switches live in the class '系统开关', which
-- the settings screen does not list: the operators screen sets them.
INSERT INTO dbSysvalue(ini_desc, ini_value, classes, ini_index, ini_message, ini_liststr, status) VALUES
  ('企业名称', '', '企业信息', 1, '店名,打印在小票和报表的抬头', '', 0),
  ('公司地址', '', '企业信息', 2, '店铺地址,打印在小票和报表上', '', 0),
  ('公司电话', '', '企业信息', 3, '联系电话,打印在小票和报表上', '', 0),
  ('分享朋友圈标题', '', '微信', 1, '会员分享到朋友圈时显示的标题', '', 0),
  ('分享朋友圈描述', '', '微信', 2, '会员分享到朋友圈时显示的描述', '', 0),
  ('微信支付商户帐号', '', '微信', 3, '微信支付的商户号,未开通可留空', '', 0),
  ('微信支付商户密码', '', '微信', 4, '微信支付的商户密钥,未开通可留空', '', -1),
  ('微信验证', '否', '系统开关', 1, '打开管理员权限时需要管理员微信扫码', '是;否', 0),
  ('扫码登录', '否', '系统开关', 2, '程序启动时需要微信扫码登录', '是;否', 0);

-- Member classes.
INSERT INTO wxVIPclass(class_no, class_name, price, unit, class_flag) VALUES
  ('001', '普通会员', 0, '', '0'),
  ('002', '银卡会员', 0, '', '0'),
  ('003', '金卡会员', 0, '', '0'),
  ('004', '钻石会员', 0, '', '0');

-- Column layouts of the five grids:
-- (layout, field, title, width, align 0 left/1 right/2 centre, read-only, visible, site).
-- Width 0: the grid fits the column to its content until the user sets a width.
INSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Title, Column_Width, Column_Align, Column_ReadOnly, Column_Visible, Column_Site, opindex) VALUES
  ('vipinfo', 'row_id',     '编号',     0, 2, 1, 1, 0, 0),
  ('vipinfo', 'cus_name',   '会员姓名', 0, 0, 0, 1, 1, 0),
  ('vipinfo', 'cus_short',  '简称',     0, 0, 0, 1, 2, 0),
  ('vipinfo', 'cus_tel',    '电话',    0, 0, 0, 1, 3, 0),
  ('vipinfo', 'class_name', '会员类别', 0, 0, 0, 1, 4, 0),
  ('vipinfo', 'balances',   '余额',     0, 1, 1, 1, 5, 0),
  ('vipinfo', 'score',      '积分',     0, 1, 1, 1, 6, 0),
  ('vipinfo', 'nickname',   '微信昵称', 0, 0, 1, 1, 7, 0),
  ('vipinfo', 'regdate',    '充值时间', 0, 2, 1, 1, 8, 0),
  ('vipinfo', 'invalid',    '状态',     0, 2, 0, 1, 9, 0),
  ('vipinfo', 'cus_addr',   '地址',    0, 0, 0, 1, 10, 0),
  ('vipinfo', 'wxid',       '微信标识', 0, 0, 1, 0, 11, 0),
  ('consumer', 'row_id',     '单号',       0, 2, 1, 1, 0, 0),
  ('consumer', 'cus_name',   '会员',       0, 0, 1, 1, 1, 0),
  ('consumer', 'class_name', '会员类别',   0, 0, 1, 1, 2, 0),
  ('consumer', 'descript',   '消费内容',  0, 0, 1, 1, 3, 0),
  ('consumer', 'amount',     '金额',       0, 1, 1, 1, 4, 0),
  ('consumer', 'presum',     '消费前余额', 0, 1, 1, 1, 5, 0),
  ('consumer', 'ywd_date',   '消费时间',  0, 2, 1, 1, 6, 0),
  ('consumer', 'place',      '消费地点',  0, 0, 1, 1, 7, 0),
  ('consumer', 'nickname',   '微信昵称',   0, 0, 1, 1, 8, 0),
  ('recharge', 'row_id',   '编号',       0, 2, 1, 1, 0, 0),
  ('recharge', 'cus_name', '会员',       0, 0, 1, 1, 1, 0),
  ('recharge', 'amount',   '充值金额',   0, 1, 1, 1, 2, 0),
  ('recharge', 'balances', '充值后余额', 0, 1, 1, 1, 3, 0),
  ('recharge', 'ywd_date', '充值时间',  0, 2, 1, 1, 4, 0),
  ('sysuser', 'user_name', '姓名',      0, 0, 0, 1, 0, 0),
  ('sysuser', 'nickname',  '微信昵称', 0, 0, 1, 1, 1, 0),
  ('sysuser', 'authid',    '权限级别',  0, 2, 0, 1, 2, 0),
  ('sysuser', 'invalid',   '状态',      0, 2, 0, 1, 3, 0),
  ('sysuser', 'regdate',   '登记时间', 0, 2, 1, 1, 4, 0),
  ('sysuser', 'wxid',      '微信标识', 0, 0, 1, 1, 5, 0),
  ('sysvalue', 'ini_desc',  '项目',     0, 0, 1, 1, 0, 0),
  ('sysvalue', 'ini_value', '内容',     0, 0, 0, 1, 1, 0),
  ('sysvalue', 'classes',   '分类',      0, 2, 1, 1, 2, 0);
