-- Users, systems, functions and grants; accounting period; data-file state.

CREATE TABLE sys_YHB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    YHM  TEXT NOT NULL COLLATE NOCASE UNIQUE,
    KL   TEXT
);

CREATE TABLE sys_xtb (
    XTBH INTEGER PRIMARY KEY,
    XTMC TEXT NOT NULL
);

CREATE TABLE sys_GNB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    XTBH INTEGER NOT NULL REFERENCES sys_xtb(XTBH),
    GNBH INTEGER NOT NULL,
    GNMC TEXT NOT NULL,
    UNIQUE (XTBH, GNBH)
);

CREATE TABLE sys_YH_GN (
    YH_NBBH INTEGER NOT NULL,
    GN_NBBH INTEGER NOT NULL
);
CREATE INDEX sys_YH_GN_user ON sys_YH_GN (YH_NBBH, GN_NBBH);

CREATE VIEW sys_YH_GN_cx AS
    SELECT g.YH_NBBH AS NBBH, f.XTBH AS XTBH, f.GNBH AS GNBH, f.GNMC AS GNMC
    FROM sys_YH_GN AS g JOIN sys_GNB AS f ON f.NBBH = g.GN_NBBH;

CREATE TABLE sys_NYB (
    NF INTEGER,
    YF INTEGER,
    RF INTEGER
);

CREATE TABLE sys_CSKJQ (
    CSNF INTEGER,
    CSYF INTEGER
);

CREATE TABLE sys_volume (
    SFJSCSH    INTEGER,
    DBMajor    INTEGER,
    DBMinor    INTEGER,
    DBRevision INTEGER
);

-- Single-use tokens by which a signed-in desk hands its user to the setup
-- desk: a hash of the token, the user, and the expiry in seconds since 1970.
CREATE TABLE sys_handover (
    NBBH      INTEGER PRIMARY KEY AUTOINCREMENT,
    TokenHash TEXT NOT NULL UNIQUE,
    YH        INTEGER NOT NULL,
    Expires   INTEGER NOT NULL
);

INSERT INTO sys_xtb (XTBH, XTMC) VALUES
    (1, '库存管理'), (2, '门诊划价'), (3, '住院管理'), (4, '系统维护');

INSERT INTO sys_GNB (XTBH, GNBH, GNMC) VALUES
    (1, 11, '药品种类增加与修改'),
    (1, 13, '药品种类删除'),
    (1, 14, '药品种类查询'),
    (1, 21, '供货商增加与修改'),
    (1, 23, '供货商删除'),
    (1, 24, '供货商查询'),
    (1, 31, '进货与进货单删除'),
    (1, 34, '进货单查询'),
    (1, 62, '收入统计'),
    (2, 11, '门诊处方'),
    (2, 12, '门诊处方查询与药品销售统计'),
    (2, 13, '门诊处方删除'),
    (3, 11, '住院病人登记与修改'),
    (3, 12, '出院'),
    (3, 13, '结账与住院处方删除'),
    (3, 14, '住院病员查询'),
    (3, 15, '已结账病人查询'),
    (3, 16, '交押金'),
    (3, 21, '住院处方'),
    (3, 22, '住院处方查询'),
    (4, 21, '科室增加与修改'),
    (4, 22, '科室删除'),
    (4, 31, '医生增加与修改'),
    (4, 32, '医生删除'),
    (4, 42, '其他收费项目增加与修改'),
    (4, 45, '其他收费项目删除'),
    (4, 51, '月结'),
    (4, 52, '反月结'),
    (4, 71, '日结'),
    (4, 72, '反日结');

-- The super user, with the empty password; pwhash() is supplied by the tool
-- that makes the file.
INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (1, '超级用户', pwhash(''));
INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 1, NBBH FROM sys_GNB ORDER BY NBBH;

INSERT INTO sys_NYB (NF, YF, RF) VALUES (2000, 1, 1);
INSERT INTO sys_CSKJQ (CSNF, CSYF) VALUES (0, 1);
INSERT INTO sys_volume (SFJSCSH, DBMajor, DBMinor, DBRevision) VALUES (0, 1, 0, 1);
