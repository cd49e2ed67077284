// What a sheet's cells hold, as held in their compact store: numbers at the
// bounds of each way a number is held, texts held once for many cells, long
// texts, and the texts held again after most of them were replaced.

#include "sheetmodel.h"
#include "suite.h"

#include <QTest>

using his::Decimal;
using his::SheetModel;

namespace {

Decimal dec(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

}  // namespace

class TestSheetCells : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void numbersReadBack_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shown");  // general format
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("money") << "-12345.6789" << "-12345.6789";
        QTest::newRow("ten decimals") << "0.0000000001" << "0.0000000001";
        // The count of 10^-10 at the bounds of 64 bits, and beyond them.
        QTest::newRow("largest in 64 bits") << "922337203.6854775807" << "922337203.6854775807";
        QTest::newRow("smallest in 64 bits") << "-922337203.6854775808" << "-922337203.6854775808";
        QTest::newRow("just beyond 64 bits") << "922337203.6854775808" << "922337203.6854775808";
        QTest::newRow("money's largest") << "922337203685477.5807" << "922337203685477.5807";
        QTest::newRow("the decimal's limit") << "-999999999999999999.9999999999" << "-999999999999999999.9999999999";
        // A count of 32 bits with the fewest decimals that hold it, at its
        // bounds and just beyond them.
        QTest::newRow("largest whole in 32 bits") << "2147483647" << "2147483647";
        QTest::newRow("just beyond it") << "2147483648" << "2147483648";
        QTest::newRow("smallest whole in 32 bits") << "-2147483648" << "-2147483648";
        QTest::newRow("just below it") << "-2147483649" << "-2147483649";
        QTest::newRow("largest money in 32 bits") << "214748.3647" << "214748.3647";
        QTest::newRow("money just beyond") << "214748.3648" << "214748.3648";
        QTest::newRow("ten decimals in 32 bits") << "-0.2147483648" << "-0.2147483648";
        QTest::newRow("ten decimals beyond") << "0.2147483648" << "0.2147483648";
        QTest::newRow("trailing zeros beyond 32 bits") << "21474836480000" << "21474836480000";
        QTest::newRow("a whole number's key") << "2000001" << "2000001";
    }
    void numbersReadBack()
    {
        QFETCH(QString, number);
        QFETCH(QString, shown);
        const Decimal d = *Decimal::parse(number);
        SheetModel m;
        m.setDecimal(1, 1, d);
        m.setDecimal(2, 1, d);
        m.setText(3, 1, QStringLiteral("文字"));
        m.setFormula(4, 1, QStringLiteral("A1-A2"));
        m.setFormula(5, 1, QStringLiteral("SUM(A1:A1)"));
        QCOMPARE(m.kind(1, 1), SheetModel::Kind::Number);
        QCOMPARE(m.decimal(1, 1), d);
        QCOMPARE(m.text(1, 1), shown);
        QCOMPARE(m.source(1, 1), shown);
        QCOMPARE(m.decimal(4, 1), Decimal());
        QCOMPARE(m.decimal(5, 1), d);
        // Written over by a text and back.
        m.setText(2, 1, QStringLiteral("x"));
        QCOMPARE(m.text(2, 1), QStringLiteral("x"));
        m.setDecimal(2, 1, d);
        QCOMPARE(m.decimal(2, 1), d);
        QCOMPARE(m.text(3, 1), QStringLiteral("文字"));
    }

    // A cell's format stays with it whatever it holds, and what it holds
    // stays with it whatever its format, with hundreds of formats in the
    // sheet (a format's index beyond a byte).
    void formatAndValueKeepEachOther()
    {
        SheetModel m;
        for (int k = 1; k <= 600; ++k) {
            his::SheetStyle size;
            size.set = his::SheetStyle::Size;
            size.size = 6 + k / 10.0;
            m.applyCellStyle(k, 2, size);
        }
        his::SheetStyle red;
        red.set = his::SheetStyle::Fg | his::SheetStyle::Bold;
        red.fg = qRgb(255, 0, 0);
        red.bold = true;
        m.applyCellStyle(1, 1, red);
        const auto keepsRed = [&] {
            const his::SheetStyle s = m.cellStyle(1, 1);
            return s.fg == qRgb(255, 0, 0) && s.bold && !(s.set & his::SheetStyle::Size);
        };
        QVERIFY(keepsRed());
        m.setNumber(1, 1, 1.0 / 3);
        QVERIFY(keepsRed());
        QCOMPARE(m.number(1, 1), 1.0 / 3);
        m.setDecimal(1, 1, dec("-999999999999999999.9999999999"));
        QVERIFY(keepsRed());
        QCOMPARE(m.decimal(1, 1), dec("-999999999999999999.9999999999"));
        m.setText(1, 1, QStringLiteral("欠费"));
        QVERIFY(keepsRed());
        QCOMPARE(m.kind(1, 1), SheetModel::Kind::Text);
        m.setDecimal(1, 3, dec("-0.01"));
        m.setFormula(1, 1, QStringLiteral("C1*2"));
        QVERIFY(keepsRed());
        QCOMPARE(m.decimal(1, 1), dec("-0.02"));
        // The last format given, and the value it was given over.
        m.applyCellStyle(1, 1, m.cellStyle(600, 2));
        QCOMPARE(m.cellStyle(1, 1).size, m.cellStyle(600, 2).size);
        QCOMPARE(m.formula(1, 1), QStringLiteral("C1*2"));
        QCOMPARE(m.cellStyle(599, 2).size, 6 + 599 / 10.0);
    }

    // A number beyond the decimal's range is the error value and reads as 0.
    void invalidNumber()
    {
        SheetModel m;
        m.setDecimal(1, 1, Decimal::invalid());
        m.setNumber(2, 1, 1e300);
        m.setFormula(3, 1, QStringLiteral("A1+1"));
        QCOMPARE(m.kind(1, 1), SheetModel::Kind::Number);
        QCOMPARE(m.decimal(1, 1), Decimal());
        QCOMPARE(m.text(1, 1), QStringLiteral("#ERR"));
        QCOMPARE(m.text(2, 1), QStringLiteral("#ERR"));
        QVERIFY(m.formulaError(3, 1));
    }

    // A text written into many cells of a column is one text for all of them:
    // writing one of the cells over changes that cell alone.
    void sharedTextsStayEachCellsOwn()
    {
        SheetModel m;
        const QStringList words{QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("内科"),
                                QStringLiteral("2026年12月17日"), QString(64, u'长')};
        for (int r = 1; r <= 500; ++r)
            for (int c = 1; c <= 3; ++c)
                m.setText(r, c, words[(r + c) % words.size()]);
        m.setText(7, 2, QStringLiteral("外科"));
        m.setText(8, 2, QString());
        m.setDecimal(9, 2, dec("1.5"));
        for (int r = 1; r <= 500; ++r)
            for (int c = 1; c <= 3; ++c) {
                if (c == 2 && (r == 7 || r == 8 || r == 9))
                    continue;
                QCOMPARE(m.text(r, c), words[(r + c) % words.size()]);
            }
        QCOMPARE(m.text(7, 2), QStringLiteral("外科"));
        QCOMPARE(m.kind(8, 2), SheetModel::Kind::Empty);
        QCOMPARE(m.text(9, 2), QStringLiteral("1.5"));
    }

    // A text longer than a store's block, and texts that fill blocks to
    // their end, read back whole.
    void longTexts()
    {
        SheetModel m;
        const QString huge(70000, u'字');
        const QString big(65535, u'a');
        m.setText(1, 1, huge);
        for (int r = 2; r <= 5; ++r)
            m.setText(r, 1, big);
        m.setText(6, 1, QStringLiteral("尾"));
        QCOMPARE(m.text(1, 1), huge);
        for (int r = 2; r <= 5; ++r)
            QCOMPARE(m.text(r, 1), big);
        QCOMPARE(m.text(6, 1), QStringLiteral("尾"));
        QCOMPARE(m.source(1, 1).size(), huge.size());
    }

    // An empty text leaves the cell empty, whatever it held; a blank is a
    // text of its own.
    void emptyTexts()
    {
        SheetModel m;
        m.setText(1, 1, QStringLiteral("有"));
        m.setText(1, 1, QString());
        m.setDecimal(1, 2, dec("3.5"));
        m.setText(1, 2, QString());
        m.setText(1, 3, QStringLiteral(" "));
        m.setText(2, 1, QString());
        QCOMPARE(m.kind(1, 1), SheetModel::Kind::Empty);
        QCOMPARE(m.kind(1, 2), SheetModel::Kind::Empty);
        QCOMPARE(m.decimal(1, 2), Decimal());
        QCOMPARE(m.kind(1, 3), SheetModel::Kind::Text);
        QCOMPARE(m.text(1, 3), QStringLiteral(" "));
        QCOMPARE(m.kind(2, 1), SheetModel::Kind::Empty);
        QCOMPARE(m.rows(), 2);
    }

    // Texts of every length about the bounds of how a text is held, many
    // of each so that they fill blocks to their ends, read back whole, each
    // in its own cell; so do numbers written as doubles in between.
    void textsOfEveryLength()
    {
        SheetModel m;
        const QList<int> lengths{1, 2, 47, 48, 49, 1023, 1024, 1025, 4096, 32767, 32768, 65535, 65536, 70000};
        const auto textOf = [](int length, int r) {
            QString t(length, QChar(u'甲' + r % 7));
            t[0] = QChar(u'0' + r % 10);
            return t;
        };
        int r = 0;
        for (int round = 0; round < 3; ++round)
            for (int length : lengths)
                for (int k = 0; k < 40; ++k) {
                    ++r;
                    m.setText(r, 1, textOf(length, r));
                    m.setNumber(r, 2, r / 3.0);
                }
        r = 0;
        for (int round = 0; round < 3; ++round)
            for (int length : lengths)
                for (int k = 0; k < 40; ++k) {
                    ++r;
                    QCOMPARE(m.text(r, 1), textOf(length, r));
                    QCOMPARE(m.number(r, 2), r / 3.0);
                }
    }

    // A sheet of many rows keeps each cell's own; rows lowered and raised
    // again come back empty; columns added and taken away after the rows
    // keep the others' cells and formats.
    void manyRowsAndColumnsAfterThem()
    {
        SheetModel m;
        const int n = 20000;
        m.reserveRows(n);
        for (int r = 1; r <= n; ++r) {
            m.setRows(r);
            m.setDecimal(r, 1, Decimal::fromInt(r));
            m.setText(r, 2, QStringLiteral("病人%1").arg(r));
            m.setText(r, 3, r % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            m.setDecimal(r, 4, Decimal::fromMoney(his::Money::fromRaw(qint64(r) * 12345)));
        }
        his::SheetStyle shade;
        shade.set = his::SheetStyle::Bg;
        shade.bg = qRgb(255, 255, 192);
        m.applyRowStyle(300, shade);
        m.setRowHeightTwips(301, 400);
        m.setText(257, 6, QStringLiteral("宽"));  // a column beyond the others
        QCOMPARE(m.cols(), 6);
        const auto same = [&](int r) {
            return m.decimal(r, 1) == Decimal::fromInt(r) && m.text(r, 2) == QStringLiteral("病人%1").arg(r)
                && m.text(r, 3) == (r % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                && m.decimal(r, 4) == Decimal::fromMoney(his::Money::fromRaw(qint64(r) * 12345))
                && m.kind(r, 5) == SheetModel::Kind::Empty;
        };
        for (int r : {1, 255, 256, 257, 300, 301, 512, 513, n - 1, n})
            QVERIFY2(same(r), qPrintable(QString::number(r)));
        QCOMPARE(m.text(257, 6), QStringLiteral("宽"));
        QCOMPARE(m.cellStyle(300, 2).bg, qRgb(255, 255, 192));
        QVERIFY(!(m.cellStyle(299, 2).set & his::SheetStyle::Bg));
        QCOMPARE(m.rowHeightTwips(301), 400);
        QCOMPARE(m.rowHeightTwips(302), -1);
        QCOMPARE(m.decimal(n + 1, 1), Decimal());
        // A row changed after the others were written.
        m.setText(300, 2, QStringLiteral("改过"));
        m.clearCell(301, 1);
        QCOMPARE(m.text(300, 2), QStringLiteral("改过"));
        QCOMPARE(m.kind(301, 1), SheetModel::Kind::Empty);
        QVERIFY(same(299) && same(302));
        // Lowered within a block and beyond it, then raised again.
        m.setRows(300);
        m.setRows(n);
        QCOMPARE(m.text(300, 2), QStringLiteral("改过"));
        QCOMPARE(m.cellStyle(300, 2).bg, qRgb(255, 255, 192));
        for (int r : {301, 302, 511, 512, 513, n})
            for (int c = 1; c <= 6; ++c)
                QVERIFY2(m.kind(r, c) == SheetModel::Kind::Empty, qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
        QCOMPARE(m.rowHeightTwips(301), -1);
        // Columns taken away and given again come back empty.
        m.setCols(2);
        QCOMPARE(m.kind(257, 6), SheetModel::Kind::Empty);
        QCOMPARE(m.kind(1, 3), SheetModel::Kind::Empty);
        m.setCols(4);
        QCOMPARE(m.kind(1, 3), SheetModel::Kind::Empty);
        QCOMPARE(m.kind(1, 4), SheetModel::Kind::Empty);
        QCOMPARE(m.text(299, 2), QStringLiteral("病人299"));
        QCOMPARE(m.decimal(299, 1), Decimal::fromInt(299));
        // The sum of a column reads every row.
        m.setFormula(301, 1, QStringLiteral("SUM(A1:A300)"));
        QCOMPARE(m.decimal(301, 1), Decimal::fromInt(300 * 301 / 2));
    }

    // A cell written over and over (a typed cell, say) leaves the texts it
    // held behind; once they are most of the store, it is held again, and
    // every other cell keeps its text.
    void replacedTextsLeaveTheOthersWhole()
    {
        SheetModel m;
        for (int r = 1; r <= 200; ++r)
            m.setText(r, 2, QStringLiteral("病人%1").arg(r));
        m.setText(201, 2, QStringLiteral("12.5"));
        QString last;
        for (int k = 0; k < 30000; ++k) {
            last = QStringLiteral("第%1次").arg(k) + QString(60, u'x');
            m.setText(5, 1, last);
        }
        QCOMPARE(m.text(5, 1), last);
        for (int r = 1; r <= 200; ++r)
            QCOMPARE(m.text(r, 2), QStringLiteral("病人%1").arg(r));
        QVERIFY(m.isNumber(201, 2));
        QCOMPARE(m.decimal(201, 2), dec("12.5"));
    }
};

QTEST_MAIN(TestSheetCells)
#include "test_sheetcells.moc"
