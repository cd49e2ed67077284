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
