#pragma once

// Helpers of the tests of upkeep on a server database. The server tests need
// HIS_TEST_SERVER and are skipped without it.
#include "driver.h"
#include "upkeepsupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace his;
using his::test::FileAnswers;
using his::test::rowsOf;

namespace {

// Each test file uses some of these.

const QString kExists = QStringLiteral("该文件已存在！是否覆盖？");
const QString kMissing = QStringLiteral("该文件不存在！");
const QString kIncompatible = QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！");

#define NEEDS_SERVER()                                                                                           \
    do {                                                                                                         \
        if (!test::onServer())                                                                                   \
            QSKIP("needs a database server (HIS_TEST_SERVER)");                                                  \
    } while (false)

// The test server's address for another database name.
[[maybe_unused]] QString serverAddress(const QString& name)
{
    QUrl url(test::testServer());
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

// The owner's connection to the maintenance database: it makes and drops
// databases.
[[maybe_unused]] std::unique_ptr<db::Database> admin()
{
    return test::openAsOwner(test::testServer());
}

// A database name of the test's own that the server does not have yet;
// dropped when it ends.
struct NewDatabaseName {
    NewDatabaseName()
    {
        static int counter = 0;
        name = QStringLiteral("his_u_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter++);
        admin()->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
    ~NewDatabaseName()
    {
        try {
            admin()->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception& e) {
            qWarning("could not drop %s: %s", qPrintable(name), e.what());
        }
    }
    QString address() const { return serverAddress(name); }
    QString name;
};

// Departments 科室1 ... 科室`count` with a long note each, in one statement.
[[maybe_unused]] void addManyDepartments(db::Database& db, int count)
{
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (PYM, KSMC, FZR) SELECT 'KS' || g, '科室' || g, repeat('x', 200) "
                              "FROM generate_series(1, ?) AS g"),
               {count});
}

// The tables of the empty data file (every data file has them).
[[maybe_unused]] QStringList dataFileTables()
{
    auto empty = db::Database::open(settings::programFile(QStringLiteral("mdb")), settings::databasePassword(),
                                    db::Database::OpenMode::ReadOnly);
    QStringList out;
    db::Query q = empty->query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
    while (q.next())
        out << q.text(QStringLiteral("name"));
    return out;
}

// The reference data of every import group, with numbers of its own.
[[maybe_unused]] void fillReferenceData(db::Database& db)
{
    db::Transaction t(db);
    db.execute(QStringLiteral("INSERT INTO K_YPLBB (NBBH, MC, GD) VALUES (40, '抗生素', NULL)"));
    db.execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (NBBH, MC, GD) VALUES (80, '丸', NULL)"));
    db.execute(QStringLiteral(
        "INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, GG, SM) VALUES "
        "(500, 'AMXL', '阿莫西林', 123400, 'H001', 40, 80, '0.25g', 'O''Neil''s'), "
        "(501, 'GC', '甘草片', 5000, 'Z002', 2, 1, NULL, NULL)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (500, 5), (501, 0)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (500, 5, 12345), (501, 0, 0)"));
    db.execute(QStringLiteral("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (30, 'ZLF', '治疗费')"));
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (NBBH, PYM, KSMC, FZR) VALUES (70, 'NK', '内科', '王')"));
    db.execute(QStringLiteral("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (71, 'LI', '李医生', 70)"));
    db.execute(QStringLiteral("INSERT INTO K_GHSB (NBBH, PYM, MC, DZ) VALUES (90, 'ON', 'O''Neil药业', '北京')"));
    t.commit();
}

// A data file 源.yy in `home` holding the reference data above; its path.
[[maybe_unused]] QString referenceDataFile(const test::ProgramFolder& home)
{
    const QString path = home.file(QStringLiteral("源.yy"));
    test::ProgramFolder::makeDataFile(path);
    fillReferenceData(*db::Database::open(path, settings::databasePassword()));
    return path;
}

const QStringList kImported = {
    QStringLiteral("K_YPLBB"),  QStringLiteral("K_ZSXSLDWB"), QStringLiteral("K_YPZLB"), QStringLiteral("K_KCB_CS"),
    QStringLiteral("M_MZJFXMB"), QStringLiteral("M_KSXXB"),   QStringLiteral("M_YSXXB"), QStringLiteral("K_GHSB"),
};

// Imports every group from `source` into `current` through the upkeep
// library, as the setup desk does; the messages it showed.
[[maybe_unused]] QStringList importAll(db::Database& current, const QString& source)
{
    auto keeper = test::dataKeeper();
    keeper->setDB(current, 3, 1);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(source);
    test::onModal([](QWidget* w) {
        for (int i = 0; i < 4; ++i)
            w->findChild<QAbstractButton*>(QStringLiteral("CheckBox1_%1").arg(i))->click();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CommandButton1")), Qt::LeftButton);
    });
    keeper->ShowSJYR();
    return recorder.texts();
}

}  // namespace
