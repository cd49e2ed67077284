// The layer's SQL in the server's words: what the translation accepts and
// writes, and what it refuses. Runs without a server.
#include "db.h"
#include "sqldialect.h"
#include "suite.h"

#include <QtTest>

using namespace his;
using namespace his::db;

// The slots come in pairs, a table and the check that runs once per row. Translations are compared
// as whole texts, so spacing, comments and letter case count too; for refusals only parts of the
// message are compared.
class TestSqlDialect : public his::test::Suite {
    Q_OBJECT

    // The refusal of `translate(sql)`: its message, or "accepted".
    template <typename Fn>
    static QString refusal(const QString& sql, Fn translate)
    {
        // A refusal counts only if it names the operation "translate", carries the statement
        // exactly as it was given and is marked as the server's. Anything else returns a text
        // without the sentence that refused() looks for, so that test fails and prints what came
        // instead.
        try {
            translate(sql);
        } catch (const DbError& e) {
            if (e.operation() != QLatin1String("translate") || e.statement() != sql || !e.fromServer())
                return QStringLiteral("refused otherwise: ") + e.operation() + QLatin1Char(' ') + e.statement();
            return e.engineMessage();
        }
        return QStringLiteral("accepted");
    }

private Q_SLOTS:
    void statements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // How many marks were replaced, as reported through the second argument.
        QTest::addColumn<int>("count");
        QTest::newRow("marks in order") << "UPDATE t SET a = ? WHERE b = ? AND c IN (?, ?)"
                                        << "UPDATE t SET a = $1 WHERE b = $2 AND c IN ($3, $4)" << 4;
        // Of the six question marks only two stand for values. They become $1 and $2, and the
        // others do not use up a number.
        QTest::newRow("marks in texts, names and comments stay")
            << "SELECT '?', \"a?\", ? /* ? */ FROM t -- ?\nWHERE a = ?"
            << "SELECT '?', \"a?\", $1 /* ? */ FROM t -- ?\nWHERE a = $2" << 2;
        // PostgreSQL folds unquoted names to lower case but takes quoted ones literally, so a
        // quoted name must be lowered to meet a table created without quotes. The dot inside the
        // first name is part of it and separates nothing.
        QTest::newRow("quoted names fold, doubled quotes kept")
            << "SELECT \"K_KCB.YPSL\", \"A\"\"B\" FROM \"K_YPZLB_CX\""
            << "SELECT \"k_kcb.ypsl\", \"a\"\"b\" FROM \"k_ypzlb_cx\"" << 0;
        QTest::newRow("texts stay as written") << "SELECT 'It''s LIKE ?', 'HH24:MI:SS'"
                                               << "SELECT 'It''s LIKE ?', 'HH24:MI:SS'" << 0;
        // LIKE ignores the case of ASCII letters in SQLite but not in PostgreSQL, where ILIKE
        // does. The escape text holds a single backslash, which must not be taken to escape the
        // quote that closes it.
        QTest::newRow("like and not like, any case") << "SELECT 1 FROM t WHERE a LIKE ? ESCAPE '\\' AND b not like ?"
                                                      << "SELECT 1 FROM t WHERE a ILIKE $1 ESCAPE '\\' AND b not ILIKE $2"
                                                      << 2;
        QTest::newRow("like inside a word or a name") << "SELECT LIKED, UNLIKE, \"LIKE\" FROM t"
                                                       << "SELECT LIKED, UNLIKE, \"like\" FROM t" << 0;
        // Only a name followed by a parenthesis, with or without a space between, is a call; the
        // last trim is a column and stays.
        QTest::newRow("trim called, and a column named so") << "SELECT trim(MC, ' '), TRIM (GG), trim FROM t"
                                                             << "SELECT btrim(MC, ' '), btrim (GG), trim FROM t" << 0;
        // The whole call is replaced whatever the spacing between its parts, and the pattern
        // yields the same form of text as SQLite's datetime.
        QTest::newRow("the local time") << "UPDATE t SET SJ = datetime( 'now' ,'localtime' )"
                                        << "UPDATE t SET SJ = to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')" << 0;
        // The double colon is a cast and must not be read as a named mark, which is refused. What
        // stands between the $b$ tags is copied as it is, with its question mark, LIKE and
        // upper-case name, so the count is 1.
        QTest::newRow("the server's cast and dollar text")
            << "SELECT ?::text; CREATE OR REPLACE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS $b$ "
               "BEGIN RAISE EXCEPTION 'x ? LIKE \"A\"'; END $b$"
            << "SELECT $1::text; CREATE OR REPLACE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS $b$ "
               "BEGIN RAISE EXCEPTION 'x ? LIKE \"A\"'; END $b$"
            << 1;
        // INSERT OR is refused before REPLACE, yet here OR joins the events of a trigger and has
        // to pass.
        QTest::newRow("a trigger's events") << "CREATE TRIGGER g AFTER INSERT OR UPDATE OR DELETE ON t FOR EACH ROW "
                                               "EXECUTE FUNCTION f()"
                                            << "CREATE TRIGGER g AFTER INSERT OR UPDATE OR DELETE ON t FOR EACH ROW "
                                               "EXECUTE FUNCTION f()"
                                            << 0;
        // These words are refused only where they act as the embedded engine's own. In a text, a
        // quoted name or a comment they stay; rowid without quotes is refused further down.
        QTest::newRow("the embedded engine's words where they are no words")
            << "SELECT 'GLOB', \"rowid\", total, changes FROM t -- PRAGMA"
            << "SELECT 'GLOB', \"rowid\", total, changes FROM t -- PRAGMA" << 0;
        // The dollar sign inside x$1 belongs to the name, whereas a $1 standing alone is refused
        // as the server's own mark.
        QTest::newRow("names of other scripts and numbers") << "SELECT 金额 AS 合计, 1.5e3, x$1 FROM t FOR UPDATE"
                                                             << "SELECT 金额 AS 合计, 1.5e3, x$1 FROM t FOR UPDATE" << 0;
        QTest::newRow("nothing") << "" << "" << 0;
    }
    void statements()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(int, count);
        // Starts at a value no count can have, so a translation that left it unwritten would fail
        // even in the rows that expect 0.
        int n = -1;
        const QString server = dialect::statementForServer(sql, &n);
        QCOMPARE(server, expected);
        QCOMPARE(n, count);
        // Texts with marks are left out because their translation contains $1, which a second pass
        // refuses.
        if (count == 0)
            QCOMPARE(dialect::statementForServer(server), server);  // translated once for all
    }

    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");  // a part of the refusal's message
        QTest::addColumn<bool>("schema");  // translated as a schema script
        // As statements.
        QTest::newRow("numbered mark") << "SELECT * FROM t WHERE a = ?1" << "?1" << false;
        QTest::newRow("named mark") << "SELECT * FROM t WHERE a = :a" << ":名字" << false;
        QTest::newRow("named mark with @") << "SELECT * FROM t WHERE a = @a" << "@名字" << false;
        // The question mark would itself become $1 and collide with the one already written.
        QTest::newRow("the server's mark") << "SELECT * FROM t WHERE a = ? AND b = $1" << "$1" << false;
        QTest::newRow("open text") << "SELECT * FROM t WHERE a = 'x" << "文字没有结束" << false;
        QTest::newRow("open name") << "SELECT \"a FROM t" << "名字没有结束" << false;
        QTest::newRow("open comment") << "SELECT a /* FROM t" << "注释没有结束" << false;
        QTest::newRow("open dollar text") << "DO $$ BEGIN END" << "$ 括起的文字没有结束" << false;
        QTest::newRow("backticks") << "SELECT `a` FROM t" << "`" << false;
        QTest::newRow("glob") << "SELECT * FROM t WHERE a GLOB ?" << "GLOB" << false;
        QTest::newRow("regexp") << "SELECT * FROM t WHERE a REGEXP ?" << "REGEXP" << false;
        QTest::newRow("pragma") << "PRAGMA foreign_keys" << "PRAGMA" << false;
        QTest::newRow("insert or replace") << "INSERT OR REPLACE INTO t (a) VALUES (?)" << "INSERT OR" << false;
        // The message repeats the first word as it was typed but writes OR in capitals, and the
        // comparison minds the case.
        QTest::newRow("update or ignore") << "update or ignore t SET a = 1" << "update OR" << false;
        QTest::newRow("replace into") << "REPLACE INTO t (a) VALUES (1)" << "REPLACE INTO" << false;
        QTest::newRow("rowid") << "SELECT rowid FROM t" << "rowid" << false;
        // A statement may not name a collation; a schema script may, but only as NOCASE on a text
        // column.
        QTest::newRow("collate in a statement") << "SELECT * FROM t ORDER BY MC COLLATE NOCASE" << "COLLATE" << false;
        QTest::newRow("autoincrement in a statement") << "CREATE TABLE t (NBBH INTEGER PRIMARY KEY AUTOINCREMENT)"
                                                      << "AUTOINCREMENT" << false;
        // PostgreSQL has no function of this name, nor of the two below, so the translation
        // refuses them before the server would.
        QTest::newRow("ifnull") << "SELECT ifnull(a, 0) FROM t" << "ifnull" << false;
        QTest::newRow("group_concat") << "SELECT group_concat(a) FROM t" << "group_concat" << false;
        QTest::newRow("strftime") << "SELECT strftime('%Y', a) FROM t" << "strftime" << false;
        // Only the pair 'now' and 'localtime' has a translation. With 'now' alone SQLite gives
        // UTC, which is another time.
        QTest::newRow("datetime but the local time") << "SELECT datetime('now')" << "datetime" << false;
        // As schema scripts.
        QTest::newRow("no case but on a text column") << "CREATE TABLE t (N INTEGER COLLATE NOCASE)" << "TEXT" << true;
        // The table passes; it is the index that is refused, because its COLLATE does not belong
        // to a column's definition.
        QTest::newRow("no case outside a column") << "CREATE TABLE t (MC TEXT);\nCREATE INDEX i ON t (MC COLLATE NOCASE);"
                                                  << "COLLATE" << true;
        QTest::newRow("another collation") << "CREATE TABLE t (MC TEXT COLLATE RTRIM)" << "COLLATE" << true;
        // AUTOINCREMENT is translated only as part of INTEGER PRIMARY KEY.
        QTest::newRow("a number but for the key") << "CREATE TABLE t (N INTEGER AUTOINCREMENT)" << "AUTOINCREMENT" << true;
        QTest::newRow("without rowid") << "CREATE TABLE t (a TEXT PRIMARY KEY) WITHOUT ROWID" << "ROWID" << true;
        QTest::newRow("an open text") << "INSERT INTO t VALUES ('x);" << "文字没有结束" << true;
    }

    void refused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        QFETCH(bool, schema);
        // The translated text is dropped, since only the exception matters here.
        const QString message = refusal(sql, [&](const QString& s) {
            schema ? dialect::schemaForServer(s) : dialect::statementForServer(s);
        });
        // Both parts must be there: the sentence common to these refusals and the piece that tells
        // this one's cause.
        QVERIFY2(message.contains(QStringLiteral("不能在数据库服务器上执行")) && message.contains(why), qPrintable(message));
    }

    void schemas_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // The tables whose key the server numbers, in the order the script creates them.
        QTest::addColumn<QStringList>("numbered");
        // SQLite's integers and reals take up to eight bytes, while INTEGER and REAL have four in
        // PostgreSQL, hence BIGINT and DOUBLE PRECISION. COLLATE NOCASE turns its column into
        // CITEXT and vanishes, even with NOT NULL standing between; the plain TEXT column stays.
        QTest::newRow("a table")
            << "CREATE TABLE t (\n    NBBH INTEGER PRIMARY KEY AUTOINCREMENT,\n    MC   TEXT NOT NULL COLLATE NOCASE UNIQUE,\n"
               "    SM   TEXT DEFAULT '',\n    N    INTEGER, X REAL\n);"
            << "CREATE TABLE t (\n    NBBH BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n    MC   CITEXT NOT NULL UNIQUE,\n"
               "    SM   TEXT DEFAULT '',\n    N    BIGINT, X DOUBLE PRECISION\n);"
            << QStringList{"t"};
        // Commas within parentheses do not end a column, and the NOCASE of PYM must not spread to
        // SM, which remains TEXT.
        QTest::newRow("columns on one line, checks and the local time")
            << "CREATE TABLE IF NOT EXISTS u (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, PYM TEXT COLLATE NOCASE "
               "CHECK (PYM = trim(PYM, ' ')), SM TEXT CHECK (SM <> ''), SJ TEXT DEFAULT (datetime('now', 'localtime')))"
            << "CREATE TABLE IF NOT EXISTS u (NBBH BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, PYM CITEXT "
               "CHECK (PYM = btrim(PYM, ' ')), SM TEXT CHECK (SM <> ''), SJ TEXT DEFAULT (to_char(localtimestamp, "
               "'YYYY-MM-DD HH24:MI:SS')))"
            << QStringList{"u"};
        // Table b is missing from the list because its key is made of two given columns and
        // nothing numbers it.
        QTest::newRow("two tables, a key of two columns, an index and a view")
            << "CREATE TABLE a (NBBH INTEGER PRIMARY KEY AUTOINCREMENT);\nCREATE TABLE b (X INTEGER, Y INTEGER, "
               "PRIMARY KEY (X, Y));\nCREATE TABLE c (NBBH INTEGER PRIMARY KEY AUTOINCREMENT);\n"
               "CREATE INDEX b_y ON b (Y);\nCREATE VIEW v AS SELECT a.NBBH AS NBBH FROM a LEFT JOIN b ON b.X = a.NBBH;"
            << "CREATE TABLE a (NBBH BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY);\nCREATE TABLE b (X BIGINT, Y BIGINT, "
               "PRIMARY KEY (X, Y));\nCREATE TABLE c (NBBH BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY);\n"
               "CREATE INDEX b_y ON b (Y);\nCREATE VIEW v AS SELECT a.NBBH AS NBBH FROM a LEFT JOIN b ON b.X = a.NBBH;"
            << QStringList{"a", "c"};
        QTest::newRow("seed rows keep their words")
            << "INSERT INTO t (MC, SM) VALUES ('INTEGER TEXT', 'COLLATE NOCASE');"
            << "INSERT INTO t (MC, SM) VALUES ('INTEGER TEXT', 'COLLATE NOCASE');" << QStringList{};
        // A line holding only a "-- server:" comment is turned into the statement it carries,
        // losing its indent and marker. After other text on the same line, the marker stays a
        // plain comment.
        QTest::newRow("what only the server has")
            << "-- a comment, INTEGER\n  -- server: CREATE STATISTICS s (mcv) ON a, b FROM t;\nSELECT 1; -- server: not alone"
            << "-- a comment, INTEGER\nCREATE STATISTICS s (mcv) ON a, b FROM t;\nSELECT 1; -- server: not alone"
            << QStringList{};
    }
    void schemas()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(QStringList, numbered);
        QStringList tables;
        const QString server = dialect::schemaForServer(script, &tables);
        QCOMPARE(server, expected);
        QCOMPARE(tables, numbered);
        // Run as a statement, or translated again, it stays as it is.
        QCOMPARE(dialect::statementForServer(server), server);
        // The types written by the first pass must not be changed again by a second.
        QCOMPARE(dialect::schemaForServer(server), server);
    }

    void namesOfACondition_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        // Names come back in upper case whether quoted or not, in the order of the text, with
        // SQL's own words among them.
        QTest::newRow("words and quoted names") << "WHERE (\"byxm\" LIKE ? ESCAPE '\\') and NF = ?"
                                                << QStringList{"WHERE", "BYXM", "LIKE", "ESCAPE", "AND", "NF"};
        // The line comment ends at the newline, so OR and C after it are found again.
        QTest::newRow("not texts, numbers or comments") << "WHERE a <> 'YHM' AND b > 1.5 -- KSMC\nOR c /* YSXM */ = 2"
                                                         << QStringList{"WHERE", "A", "AND", "B", "OR", "C"};
        // The doubled quote is reduced to the one it stands for, unlike in the translation, which
        // keeps it doubled.
        QTest::newRow("a doubled quote in a name") << "WHERE \"a\"\"b\" = 1" << QStringList{"WHERE", "A\"B"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void namesOfACondition()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QCOMPARE(dialect::names(sql), names);
    }
};

QTEST_MAIN(TestSqlDialect)
#include "test_sqldialect.moc"
