-- Deposit payments of inpatients: rows are only added. Money is INTEGER in
-- 1/10000 yuan; SJ is stamped in local time when the row is inserted.

CREATE TABLE M_BY_YJB (
    NBBH    INTEGER PRIMARY KEY AUTOINCREMENT,
    BY_NBBH INTEGER NOT NULL,
    BCYJJE  INTEGER NOT NULL DEFAULT 0,
    YH_NBBH INTEGER,
    SJ      TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX M_BY_YJB_BY ON M_BY_YJB (BY_NBBH, BCYJJE);
CREATE INDEX M_BY_YJB_YH ON M_BY_YJB (YH_NBBH);
