-- Reference data: the hospital's own details, departments, doctors,
-- outpatient fee items and suppliers.

-- Exactly one row, which every data file brings along; only the hospital
-- information window changes it. NBBH only orders the rows, so that "the
-- first row" is the same on every engine however often it is updated.
CREATE TABLE sys_yyxx (
    NBBH    INTEGER PRIMARY KEY AUTOINCREMENT,
    YYMC    TEXT,
    DZ      TEXT,
    LXDH    TEXT,
    YZBM    TEXT,
    Email   TEXT,
    FZRXM   TEXT,
    FZRLXDH TEXT,
    SM      TEXT
);
INSERT INTO sys_yyxx (YYMC, DZ, LXDH, YZBM, Email, FZRXM, FZRLXDH, SM)
    VALUES ('', '', '', '', '', '', '', '');

-- Codes and names are stored without the blanks at their ends, never empty;
-- names are unique within their table. Fields stand in the order the lists
-- copy them into their sheets.
CREATE TABLE M_KSXXB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    PYM  TEXT NOT NULL COLLATE NOCASE CHECK (PYM <> '' AND PYM = trim(PYM, ' ')),
    KSMC TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (KSMC <> '' AND KSMC = trim(KSMC, ' ')),
    FZR  TEXT NOT NULL DEFAULT ''
);

CREATE TABLE M_YSXXB (
    NBBH         INTEGER PRIMARY KEY AUTOINCREMENT,
    PYM          TEXT NOT NULL COLLATE NOCASE CHECK (PYM <> '' AND PYM = trim(PYM, ' ')),
    YSXM         TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (YSXM <> '' AND YSXM = trim(YSXM, ' ')),
    M_KSXXB_NBBH INTEGER NOT NULL
);
CREATE INDEX M_YSXXB_KSXX ON M_YSXXB (M_KSXXB_NBBH);

CREATE TABLE M_MZJFXMB (
    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,
    PYM  TEXT NOT NULL COLLATE NOCASE CHECK (PYM <> '' AND PYM = trim(PYM, ' ')),
    JFMC TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (JFMC <> '' AND JFMC = trim(JFMC, ' '))
);

-- Suppliers keep their texts exactly as typed; code and name are required and
-- no two suppliers share a name.
CREATE TABLE K_GHSB (
    NBBH  INTEGER PRIMARY KEY AUTOINCREMENT,
    PYM   TEXT NOT NULL COLLATE NOCASE CHECK (PYM <> ''),
    MC    TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (MC <> ''),
    FZRXM TEXT NOT NULL DEFAULT '',
    DZ    TEXT NOT NULL DEFAULT '',
    DH    TEXT NOT NULL DEFAULT '',
    CZ    TEXT NOT NULL DEFAULT '',
    SJ    TEXT NOT NULL DEFAULT '',
    YZBM  TEXT NOT NULL DEFAULT '',
    SM    TEXT NOT NULL DEFAULT ''
);
CREATE INDEX K_GHSB_PYM ON K_GHSB (PYM);
