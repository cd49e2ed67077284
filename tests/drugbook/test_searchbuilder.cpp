// The condition that the query windows build from their rows.
#include "condition.h"
#include "suite.h"
#include "testsupport.h"

#include <QDate>
#include <QtTest>

using namespace his;
using namespace his::search;

namespace {
// -1, 0 or 1 as the decimal a is less than, equal to or greater than b
// (sign, digits, at most one point; no exponent), by their digits.
int compareDecimals(QString a, QString b)
{
    // Brings a decimal to one spelling: no blanks, no sign, no leading zeros in the whole part, no
    // trailing zeros in the fraction. " +0002.50" becomes whole "2" and fraction "5", the same as
    // "2.5", so the digits can then be compared as text.
    auto split = [](QString t, bool& negative, QString& whole, QString& fraction) {
        t = t.trimmed();
        negative = t.startsWith('-');
        if (t.startsWith('-') || t.startsWith('+'))
            t = t.mid(1);
        // Either side of the point may be missing: "3." gives an empty fraction and ".5" an empty
        // whole part, which counts as zero.
        const qsizetype point = t.indexOf('.');
        whole = point < 0 ? t : t.left(point);
        fraction = point < 0 ? QString() : t.mid(point + 1);
        while (whole.startsWith('0'))
            whole = whole.mid(1);
        while (fraction.endsWith('0'))
            fraction.chop(1);
        // Zero has no sign. Without this "-0" would sort below "0" at the sign comparison.
        if (whole.isEmpty() && fraction.isEmpty())
            negative = false;
    };
    bool na, nb;
    QString wa, fa, wb, fb;
    split(a, na, wa, fa);
    split(b, nb, wb, fb);
    // Different signs settle the order before any digit is looked at.
    if (na != nb)
        return na ? -1 : 1;
    int magnitude = 0;
    // With leading zeros gone the longer whole part is the larger number. At equal length text
    // order is numeric order, which holds for any number of digits and so also beyond 64 bits.
    if (wa.size() != wb.size())
        magnitude = wa.size() < wb.size() ? -1 : 1;
    else if (wa != wb)
        magnitude = wa < wb ? -1 : 1;
    else {
        // Pads the shorter fraction with zeros so that digits of the same place stand opposite
        // each other: .5 against .25 is compared as "50" against "25".
        const qsizetype n = qMax(fa.size(), fb.size());
        fa = fa.leftJustified(n, '0');
        fb = fb.leftJustified(n, '0');
        magnitude = fa == fb ? 0 : (fa < fb ? -1 : 1);
    }
    // Up to here only sizes were compared; below zero the order turns round. For -3 and -2.5 the
    // magnitude is 1, so the result is -1.
    return na ? -magnitude : magnitude;
}

// Takes the operator as its caption and translates it with comparisonOf, so the condition tests
// depend on that table too. A caption it does not know reaches the row as an empty comparison.
RowValue row(FieldKind kind, const QString& column, const QString& op, const QVariant& value,
             const QString& join = QStringLiteral("and"))
{
    return {kind, column, comparisonOf(op), value, join};
}
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests that need a database each open their own, so no test relies on
// another having run.
class TestSearchBuilder : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void comparisons_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("sql");
        QTest::newRow("equal") << "等于" << "=";
        QTest::newRow("greater") << "大于" << ">";
        QTest::newRow("less") << "小于" << "<";
        QTest::newRow("greater or equal") << "大于等于" << ">=";
        QTest::newRow("less or equal") << "小于等于" << "<=";
        QTest::newRow("like") << "好像" << "like";
        // No caption and an unknown caption both give an empty operator rather than a default one.
        QTest::newRow("none") << "" << "";
        QTest::newRow("unknown") << "包含" << "";
    }
    void comparisons()
    {
        QFETCH(QString, caption);
        QFETCH(QString, sql);
        QCOMPARE(comparisonOf(caption), sql);
    }

    void oneRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QVariantList>("params");
        // The kinds travel through the data table as int; oneRow casts them back to FieldKind.
        const int text = int(FieldKind::Text), number = int(FieldKind::Number), money = int(FieldKind::Money);
        QTest::newRow("text equal") << text << "等于" << QVariant("阿莫西林") << "WHERE \"C\" = ?" << QVariantList{"阿莫西林"};
        // A single blank is a value to search for and is bound untrimmed; only the empty text in
        // the next row drops the condition.
        QTest::newRow("text one blank") << text << "等于" << QVariant(" ") << "WHERE \"C\" = ?" << QVariantList{" "};
        QTest::newRow("text empty") << text << "等于" << QVariant("") << "" << QVariantList{};
        // "Like" means "begins with": a % is added after the typed text, none before it.
        QTest::newRow("text like") << text << "好像" << QVariant("阿莫") << "WHERE \"C\" LIKE ? ESCAPE '\\'"
                                   << QVariantList{"阿莫%"};
        QTest::newRow("like pattern characters literal")
            << text << "好像" << QVariant("10%_a\\") << "WHERE \"C\" LIKE ? ESCAPE '\\'" << QVariantList{"10\\%\\_a\\\\%"};
        QTest::newRow("apostrophe bound") << text << "等于" << QVariant("O'Neil') or 1=1 --")
                                          << "WHERE \"C\" = ?" << QVariantList{"O'Neil') or 1=1 --"};
        QTest::newRow("text with number operator") << text << "大于" << QVariant("a") << "" << QVariantList{};
        QTest::newRow("number greater") << number << "大于" << QVariant("12") << "WHERE \"C\" > ?" << QVariantList{12};
        // The column holds whole numbers, so "at most 2.5" is the same as "at most 2", and 2 is
        // what gets bound. Blanks around the number are ignored.
        QTest::newRow("number decimal") << number << "小于等于" << QVariant(" 2.5 ") << "WHERE \"C\" <= ?"
                                        << QVariantList{2};
        QTest::newRow("number not a number") << number << "大于" << QVariant("12a") << "" << QVariantList{};
        QTest::newRow("number empty") << number << "等于" << QVariant("") << "" << QVariantList{};
        QTest::newRow("number like refused") << number << "好像" << QVariant("1") << "" << QVariantList{};
        // Amounts are bound as whole numbers of ten-thousandths: 12.5 * 10000 = 125000.
        QTest::newRow("money scaled") << money << "大于" << QVariant("12.5") << "WHERE \"C\" > ?"
                                      << QVariantList{qlonglong(125000)};
        // A thousands separator makes the text no number, and the row then yields no condition.
        QTest::newRow("money not a number") << money << "等于" << QVariant("1,000") << "" << QVariantList{};
        QTest::newRow("pick list") << int(FieldKind::PickList) << "等于" << QVariant(qlonglong(3)) << "WHERE \"C\" = ?"
                                   << QVariantList{3};
        // An invalid QVariant stands for a list with nothing chosen.
        QTest::newRow("pick list without entry") << int(FieldKind::PickList) << "等于" << QVariant() << ""
                                                 << QVariantList{};
        // Only the first ten characters of the column are compared, so a time stored after the
        // date plays no part. Year-month-day text sorts in date order, which lets >= work on it.
        QTest::newRow("date") << int(FieldKind::Date) << "大于等于" << QVariant(QDate(2026, 3, 1))
                              << "WHERE substr(\"C\", 1, 10) >= ?" << QVariantList{"2026-03-01"};
        QTest::newRow("none") << int(FieldKind::None) << "等于" << QVariant("x") << "" << QVariantList{};
    }
    void oneRow()
    {
        QFETCH(int, kind);
        QFETCH(QString, op);
        QFETCH(QVariant, value);
        QFETCH(QString, where);
        QFETCH(QVariantList, params);
        const SearchCondition c = buildCondition({row(FieldKind(kind), "\"C\"", op, value)});
        QCOMPARE(c.where, where);
        // Must come before the loop: a failed QCOMPARE leaves the function, so at(i) never runs
        // past a shorter list.
        QCOMPARE(c.params.size(), params.size());
        // Compared as text, so 12 matches whichever integer type was bound; the type itself is not
        // checked.
        for (int i = 0; i < params.size(); ++i)
            QCOMPARE(c.params.at(i).toString(), params.at(i).toString());
    }

    void joins()
    {
        const auto a = row(FieldKind::Text, "A", "等于", "1");
        const auto b = row(FieldKind::Text, "B", "等于", "2", "or");
        const auto c = row(FieldKind::Text, "C", "等于", "3", "and");
        const auto nothing = row(FieldKind::Text, "N", "等于", "", "or");
        // A or B and C: no parentheses, the database binds "and" first.
        QCOMPARE(buildCondition({a, b, c}).where, QStringLiteral("WHERE A = ? or B = ? and C = ?"));
        // The join in front of a row that yields nothing is not used, nor is the first row's.
        auto c2 = c;
        QCOMPARE(buildCondition({a, nothing, c2}).where, QStringLiteral("WHERE A = ? and C = ?"));
        auto firstOr = b;
        QCOMPARE(buildCondition({nothing, firstOr}).where, QStringLiteral("WHERE B = ?"));
        QVERIFY(buildCondition({nothing, nothing}).isEmpty());
        const SearchCondition all = buildCondition({a, b, c});
        // The values stand in the order of their question marks, since they are bound by position.
        QCOMPARE(all.params, (db::Params{"1", "2", "3"}));
    }

    void restriction()
    {
        const auto a = row(FieldKind::Text, "A", "等于", "1");
        const auto b = row(FieldKind::Text, "B", "等于", "2", "or");
        const SearchCondition both = buildCondition({a, b}, "NF = ?", {2026});
        // The parentheses keep the restriction on all rows. Without them "and" would bind first
        // and A = ? alone would let through rows of any NF.
        QCOMPARE(both.where, QStringLiteral("WHERE (A = ? or B = ?) and NF = ?"));
        QCOMPARE(both.params, (db::Params{"1", "2", 2026}));
        // With no rows there is nothing to enclose or join, and the restriction stands alone.
        QCOMPARE(buildCondition({}, "NF = ?", {2026}).where, QStringLiteral("WHERE NF = ?"));
    }

    // A number field on a whole-number column lists, on either engine, exactly
    // the rows whose value compares with the typed number as numbers do:
    // fractions, negatives, signs, leading zeros and numbers beyond the
    // 64-bit range included, for every operator.
    void numberRowsOnEitherEngine()
    {
        test::ProgramFolder folder;
        auto db = folder.open();
        test::executeSchema(*db, "CREATE TABLE T (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, N INTEGER)");
        // Both ends of the signed 64-bit range with their neighbours, and small values around
        // zero. The list must stay ascending, because expected is built in this order and the
        // query sorts by N.
        const QStringList stored{"-9223372036854775808", "-9223372036854775807", "-3", "-2", "-1", "0", "1",
                                 "2",  "3", "9223372036854775806", "9223372036854775807"};
        for (const QString& n : stored)
            db->execute("INSERT INTO T (N) VALUES (?)", {n.toLongLong()});
        // NULL is not in stored, so a condition that let this row through would make the lists
        // differ.
        db->execute("INSERT INTO T (N) VALUES (NULL)");
        const QStringList typed{"2.5", "-2.5", "2", "+2", "-2", "2.000", "0.5", ".5", "-.5", "-0", "3.",
                                "0002.50", "12345678901234567890", "-12345678901234567890",
                                "000000000000000000000003", "9223372036854775807", "9223372036854775808",
                                "9223372036854775807.5", "9223372036854775806.1", "-9223372036854775808",
                                "-9223372036854775809", "-9223372036854775808.5", "-9223372036854775807.9",
                                "99999999999999999999999999.9"};
        const QStringList ops{"等于", "大于", "小于", "大于等于", "小于等于"};
        for (const QString& value : typed) {
            for (const QString& op : ops) {
                const SearchCondition c = buildCondition({row(FieldKind::Number, "\"N\"", op, value)});
                // Even a number beyond the column's range must give a condition, as an empty one
                // would list the whole table. Nothing is greater than 12345678901234567890, while
                // every stored number is less.
                QVERIFY2(!c.isEmpty(), qPrintable(value));
                QStringList listed;
                db::Query q = db->query("SELECT N FROM T " + c.where + " ORDER BY N", c.params);
                while (q.next())
                    listed << QString::number(q.integer("N"));
                QStringList expected;
                for (const QString& n : stored) {
                    // Works on the digits, not on double, which could not tell 9223372036854775807
                    // from 9223372036854775806.1. For "<=" and 2.5, stored 2 gives -1 and is
                    // expected, 3 gives 1 and is not.
                    const int k = compareDecimals(n, value);
                    const QString sql = comparisonOf(op);
                    if ((sql == "=" && k == 0) || (sql == ">" && k > 0) || (sql == "<" && k < 0) ||
                        (sql == ">=" && k >= 0) || (sql == "<=" && k <= 0))
                        expected << n;
                }
                QVERIFY2(listed == expected, qPrintable(QStringLiteral("N %1 %2: listed %3, expected %4")
                                                            .arg(op, value, listed.join(' '), expected.join(' '))));
            }
        }
        // Joined with "or" a row that lists nothing leaves the other's rows.
        const SearchCondition either = buildCondition(
            {row(FieldKind::Number, "\"N\"", "等于", "2.5"), row(FieldKind::Number, "\"N\"", "等于", "3", "or")});
        QCOMPARE(GetRecordCount(*db, "T", either), 1);
    }

    // The bound values reach the database as data: an apostrophe finds its row,
    // a typed % matches only itself.
    void valuesRoundTrip()
    {
        test::ProgramFolder folder;
        auto db = folder.open();
        // NOCASE on the column is what lets the last check find "abc" by "ABC".
        test::executeSchema(*db, "CREATE TABLE T (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT COLLATE NOCASE)");
        for (const char* name : {"O'Neil", "100%纯", "100元", "abc"})
            db->execute("INSERT INTO T (MC) VALUES (?)", {QString::fromUtf8(name)});
        QCOMPARE(GetRecordCount(*db, "T"), 4);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "等于", "O'Neil")})), 1);
        // The typed % is escaped, so only "100%纯" begins with it; "100" in the next check also
        // finds "100元".
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "好像", "100%")})), 1);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "好像", "100")})), 2);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "等于", "ABC")})), 1);
    }
};

QTEST_MAIN(TestSearchBuilder)
#include "test_searchbuilder.moc"
