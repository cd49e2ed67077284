-- Purchase receipts and their drug lines. Money is INTEGER in 1/10000 yuan;
-- dates are ISO text.

CREATE TABLE K_JHJLB (
    NBBH     INTEGER PRIMARY KEY AUTOINCREMENT,
    JHBH     TEXT NOT NULL COLLATE NOCASE,
    JHRQ     TEXT,
    GHS_NBBH INTEGER NOT NULL,
    NF       INTEGER,
    YF       INTEGER,
    RF       INTEGER,
    YH_NBBH  INTEGER
);
-- Receipt numbers are unique (compared as the column compares, without
-- regard to case): the windows test before they write, and this index
-- refuses a second one that another desk saved meanwhile.
CREATE UNIQUE INDEX K_JHJLB_byJHBH ON K_JHJLB (JHBH);
CREATE INDEX K_JHJLB_GHS ON K_JHJLB (GHS_NBBH);
CREATE INDEX K_JHJLB_YH ON K_JHJLB (YH_NBBH);

CREATE TABLE K_JHJL_YPZLB (
    NBBH      INTEGER PRIMARY KEY AUTOINCREMENT,
    JHJL_NBBH INTEGER NOT NULL,
    YPZL_NBBH INTEGER NOT NULL,
    JHSL      NUMERIC NOT NULL,
    JHJE      INTEGER NOT NULL DEFAULT 0,
    SCRQ      TEXT,
    YXQZ      TEXT,
    SCPH      TEXT NOT NULL DEFAULT '',
    SM        TEXT NOT NULL DEFAULT ''
);
CREATE INDEX K_JHJL_YPZLB_JHJL ON K_JHJL_YPZLB (JHJL_NBBH, YPZL_NBBH);
CREATE INDEX K_JHJL_YPZLB_YPZL ON K_JHJL_YPZLB (YPZL_NBBH);

-- The receipt number saved last by a new header or a header edit: exactly one
-- row, a hint for the next new receipt.
CREATE TABLE K_JHJLB_JHBH (
    JHBH TEXT NOT NULL DEFAULT ''
);
INSERT INTO K_JHJLB_JHBH (JHBH) VALUES ('');

-- One row per receipt header with its supplier's name and its creator's
-- name. A missing supplier or user hides no receipt.
CREATE VIEW K_JHJLB_CX AS
    SELECT h.NBBH     AS NBBH,
           h.JHBH     AS JHBH,
           h.JHRQ     AS JHRQ,
           h.GHS_NBBH AS GHS_NBBH,
           g.MC       AS MC,
           h.YH_NBBH  AS YH_NBBH,
           h.NF       AS NF,
           h.YF       AS YF,
           h.RF       AS RF,
           u.YHM      AS YHM
    FROM K_JHJLB AS h
    LEFT JOIN K_GHSB AS g ON g.NBBH = h.GHS_NBBH
    LEFT JOIN sys_YHB AS u ON u.NBBH = h.YH_NBBH;

-- One row per receipt line with the drug's name, its unit's name and the
-- accounting year and month of the line's receipt; in line order.
CREATE VIEW K_JHJL_YPZLB_CX AS
    SELECT l.NBBH      AS NBBH,
           l.JHJL_NBBH AS JHJL_NBBH,
           l.YPZL_NBBH AS YPZL_NBBH,
           l.JHSL      AS JHSL,
           l.JHJE      AS JHJE,
           d.YPMC      AS YPMC,
           u.MC        AS MC,
           h.NF        AS NF,
           h.YF        AS YF
    FROM K_JHJL_YPZLB AS l
    LEFT JOIN K_JHJLB AS h ON h.NBBH = l.JHJL_NBBH
    LEFT JOIN K_YPZLB AS d ON d.NBBH = l.YPZL_NBBH
    LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH;

-- The receipt query's fields, listed by BH. The code fixes each field's
-- kind: 0 no condition, 1 and 6 a text, 2 and 3 numbers, 5 a date, 7 the
-- supplier. Each zdm names a column of K_JHJLB_CX.
CREATE TABLE sys_jhdcx (
    BH   INTEGER NOT NULL,
    cxmc TEXT NOT NULL,
    zdm  TEXT NOT NULL
);
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (0, '空', '');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (1, '进货单编号', 'JHBH');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (2, '内部编号', 'NBBH');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (3, '会计月份', 'YF');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (5, '进货日期', 'JHRQ');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (6, '操作员', 'YHM');
INSERT INTO sys_jhdcx (BH, cxmc, zdm) VALUES (7, '供货商', 'GHS_NBBH');
