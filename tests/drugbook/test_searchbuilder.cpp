// The condition that the query windows build from their rows.
#include "condition.h"
#include "testsupport.h"

#include <QDate>
#include <QtTest>

using namespace his;
using namespace his::search;

namespace {
RowValue row(FieldKind kind, const QString& column, const QString& op, const QVariant& value,
             const QString& join = QStringLiteral("and"))
{
    return {kind, column, comparisonOf(op), value, join};
}
}  // namespace

class TestSearchBuilder : public QObject {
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
        const int text = int(FieldKind::Text), number = int(FieldKind::Number), money = int(FieldKind::Money);
        QTest::newRow("text equal") << text << "等于" << QVariant("阿莫西林") << "WHERE \"C\" = ?" << QVariantList{"阿莫西林"};
        QTest::newRow("text one blank") << text << "等于" << QVariant(" ") << "WHERE \"C\" = ?" << QVariantList{" "};
        QTest::newRow("text empty") << text << "等于" << QVariant("") << "" << QVariantList{};
        QTest::newRow("text like") << text << "好像" << QVariant("阿莫") << "WHERE \"C\" LIKE ? ESCAPE '\\'"
                                   << QVariantList{"阿莫%"};
        QTest::newRow("like pattern characters literal")
            << text << "好像" << QVariant("10%_a\\") << "WHERE \"C\" LIKE ? ESCAPE '\\'" << QVariantList{"10\\%\\_a\\\\%"};
        QTest::newRow("apostrophe bound") << text << "等于" << QVariant("O'Neil') or 1=1 --")
                                          << "WHERE \"C\" = ?" << QVariantList{"O'Neil') or 1=1 --"};
        QTest::newRow("text with number operator") << text << "大于" << QVariant("a") << "" << QVariantList{};
        QTest::newRow("number greater") << number << "大于" << QVariant("12") << "WHERE \"C\" > ?" << QVariantList{12};
        QTest::newRow("number decimal") << number << "小于等于" << QVariant(" 2.5 ") << "WHERE \"C\" <= ?"
                                        << QVariantList{2.5};
        QTest::newRow("number not a number") << number << "大于" << QVariant("12a") << "" << QVariantList{};
        QTest::newRow("number empty") << number << "等于" << QVariant("") << "" << QVariantList{};
        QTest::newRow("number like refused") << number << "好像" << QVariant("1") << "" << QVariantList{};
        QTest::newRow("money scaled") << money << "大于" << QVariant("12.5") << "WHERE \"C\" > ?"
                                      << QVariantList{qlonglong(125000)};
        QTest::newRow("money not a number") << money << "等于" << QVariant("1,000") << "" << QVariantList{};
        QTest::newRow("pick list") << int(FieldKind::PickList) << "等于" << QVariant(qlonglong(3)) << "WHERE \"C\" = ?"
                                   << QVariantList{3};
        QTest::newRow("pick list without entry") << int(FieldKind::PickList) << "等于" << QVariant() << ""
                                                 << QVariantList{};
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
        QCOMPARE(c.params.size(), params.size());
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
        QCOMPARE(all.params, (db::Params{"1", "2", "3"}));
    }

    void restriction()
    {
        const auto a = row(FieldKind::Text, "A", "等于", "1");
        const auto b = row(FieldKind::Text, "B", "等于", "2", "or");
        const SearchCondition both = buildCondition({a, b}, "NF = ?", {2026});
        QCOMPARE(both.where, QStringLiteral("WHERE (A = ? or B = ?) and NF = ?"));
        QCOMPARE(both.params, (db::Params{"1", "2", 2026}));
        QCOMPARE(buildCondition({}, "NF = ?", {2026}).where, QStringLiteral("WHERE NF = ?"));
    }

    // The bound values reach the database as data: an apostrophe finds its row,
    // a typed % matches only itself.
    void valuesRoundTrip()
    {
        test::ProgramFolder folder;
        auto db = folder.open();
        test::executeSchema(*db, "CREATE TABLE T (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT COLLATE NOCASE)");
        for (const char* name : {"O'Neil", "100%纯", "100元", "abc"})
            db->execute("INSERT INTO T (MC) VALUES (?)", {QString::fromUtf8(name)});
        QCOMPARE(GetRecordCount(*db, "T"), 4);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "等于", "O'Neil")})), 1);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "好像", "100%")})), 1);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "好像", "100")})), 2);
        QCOMPARE(GetRecordCount(*db, "T", buildCondition({row(FieldKind::Text, "\"MC\"", "等于", "ABC")})), 1);
    }
};

QTEST_MAIN(TestSearchBuilder)
#include "test_searchbuilder.moc"
