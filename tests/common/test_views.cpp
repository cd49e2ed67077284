// The views declared in the code, as the schema makes them in a data file
// (and on a test server, in a server database).
#include "views.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;

// Compares the prescription view in a real data file with its declaration, then reads one
// prescription through it with and without the rows it refers to.
class TestViews : public his::test::Suite {
    Q_OBJECT

    static QStringList declaredColumns(const views::View& view)
    {
        // The columns are gathered join by join, so the order of the joins in the declaration is
        // also the column order expected of the view.
        QStringList out;
        for (const views::Join& j : view.joins)
            out << j.columns;
        return out;
    }

private Q_SLOTS:
    // Runs once before the first test, so the setting is in place when the first program folder is
    // made.
    void initTestCase() { qputenv("HIS_PWHASH_COST", "minimal"); }

    void thePrescriptionViewHasTheDeclaredColumnsInOrder()
    {
        test::ProgramFolder home;
        auto db = home.open();
        const QStringList made = db->columns(views::prescriptions().name);
        // Joined into one text, the lists must agree in order as well as in content. Only the made
        // names are raised to upper case, so the declared ones have to be written that way.
        QCOMPARE(made.join(QLatin1Char(',')).toUpper(), declaredColumns(views::prescriptions()).join(QLatin1Char(',')));
    }

    // Each join meets the row its key names; a missing one hides nothing.
    void aPrescriptionShowsWhatItsReferencesName_data()
    {
        QTest::addColumn<bool>("referencesExist");
        QTest::newRow("every reference there") << true;
        QTest::newRow("every reference missing") << false;
    }
    void aPrescriptionShowsWhatItsReferencesName()
    {
        QFETCH(bool, referencesExist);
        test::ProgramFolder home;
        auto db = home.open();
        // These numbers belong to no row. They stay in use only in the missing case; otherwise the
        // inserts below replace them.
        qint64 patient = 900, department = 901, doctor = 902, user = 903;
        if (referencesExist) {
            patient = db->insert(QStringLiteral("M_BYB"), {{QStringLiteral("BYXM"), QStringLiteral("张三")},
                                                           {QStringLiteral("SFZY"), 1}});
            department = db->insert(QStringLiteral("M_KSXXB"), {{QStringLiteral("PYM"), QStringLiteral("NK")},
                                                                {QStringLiteral("KSMC"), QStringLiteral("内科")}});
            // Comes after the department because the doctor's row carries the department's number.
            doctor = db->insert(QStringLiteral("M_YSXXB"), {{QStringLiteral("PYM"), QStringLiteral("LS")},
                                                            {QStringLiteral("YSXM"), QStringLiteral("李四")},
                                                            {QStringLiteral("M_KSXXB_NBBH"), department}});
            user = db->insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("王五")}});
        }
        // Both cases take the same insert: the table accepts a reference number even when no row
        // has it.
        const qint64 cf = db->insert(QStringLiteral("M_CF"), {{QStringLiteral("BY_NBBH"), patient},
                                                              {QStringLiteral("KSXX_NBBH"), department},
                                                              {QStringLiteral("YSXX_NBBH"), doctor},
                                                              {QStringLiteral("YH_NBBH"), user},
                                                              {QStringLiteral("NF"), 2026}});
        // No condition is needed, since this is the only prescription in the new data file; the
        // check for a second row at the end relies on that.
        db::Query q = db->query(QStringLiteral("SELECT NBBH, BY_NBBH, NF, BYXM, SFZY, KSMC, YSXM, YHM FROM M_CF_CX"));
        // An inner join would drop the prescription when a reference is missing, and this would
        // fail.
        QVERIFY(q.next());
        QCOMPARE(q.integer(QStringLiteral("NBBH")), cf);
        QCOMPARE(q.integer(QStringLiteral("BY_NBBH")), patient);
        QCOMPARE(q.integer(QStringLiteral("NF")), 2026);
        const QStringList names{q.text(QStringLiteral("BYXM")), q.text(QStringLiteral("KSMC")),
                                q.text(QStringLiteral("YSXM")), q.text(QStringLiteral("YHM"))};
        if (referencesExist) {
            QCOMPARE(names, (QStringList{"张三", "内科", "李四", "王五"}));
            QCOMPARE(q.integer(QStringLiteral("SFZY")), 1);
        } else {
            QCOMPARE(names, (QStringList{"", "", "", ""}));
            // The empty texts above do not tell NULL from a stored empty text, so the missing row
            // is proved on this column.
            QVERIFY(q.value(QStringLiteral("SFZY")).isNull());
        }
        // A join that met more than one row would repeat the prescription here.
        QVERIFY(!q.next());
    }
};

QTEST_MAIN(TestViews)
#include "test_views.moc"
