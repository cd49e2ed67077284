-- The settings database beside the programs: the current data file and the
-- program's version (it matches the version of the empty data file).
CREATE TABLE Volume (
    CurrentDBPath TEXT,
    AppMajor      INTEGER,
    AppMinor      INTEGER,
    AppRevision   INTEGER
);
INSERT INTO Volume (CurrentDBPath, AppMajor, AppMinor, AppRevision) VALUES ('Null', 1, 0, 1);
