// Makes a seeded data file of a ~100-bed hospital for the benchmarks:
//   his_gendata OUTPUT [--years N] [--seed S] [--scale F]
// The file is encrypted with the database password setting.
#include "datagen.h"
#include "settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

// Turns the command line into the Options that generate() takes, clears the output path and
// reports the Counts that come back. Bad arguments end the run before anything is deleted; after
// that the old file is gone, whether or not generate() succeeds. The exit code is 0 for success, 1
// for an exception and 2 for bad usage.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("output"), QStringLiteral("the data file to make (replaced)"));
    const QCommandLineOption years(QStringLiteral("years"), QStringLiteral("years of history"), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("S"), QStringLiteral("12"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("size factor (1 = full hospital)"), QStringLiteral("F"), QStringLiteral("1"));
    p.addOptions({years, seed, scale});
    p.process(app);
    // showHelp() exits the process, so first() below never sees an empty list.
    if (p.positionalArguments().size() != 1)
        p.showHelp(2);
    const QString out = p.positionalArguments().first();
    his::datagen::Options o;
    bool ok1 = false, ok2 = false, ok3 = false;
    o.years = p.value(years).toInt(&ok1);
    o.seed = p.value(seed).toULongLong(&ok2);
    o.scale = p.value(scale).toDouble(&ok3);
    // The flags are needed because a failed conversion yields 0, which is a valid seed.
    if (!ok1 || !ok2 || !ok3 || o.years < 1 || o.scale <= 0) {
        std::fprintf(stderr, "his_gendata: bad --years, --seed or --scale\n");
        return 2;
    }
    // generate() wants a path that does not exist. For a.db this also removes a.db-wal and
    // a.db-shm, SQLite's side files, which belong to the old database.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(out + QLatin1String(suffix));
    QElapsedTimer t;
    t.start();
    try {
        const auto n = his::datagen::generate(out, his::settings::databasePassword(), o);
        std::printf("%s: %d months, %lld drugs, %lld outpatient and %lld inpatient prescriptions, "
                    "%lld drug lines, %lld fee lines, %lld inpatients (%lld not settled), %lld deposits, "
                    "%lld receipts with %lld lines; %.1f s\n",
                    qPrintable(out), n.months, n.drugs, n.outpatientPrescriptions, n.inpatientPrescriptions,
                    n.drugLines, n.feeLines, n.inpatients, n.unsettled, n.deposits, n.receipts, n.receiptLines,
                    t.elapsed() / 1000.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "his_gendata: %s\n", e.what());
        // A half-made file must not be left to pass for a complete one.
        QFile::remove(out);
        return 1;
    }
    return 0;
}
