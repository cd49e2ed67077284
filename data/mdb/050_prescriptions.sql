-- Patients, prescriptions and their drug and fee lines. Money is INTEGER in
-- 1/10000 yuan; dates are ISO text; flags are 0 or 1.

CREATE TABLE M_BYB (
    NBBH      INTEGER PRIMARY KEY AUTOINCREMENT,
    BYXM      TEXT,
    BYXB      INTEGER,
    BYNL      INTEGER,
    JTZZ      TEXT,
    LXFS      TEXT,
    SZBF      TEXT,
    SSKS_NBBH INTEGER,
    ZYRQ      TEXT,
    SFZY      INTEGER NOT NULL DEFAULT 0,
    YH_NBBH   INTEGER,
    CYRQ      TEXT,
    SFCY      INTEGER NOT NULL DEFAULT 0,
    SJZJE     INTEGER NOT NULL DEFAULT 0,
    JZSJ      TEXT,
    JZYH_NBBH INTEGER NOT NULL DEFAULT 0,
    SFJZ      INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX M_BYB_SSKS ON M_BYB (SSKS_NBBH);
CREATE INDEX M_BYB_YH ON M_BYB (YH_NBBH);
CREATE INDEX M_BYB_JZYH ON M_BYB (JZYH_NBBH);

CREATE TABLE M_CF (
    NBBH      INTEGER PRIMARY KEY AUTOINCREMENT,
    BY_NBBH   INTEGER,
    KSXX_NBBH INTEGER,
    YSXX_NBBH INTEGER,
    RQ        TEXT,
    NF        INTEGER,
    YF        INTEGER,
    RF        INTEGER,
    SKFS      INTEGER NOT NULL DEFAULT 0,
    SFJE      INTEGER NOT NULL DEFAULT 0,
    YH_NBBH   INTEGER
);
CREATE INDEX M_CF_BY ON M_CF (BY_NBBH);
-- A department's or a doctor's prescriptions are found by the indexes of
-- their periods (M_CF_KSXX_KJQ, M_CF_YSXX_KJQ), which lead with the
-- department and the doctor: an index of the department alone would be
-- chosen for a month's list and walk all the department's years.
CREATE INDEX M_CF_YH ON M_CF (YH_NBBH);
CREATE INDEX M_CF_KJQ ON M_CF (NF, YF, RF);

CREATE TABLE M_CF_YPZLB (
    NBBH      INTEGER PRIMARY KEY AUTOINCREMENT,
    CF_NBBH   INTEGER NOT NULL,
    YPZL_NBBH INTEGER NOT NULL,
    YPSL      INTEGER NOT NULL,
    YPJE      INTEGER NOT NULL DEFAULT 0
);
-- Covering the reads by prescription (the sheet, totals and statistics).
CREATE INDEX M_CF_YPZLB_CF ON M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE);
CREATE INDEX M_CF_YPZLB_YPZL ON M_CF_YPZLB (YPZL_NBBH);

CREATE TABLE M_CF_JFXMB (
    NBBH        INTEGER PRIMARY KEY AUTOINCREMENT,
    CF_NBBH     INTEGER NOT NULL,
    MZJFXM_NBBH INTEGER NOT NULL,
    JE          INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX M_CF_JFXMB_CF ON M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE);
CREATE INDEX M_CF_JFXMB_MZJFXM ON M_CF_JFXMB (MZJFXM_NBBH);

-- M_CF_CX, one row per prescription with its patient, department, doctor
-- and creator, is declared in common/views.cpp: the prescription lists'
-- count joins only what a condition names, from the same declaration.

-- One row per drug line with the drug's name, its unit's name and the
-- prescription's patient, department, doctor and period. Every line belongs
-- to a prescription (lines go before their prescription is deleted): the
-- plain join lets the engine start from the prescriptions of a patient or a
-- period and reach their lines by index.
CREATE VIEW M_CF_YPZLB_CX AS
    SELECT l.NBBH      AS NBBH,
           l.CF_NBBH   AS CF_NBBH,
           l.YPZL_NBBH AS YPZL_NBBH,
           l.YPSL      AS YPSL,
           l.YPJE      AS YPJE,
           d.YPMC      AS YPMC,
           u.MC        AS MC,
           c.BY_NBBH   AS BY_NBBH,
           c.KSXX_NBBH AS KSXX_NBBH,
           c.YSXX_NBBH AS YSXX_NBBH,
           c.NF        AS NF,
           c.YF        AS YF,
           c.RF        AS RF
    FROM M_CF AS c
    JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH
    LEFT JOIN K_YPZLB AS d ON d.NBBH = l.YPZL_NBBH
    LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH;

-- One row per fee line with the fee item's name and the prescription's
-- patient, department, doctor and period; joined as the drug lines are.
CREATE VIEW M_CF_JFXMB_CX AS
    SELECT l.NBBH        AS NBBH,
           l.CF_NBBH     AS CF_NBBH,
           l.MZJFXM_NBBH AS MZJFXM_NBBH,
           l.JE          AS JE,
           f.JFMC        AS JFMC,
           c.BY_NBBH     AS BY_NBBH,
           c.KSXX_NBBH   AS KSXX_NBBH,
           c.YSXX_NBBH   AS YSXX_NBBH,
           c.NF          AS NF,
           c.YF          AS YF,
           c.RF          AS RF
    FROM M_CF AS c
    JOIN M_CF_JFXMB AS l ON l.CF_NBBH = c.NBBH
    LEFT JOIN M_MZJFXMB AS f ON f.NBBH = l.MZJFXM_NBBH;

-- The prescription query's fields, listed by BH; the codes run from 0 without
-- gaps and fix each field's kind: 0 no condition, 1 a text, 2 a
-- date, 3 department, 4 doctor, 7 payment state and 9 user by number, 5, 6
-- and 8 numbers (8 an amount in yuan). Each zdm names a column of M_CF_CX.
CREATE TABLE sys_cfcx (
    BH   INTEGER NOT NULL,
    cxmc TEXT NOT NULL,
    zdm  TEXT NOT NULL
);
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (0, '空', '');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (1, '病员姓名', 'BYXM');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (2, '处方日期', 'RQ');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (3, '科室名称', 'KSXX_NBBH');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (4, '医生姓名', 'YSXX_NBBH');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (5, '处方编号', 'NBBH');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (6, '病员年龄', 'BYNL');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (7, '收款状态', 'SKFS');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (8, '实收金额', 'SFJE');
INSERT INTO sys_cfcx (BH, cxmc, zdm) VALUES (9, '操作员', 'YH_NBBH');
