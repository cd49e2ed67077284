-- The register and the settled list read the inpatients by settlement state,
-- in number order, among all the outpatients' rows.
CREATE INDEX M_BYB_ZY_JZ ON M_BYB (SFJZ) WHERE SFZY = 1;
-- The states go together (an inpatient not settled is rare among the rows):
-- the server's planner is told how, so that it expects the few rows the
-- register reads rather than a share of the whole table.
-- server: CREATE STATISTICS M_BYB_ZY_STATE (dependencies, mcv) ON SFZY, SFJZ, SFCY FROM M_BYB;

-- The inpatients with their department's and registering user's names.
-- Outpatient rows (SFZY 0, also a new admission not yet saved) stay out.
CREATE VIEW M_BYB_CX AS
    SELECT b.NBBH      AS NBBH,
           b.BYXM      AS BYXM,
           b.BYXB      AS BYXB,
           b.BYNL      AS BYNL,
           b.JTZZ      AS JTZZ,
           b.LXFS      AS LXFS,
           b.SZBF      AS SZBF,
           b.SSKS_NBBH AS SSKS_NBBH,
           b.ZYRQ      AS ZYRQ,
           b.SFZY      AS SFZY,
           b.YH_NBBH   AS YH_NBBH,
           b.SFCY      AS SFCY,
           b.CYRQ      AS CYRQ,
           b.SFJZ      AS SFJZ,
           b.SJZJE     AS SJZJE,
           b.JZSJ      AS JZSJ,
           b.JZYH_NBBH AS JZYH_NBBH,
           k.KSMC      AS KSMC,
           u.YHM       AS YHM
    FROM M_BYB AS b
    LEFT JOIN M_KSXXB AS k ON k.NBBH = b.SSKS_NBBH
    LEFT JOIN sys_YHB AS u ON u.NBBH = b.YH_NBBH
    WHERE b.SFZY = 1;

-- One row per deposit payment with the name of the user who took it.
CREATE VIEW M_BY_YJB_CX AS
    SELECT j.NBBH    AS NBBH,
           j.BY_NBBH AS BY_NBBH,
           j.BCYJJE  AS BCYJJE,
           j.YH_NBBH AS YH_NBBH,
           j.SJ      AS SJ,
           u.YHM     AS YHM
    FROM M_BY_YJB AS j
    LEFT JOIN sys_YHB AS u ON u.NBBH = j.YH_NBBH;
