-- Schema of the member database (SQLite). Declared types carry the column
-- kinds the data service reports: INTEGER PRIMARY KEY AUTOINCREMENT is an
-- autonumber, TEXT(n) a text of n characters, LONGTEXT a long text, DOUBLE an
-- amount, DATETIME a local date and time stored as 'YYYY-MM-DD HH:MM:SS',
-- YESNO a yes/no flag stored as 0 or 1.
-- Written by tallyon-sql --schema sqlite from the declaration in
-- src/dataservice/schema.cpp, which also makes the PostgreSQL schema.

CREATE TABLE wxVIPcard (
  row_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  wxid       TEXT(64),
  cus_name   TEXT(50),
  nickname   TEXT(100),
  cus_tel    TEXT(30),
  cus_addr   TEXT(200),
  cus_short  TEXT(50),
  class_name TEXT(50),
  balances   DOUBLE DEFAULT 0,
  score      DOUBLE DEFAULT 0,
  regdate    DATETIME,
  invalid    INTEGER DEFAULT 0
);
CREATE INDEX wxVIPcard_wxid ON wxVIPcard(wxid);
CREATE INDEX wxVIPcard_cus_name ON wxVIPcard(cus_name);

CREATE TABLE wxconsumer (
  row_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  wxid       TEXT(64),
  cus_name   TEXT(50),
  nickname   TEXT(100),
  class_name TEXT(50),
  descript   LONGTEXT,
  amount     DOUBLE DEFAULT 0,
  ywd_date   DATETIME DEFAULT (datetime('now', 'localtime')),
  place      TEXT(100),
  presum     DOUBLE DEFAULT 0,
  card_id    INTEGER,
  reverses   INTEGER
);
CREATE INDEX wxconsumer_wxid ON wxconsumer(wxid);
CREATE INDEX wxconsumer_ywd_date ON wxconsumer(ywd_date);
-- Covers the class-share statistics, which group every bill by class.
CREATE INDEX wxconsumer_class_amount ON wxconsumer(class_name, amount);
CREATE INDEX wxconsumer_card_id ON wxconsumer(card_id);
-- A bill is reversed at most once, also by two PCs at the same moment.
CREATE UNIQUE INDEX wxconsumer_reverses ON wxconsumer(reverses);
-- The bills of one month in row_id order: the bill list's month searches stop after their first rows.
CREATE INDEX wxconsumer_month ON wxconsumer(substr(ywd_date, 1, 7));

CREATE TABLE wxrecharge (
  row_id   INTEGER PRIMARY KEY AUTOINCREMENT,
  wxid     TEXT(64),
  cus_name TEXT(50),
  amount   DOUBLE DEFAULT 0,
  balances DOUBLE DEFAULT 0,
  ywd_date DATETIME DEFAULT (datetime('now', 'localtime')),
  card_id  INTEGER
);
CREATE INDEX wxrecharge_cus_name ON wxrecharge(cus_name);
CREATE INDEX wxrecharge_ywd_date ON wxrecharge(ywd_date);
CREATE INDEX wxrecharge_card_id ON wxrecharge(card_id);

CREATE TABLE wxNotes (
  row_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  class_no   TEXT(12),
  class_name TEXT(50),
  price      DOUBLE DEFAULT 0,
  unit       TEXT(20),
  class_flag TEXT(1) DEFAULT '0'
);

CREATE TABLE wxVIPclass (
  row_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  class_no   TEXT(12),
  class_name TEXT(50),
  price      DOUBLE DEFAULT 0,
  unit       TEXT(20),
  class_flag TEXT(1) DEFAULT '0'
);

CREATE TABLE WXuser (
  row_id    INTEGER PRIMARY KEY AUTOINCREMENT,
  wxid      TEXT(64),
  nickname  TEXT(100),
  user_name TEXT(50),
  authid    INTEGER DEFAULT 0,
  invalid   INTEGER DEFAULT 0,
  regdate   DATETIME DEFAULT (datetime('now', 'localtime'))
);

CREATE TABLE WXaccesscode (
  row_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  msg        TEXT(50),
  accesscode INTEGER,
  accesstime DATETIME DEFAULT (datetime('now', 'localtime')),
  invalid    INTEGER DEFAULT 0,
  pass       INTEGER DEFAULT 0,
  wxid       TEXT(64)
);

CREATE TABLE WXloginlog (
  row_id    INTEGER PRIMARY KEY AUTOINCREMENT,
  eventmsg  TEXT(255),
  wxid      TEXT(64),
  eventtype TEXT(50),
  logtime   DATETIME DEFAULT (datetime('now', 'localtime'))
);

CREATE TABLE dbSysvalue (
  row_id      INTEGER PRIMARY KEY AUTOINCREMENT,
  ini_desc    TEXT(50),
  ini_value   TEXT(255),
  classes     TEXT(50),
  ini_index   INTEGER DEFAULT 0,
  ini_message TEXT(255),
  ini_liststr TEXT(255),
  status      INTEGER DEFAULT 0
);

CREATE TABLE DBgrid (
  row_id           INTEGER PRIMARY KEY AUTOINCREMENT,
  DBGrid_No        TEXT(50),
  Column_FieldName TEXT(50),
  Column_Title     TEXT(50),
  Column_Width     INTEGER DEFAULT 80,
  Column_Align     INTEGER DEFAULT 0,
  Column_ReadOnly  YESNO DEFAULT 0,
  Column_Visible   YESNO DEFAULT 1,
  Column_Site      INTEGER DEFAULT 0,
  opindex          INTEGER DEFAULT 0
);
