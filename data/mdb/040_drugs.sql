-- The drug catalogue: drugs, their categories and smallest sales units, the
-- current and the opening stock of every drug, and the drug query's fields.
-- Money is INTEGER in 1/10000 yuan.

-- Categories and units: names unique within their table; GD marks a built-in
-- entry (1), which the pick-list editors never change or delete. Entries added
-- by the editors leave GD unwritten (Null counts as false).
CREATE TABLE K_YPLBB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    MC   TEXT NOT NULL COLLATE NOCASE UNIQUE,
    GD   INTEGER
);

CREATE TABLE K_ZSXSLDWB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    MC   TEXT NOT NULL COLLATE NOCASE UNIQUE,
    GD   INTEGER
);

INSERT INTO K_YPLBB (MC, GD) VALUES ('西药', 1);
INSERT INTO K_YPLBB (MC, GD) VALUES ('中成药', 1);
INSERT INTO K_YPLBB (MC, GD) VALUES ('中草药', 1);

INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('片', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('粒', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('支', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('瓶', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('盒', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('袋', 1);
INSERT INTO K_ZSXSLDWB (MC, GD) VALUES ('克', 1);

-- One row per drug, fields in the order the drug windows write them. The
-- windows write every field, optional ones as empty text; rows carried over
-- from another data file may hold Null in the optional texts. No two drugs
-- share an approval number. YXQ (years) is kept as typed.
CREATE TABLE K_YPZLB (
    NBBH         INTEGER PRIMARY KEY AUTOINCREMENT,
    PYM          TEXT NOT NULL COLLATE NOCASE,
    YPMC         TEXT NOT NULL COLLATE NOCASE,
    XSJG         INTEGER NOT NULL DEFAULT 0,
    PZWH         TEXT NOT NULL COLLATE NOCASE UNIQUE,
    YPLB_NBBH    INTEGER NOT NULL,
    ZSXSLDW_NBBH INTEGER NOT NULL,
    GG           TEXT DEFAULT '',
    BZ           TEXT DEFAULT '',
    YXQ          TEXT DEFAULT '',
    SCDW         TEXT DEFAULT '' COLLATE NOCASE,
    DZ           TEXT DEFAULT '',
    DH           TEXT DEFAULT '',
    CZ           TEXT DEFAULT '',
    YB           TEXT DEFAULT '',
    SM           TEXT DEFAULT ''
);
CREATE INDEX K_YPZLB_PYM ON K_YPZLB (PYM);
CREATE INDEX K_YPZLB_YPMC ON K_YPZLB (YPMC);
CREATE INDEX K_YPZLB_YPLB ON K_YPZLB (YPLB_NBBH);
CREATE INDEX K_YPZLB_ZSXSLDW ON K_YPZLB (ZSXSLDW_NBBH);

-- Current stock: exactly one row per drug, quantity in smallest sales units,
-- changed in place by adding or subtracting.
CREATE TABLE K_KCB (
    YPZL_NBBH INTEGER NOT NULL PRIMARY KEY,
    YPSL      INTEGER NOT NULL DEFAULT 0
);

-- Opening stock: quantity and unit cost of each drug at the opening period.
CREATE TABLE K_KCB_CS (
    YPZL_NBBH INTEGER NOT NULL PRIMARY KEY,
    YPSL      INTEGER DEFAULT 0,
    YPDJ      INTEGER DEFAULT 0
);

-- Every drug with its stock, unit and category. Column names that the
-- tables share keep their table's name and a dot; readers quote them
-- ("K_YPZLB.NBBH"). A missing stock row, unit or category hides no drug.
CREATE VIEW K_YPZLB_CX AS
    SELECT d.NBBH         AS "K_YPZLB.NBBH",
           d.PYM          AS PYM,
           d.YPMC         AS YPMC,
           d.XSJG         AS XSJG,
           d.PZWH         AS PZWH,
           d.YPLB_NBBH    AS YPLB_NBBH,
           d.ZSXSLDW_NBBH AS ZSXSLDW_NBBH,
           d.GG           AS GG,
           d.BZ           AS BZ,
           d.YXQ          AS YXQ,
           d.SCDW         AS SCDW,
           d.DZ           AS DZ,
           d.DH           AS DH,
           d.CZ           AS CZ,
           d.YB           AS YB,
           d.SM           AS SM,
           k.YPZL_NBBH    AS YPZL_NBBH,
           k.YPSL         AS "K_KCB.YPSL",
           u.NBBH         AS "K_ZSXSLDWB.NBBH",
           u.MC           AS "K_ZSXSLDWB.MC",
           c.NBBH         AS "K_YPLBB.NBBH",
           c.MC           AS "K_YPLBB.MC"
    FROM K_YPZLB AS d
    LEFT JOIN K_KCB AS k ON k.YPZL_NBBH = d.NBBH
    LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH
    LEFT JOIN K_YPLBB AS c ON c.NBBH = d.YPLB_NBBH;

-- The drug query's fields, read in their stored order (rowid): the first is
-- "空", which yields no condition. Code 4 picks a category by its number,
-- codes 6 and 7 are numbers (6 a sale price in yuan), the others texts.
-- Each zdm names a column of K_YPZLB_CX.
CREATE TABLE sys_ypzlcx (
    BH   INTEGER NOT NULL,
    cxmc TEXT NOT NULL,
    zdm  TEXT NOT NULL
);
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (0, '空', '');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (1, '拼音码', 'PYM');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (2, '药品名称', 'YPMC');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (3, '批准文号', 'PZWH');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (4, '药品类别', 'YPLB_NBBH');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (5, '生产单位', 'SCDW');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (6, '销售价格', 'XSJG');
INSERT INTO sys_ypzlcx (BH, cxmc, zdm) VALUES (7, '库存数量', 'K_KCB.YPSL');
