-- The statistics' saved queries and the covering indexes of their grouped
-- reads over the line tables.

-- One row per prescription drug line with its prescription's accounting
-- year and month: each row is an issue of its drug in its month.
CREATE VIEW M_CF_YPZL_KCTJ AS
    SELECT l.NBBH      AS NBBH,
           l.CF_NBBH   AS CF_NBBH,
           l.YPZL_NBBH AS YPZL_NBBH,
           l.YPSL      AS YPSL,
           c.NF        AS NF,
           c.YF        AS YF
    FROM M_CF_YPZLB AS l
    JOIN M_CF AS c ON c.NBBH = l.CF_NBBH;

-- One row per prescription drug line with the drug's name, its unit's name,
-- its current stock and the prescription's accounting period: each row is a
-- sale of its drug in its prescription's period. Every prescription counts,
-- paid or not. A missing drug, unit or stock row hides no line.
CREATE VIEW M_ypxstj_cx AS
    SELECT l.YPSL      AS "M_CF_YPZLB.YPSL",
           l.YPZL_NBBH AS YPZL_NBBH,
           d.YPMC      AS YPMC,
           u.MC        AS MC,
           k.YPSL      AS "K_KCB.YPSL",
           c.NF        AS NF,
           c.YF        AS YF,
           c.RF        AS RF
    FROM M_CF AS c
    JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH
    LEFT JOIN K_YPZLB AS d ON d.NBBH = l.YPZL_NBBH
    LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH
    LEFT JOIN K_KCB AS k ON k.YPZL_NBBH = l.YPZL_NBBH;

-- The stock statistics' monthly sums per drug: issues and purchases of one
-- drug read from the index alone, the period from the header's key.
CREATE INDEX M_CF_YPZLB_KCTJ ON M_CF_YPZLB (YPZL_NBBH, CF_NBBH, YPSL);
CREATE INDEX K_JHJL_YPZLB_KCTJ ON K_JHJL_YPZLB (YPZL_NBBH, JHJL_NBBH, JHSL, JHJE);
-- The income statistics of one department or one doctor in a period.
CREATE INDEX M_CF_KSXX_KJQ ON M_CF (KSXX_NBBH, NF, YF, RF);
CREATE INDEX M_CF_YSXX_KJQ ON M_CF (YSXX_NBBH, NF, YF, RF);
