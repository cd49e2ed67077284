-- The fields of the inpatient prescription query: code and caption. A
-- field's column is `zdm` of the outpatient query's field with the same code
-- (sys_cfcx), so every code here is one of sys_cfcx. Payment state and
-- amount received are left out: an inpatient prescription is always on
-- account with nothing received.
CREATE TABLE sys_zycfcx (
    BH   INTEGER NOT NULL,
    cxmc TEXT NOT NULL
);
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (0, '空');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (1, '病员姓名');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (2, '处方日期');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (3, '科室名称');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (4, '医生姓名');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (5, '处方编号');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (6, '病员年龄');
INSERT INTO sys_zycfcx (BH, cxmc) VALUES (9, '操作员');
