// Hostile and random input for the formula language and the template loader:
// each input gives a value or an error within a short time, never a crash,
// a stack overflow or a hang. Random runs are seeded (the seed is printed on
// a failure) and bounded by time, so that the whole test takes a few seconds.

#include "decimal.h"
#include "sheetmodel.h"
#include "sheettemplate.h"
#include "suite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using his::Decimal;
using his::SheetModel;

namespace {

// What a formula cell shows: a number or the error, nothing else.
bool valueOrError(const QString& shown)
{
    // The error text is tested first; everything else must parse as a Decimal, so a stray text
    // from the sheet fails the check.
    return shown == u"#ERR" || Decimal::parse(shown).has_value();
}

// Repeats s n times; reserving the full length first avoids regrowing the buffer for inputs of
// tens of thousands of characters.
QString repeated(const QString& s, int n)
{
    QString out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A random expression of + - * over small numbers, with its exact value
// worked out alongside (nullopt where an intermediate result leaves
// Decimal's range, which the sheet must show as the error).
struct Expr {
    QString text;
    std::optional<__int128> value;  // in units of 10^-10
};

// Both bounds are widened to __int128, so the sums and products below are worked out in 128 bits
// and compared with the limit afterwards.
constexpr __int128 kScale = Decimal::Scale;
constexpr __int128 kLimit = Decimal::Limit;

// The limit itself still counts as in range on both sides. An empty value stays empty, so an error
// once met is kept.
std::optional<__int128> within(std::optional<__int128> v)
{
    if (v && (*v > kLimit || *v < -kLimit)) return std::nullopt;
    return v;
}

// Draws one node and recurses with depth - 1 for its operands. Text and value are built side by
// side, and each binary node is put in parentheses, so the expected value does not depend on
// operator precedence.
Expr randomExpr(QRandomGenerator& rng, int depth)
{
    // At depth 0 a number is forced, which ends the recursion. Above that, picks 0 and 1 give a
    // number, 2 a negation, and 3, 4 and 5 a sum, difference and product.
    const int pick = depth <= 0 ? 0 : int(rng.bounded(6));
    if (pick <= 1) {
        // A whole number, or a money amount with up to four decimals.
        const qint64 whole = rng.bounded(2) ? qint64(rng.bounded(1000000)) : qint64(rng.bounded(100));
        const int decimals = int(rng.bounded(5));
        qint64 frac = 0, unit = 1;
        // unit becomes 10^decimals and frac is drawn below it. For 12 with three decimals and frac
        // 7, unit is 1000, the text is "12.007" and the value is 12 * 10^10 + 7 * 10^7 =
        // 120070000000.
        for (int i = 0; i < decimals; ++i) unit *= 10;
        if (decimals) frac = qint64(rng.bounded(quint32(unit)));
        QString t = QString::number(whole);
        // The padding keeps the leading zeros of the fraction; without it 7 thousandths would be
        // written as .7.
        if (decimals) t += u'.' + QString::number(frac).rightJustified(decimals, u'0');
        return {t, __int128(whole) * kScale + __int128(frac) * (kScale / unit)};
    }
    if (pick == 2) {
        Expr a = randomExpr(rng, depth - 1);
        // No range check is needed here, because the limits are symmetric and the operand has
        // passed them already.
        return {QStringLiteral("-(") + a.text + u')', a.value ? std::optional<__int128>(-*a.value) : std::nullopt};
    }
    // The two declarators are evaluated from left to right, so the order of the draws, and with it
    // the expression, follows from the seed.
    Expr a = randomExpr(rng, depth - 1), b = randomExpr(rng, depth - 1);
    // Stays empty when either operand is empty, which carries an error in a subexpression up to
    // the root.
    std::optional<__int128> v;
    QChar op;
    if (pick == 3) {
        op = u'+';
        if (a.value && b.value) v = *a.value + *b.value;
    } else if (pick == 4) {
        op = u'-';
        if (a.value && b.value) v = *a.value - *b.value;
    } else {
        // Products of a whole number keep the value exact.
        op = u'*';
        // n runs from -1000 to 999 and replaces the right operand drawn above. The left value is
        // already in raw units, so it is multiplied by plain n: 1.5 * 3 is 15000000000 * 3 =
        // 45000000000, or 4.5. A negative n also puts a sign straight after the operator.
        const qint64 n = qint64(rng.bounded(2000)) - 1000;
        b = {QString::number(n), __int128(n) * kScale};
        if (a.value) v = *a.value * n;
    }
    // The range is checked at each binary node and not just at the root, because a sum that leaves
    // the range is an error even if a later subtraction would bring it back.
    return {u'(' + a.text + u' ' + op + u' ' + b.text + u')', within(v)};
}

// Joins 0 to 39 pieces without separators, so neighbours can merge into new tokens: "1", "e", "1"
// reads as 1e1. With no pieces, or just blanks, the formula is blank, which the caller treats
// apart.
QString randomFormulaNoise(QRandomGenerator& rng)
{
    static const QStringList pieces = {
        QStringLiteral("("), QStringLiteral(")"), QStringLiteral("+"), QStringLiteral("-"),
        QStringLiteral("*"), QStringLiteral("/"), QStringLiteral(","), QStringLiteral(":"),
        QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("$C$3"), QStringLiteral("ZZZ99999"),
        QStringLiteral("A1:B3"), QStringLiteral("SUM("), QStringLiteral("PRODUCT("), QStringLiteral("ROUND("),
        QStringLiteral("MIN("), QStringLiteral("AVERAGE("), QStringLiteral("ABS("), QStringLiteral("COUNT("),
        QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0.35"), QStringLiteral("1e300"),
        QStringLiteral("9999999999999999999"), QStringLiteral("1e-300"), QStringLiteral("."), QStringLiteral(" "),
        QStringLiteral("\""), QStringLiteral("中"), QStringLiteral("e"), QStringLiteral("$"),
    };
    QString s;
    const int n = int(rng.bounded(40));
    for (int i = 0; i < n; ++i) s += pieces[int(rng.bounded(pieces.size()))];
    return s;
}

// A sheet whose cells formulas can read: numbers, a text, formulas.
void seed(SheetModel& m)
{
    // The arguments are row, then column, both from 1. This gives A1 = 1, B1 = 0.35, A2 = -3, a
    // text in B2 and C3 = 1.35; the expected results in the table below rest on these values.
    m.setNumber(1, 1, 1);
    m.setDecimal(1, 2, *Decimal::parse(u"0.35"));
    m.setNumber(2, 1, -3);
    m.setText(2, 2, QStringLiteral("药"));
    m.setFormula(3, 3, QStringLiteral("A1+B1"));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs before its
// namesake and fills the table, and the namesake then runs once for each row.
class TestSheetFuzz : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void hostileFormulas_data();
    void hostileFormulas();
    void longCellChain_data();
    void longCellChain();
    void randomFormulas();
    void hostileTemplates_data();
    void hostileTemplates();
    void randomTemplates();
};

// The expected texts use the cells written by seed(). The formula itself goes into E5, outside
// those cells.
void TestSheetFuzz::hostileFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");  // empty: a value or the error, either will do
    // 14001 characters, nested 7000 deep: a parser that recursed for each parenthesis without a
    // bound could use up the stack.
    QTest::newRow("7000 deep parentheses") << repeated(QStringLiteral("("), 7000) + u'1' + repeated(QStringLiteral(")"), 7000) << "#ERR";
    QTest::newRow("7000 deep functions") << repeated(QStringLiteral("SUM("), 7000) + u'1' + repeated(QStringLiteral(")"), 7000) << "#ERR";
    QTest::newRow("7000 deep, never closed") << repeated(QStringLiteral("ABS(("), 7000) << "#ERR";
    QTest::newRow("50000 unary minuses") << repeated(QStringLiteral("-"), 50000) + u'1' << "#ERR";
    QTest::newRow("50000 unary pluses") << repeated(QStringLiteral("+"), 50000) + u'1' << "#ERR";
    // 99999 characters without any nesting, so this is about length, where the rows above also go
    // deep.
    QTest::newRow("50000-term sum") << repeated(QStringLiteral("1+"), 49999) + u'1' << "#ERR";
    QTest::newRow("50000-term product") << repeated(QStringLiteral("1*"), 49999) + u'1' << "#ERR";
    // 5001 characters and 1001 terms must still be worked out: 1000 * 0.01 + 0 = 10. A tighter
    // bound on length would break this row.
    QTest::newRow("long chain within the length") << repeated(QStringLiteral("0.01+"), 1000) + u'0' << "10";
    QTest::newRow("deep within the bounds") << repeated(QStringLiteral("("), 90) + u'2' + repeated(QStringLiteral(")"), 90) << "2";
    QTest::newRow("ROUND digits 1e300") << "ROUND(A1+B1, 1e300)" << "#ERR";  // 1e300 is beyond the numbers
    // More digits than the number has leave it unchanged, however large the count is.
    QTest::newRow("ROUND digits huge") << "ROUND(1.35, 99999999999999999)" << "1.35";
    // Rounding to a place far left of the first digit leaves nothing, so the result is 0 and not
    // an error.
    QTest::newRow("ROUND digits huge negative") << "ROUND(12345, -99999999999999999)" << "0";
    // ROUND(0.35, 1) must give 0.4. The nearest binary double to 0.35 lies slightly below it, so
    // rounding its exact value would give 0.3.
    QTest::newRow("ROUND digits from a cell") << "ROUND(B1, A1)" << "0.4";
    QTest::newRow("huge literal") << repeated(QStringLiteral("9"), 400) << "#ERR";
    QTest::newRow("huge exponent") << "1e999999999999999999" << "#ERR";
    // Too small a number becomes 0, whereas too large a one is an error.
    QTest::newRow("tiny exponent") << "1e-999999999999999999" << "0";
    QTest::newRow("overflowing product") << "999999999999*999999999999" << "#ERR";
    QTest::newRow("overflowing sum") << "999999999999999999+999999999999999999" << "#ERR";
    QTest::newRow("product of a block overflows") << "PRODUCT(999999999999, 999999999999, A1)" << "#ERR";
    // 1 + 0.35 - 3 + 1.35 = -0.3: the text in B2 and the empty cells add nothing, and the formula
    // in C3 counts with its value.
    QTest::newRow("huge block") << "SUM(A1:C99999)" << "-0.3";
    // This block contains E5, where the formula stands, so the formula would depend on itself.
    QTest::newRow("huge block over itself") << "SUM(A1:ZZZ99999)" << "#ERR";
    QTest::newRow("row beyond int") << "A99999999999" << "#ERR";
    QTest::newRow("truncated") << "SUM(A1:" << "#ERR";
    QTest::newRow("truncated call") << "ROUND(" << "#ERR";
    QTest::newRow("lone operator") << "*" << "#ERR";
    // A1-A1 is 0, and a division by it is expected to show 0, not the error.
    QTest::newRow("division by zero") << "A1/(A1-A1)" << "0";
    // Ten decimals, the same unit of 10^-10 in which the random expressions are reckoned.
    QTest::newRow("tiny quotient") << "1/3" << "0.3333333333";
    // The first character is a full-width digit. QChar::isDigit accepts such digits, so a scanner
    // relying on it would take this for a number.
    QTest::newRow("not ascii digits") << QStringLiteral("１+1") << "#ERR";
}

void TestSheetFuzz::hostileFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    SheetModel m;
    seed(m);
    QElapsedTimer t;
    t.start();
    m.setFormula(5, 5, formula);
    const QString got = m.text(5, 5);
    QVERIFY2(valueOrError(got), qPrintable(got));
    if (!shown.isEmpty()) QCOMPARE(got, shown);
    // The error flag and the shown text have to agree, whichever of them is asked.
    QCOMPARE(m.formulaError(5, 5), got == u"#ERR");
    // A formula over it is an error too when it is one.
    m.setFormula(6, 5, QStringLiteral("E5+1"));
    QCOMPARE(m.text(6, 5) == u"#ERR", got == u"#ERR");
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
}

void TestSheetFuzz::longCellChain_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("error");
    QTest::newRow("short chain") << 200 << false;
    QTest::newRow("30000 cells") << 30000 << true;
}

// Each cell names the next; the last holds a number.
void TestSheetFuzz::longCellChain()
{
    QFETCH(int, cells);
    QFETCH(bool, error);
    SheetModel m;
    // Row r refers to row r + 1, so reading A1 has to follow the chain through all the cells down
    // to the number in the last row.
    for (int r = 1; r < cells; ++r)
        m.setFormula(r, 1, QStringLiteral("A%1+0.01").arg(r + 1));
    m.setNumber(cells, 1, 1);
    QElapsedTimer t;
    t.start();
    const QString first = m.text(1, 1);
    QCOMPARE(first == u"#ERR", error);
    // With 200 cells the value is 1 + 199 / 100 = 2.99. QString::number writes six significant
    // digits, which drops the rounding noise of the double before it is parsed.
    if (!error) QCOMPARE(m.decimal(1, 1), *Decimal::parse(QString::number(1 + (cells - 1) / 100.0)));
    // Cells near the end are short chains of their own and have their values,
    // whichever was read first.
    QCOMPARE(m.text(cells - 2, 1), QStringLiteral("1.02"));
    m.publish();
    // data() takes indexes counted from 0, hence r - 1.
    for (int r = 1; r <= std::min(cells, 40); ++r) QVERIFY(valueOrError(m.data(m.index(r - 1, 0)).toString()));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

void TestSheetFuzz::randomFormulas()
{
    // One generator serves the whole run, so the printed seed repeats the same sequence of
    // formulas up to the failing one.
    const quint32 seedValue = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seedValue);
    QElapsedTimer t;
    t.start();
    SheetModel m;
    seed(m);
    int exact = 0, noise = 0;
    while (t.elapsed() < 1500) {
        // Arithmetic whose value is known.
        const Expr e = randomExpr(rng, 1 + int(rng.bounded(6)));
        m.setFormula(5, 5, e.text);
        // An error is turned into invalid() on both sides, so a single comparison covers equal
        // values and an expected error.
        const Decimal got = m.formulaError(5, 5) ? Decimal::invalid() : m.decimal(5, 5);
        const Decimal want = e.value ? Decimal::fromRaw(*e.value) : Decimal::invalid();
        QVERIFY2(got == want, qPrintable(QStringLiteral("seed %1: %2 gave %3, not %4")
                                              .arg(seedValue).arg(e.text, got.toString(), want.toString())));
        ++exact;
        // Random pieces: a value or an error.
        const QString f = randomFormulaNoise(rng);
        // Goes into F6. Pieces such as "SUM(", "A1", ":" and "ZZZ99999" in a row make a block that
        // contains F6 itself.
        m.setFormula(6, 6, f);
        const QString shown = m.text(6, 6);
        QVERIFY2(f.trimmed().isEmpty() ? shown.isEmpty() : valueOrError(shown),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seedValue).arg(f)));
        ++noise;
    }
    // The loop is bounded by time, so this makes sure that a reasonable number of formulas was
    // really tried.
    QVERIFY(exact > 100);
    qInfo("%d exact and %d random formulas", exact, noise);
}

void TestSheetFuzz::hostileTemplates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("line");  // of the complaint
    QTest::newRow("far cell") << "sheet cols=2\ncell A999999999 \"x\"\n" << false << 2;
    QTest::newRow("rows=2000000000") << "sheet rows=2000000000\n" << false << 1;
    QTest::newRow("cols=2000000000") << "sheet cols=2000000000\n" << false << 1;
    QTest::newRow("repeat=2000000000") << "sheet repeat=2000000000\n" << false << 1;
    QTest::newRow("col 1:2000000000") << "# widths\ncol 1:2000000000 width=10\n" << false << 2;
    QTest::newRow("row 1:2000000000") << "row 1:2000000000 height=10\n" << false << 1;
    QTest::newRow("merge A1:ZZZ99999") << "sheet cols=3\ncell A1 t\nmerge A1:ZZZ99999\n" << false << 3;
    QTest::newRow("merges too many cells together")
        << repeated(QStringLiteral("merge A1:IV200\n"), 3) << false << 2;
    QTest::newRow("row beyond int") << "cell A99999999999 x\n" << false << 1;
    // 1e400 is beyond the range of a double, whose largest value is about 1.8e308.
    QTest::newRow("huge number") << "cell A1 number=1e400\n" << false << 1;
    QTest::newRow("number with many decimals") << "cell A1 number=0.123456789012345\n" << true << 0;
    // The loader accepts a formula that cannot be worked out; the error shows when the cell is
    // read.
    QTest::newRow("deep formula") << "cell A1 formula=\"" + repeated(QStringLiteral("("), 5000) + "\"\n" << true << 0;
    // The complaint names the line where the quote opens: a quoted text may not run on into the
    // next line.
    QTest::newRow("truncated quote") << "sheet cols=2\ncell A1 \"名称\ncell B1 x\n" << false << 2;
    QTest::newRow("truncated key") << "sheet rows=\n" << false << 1;
    QTest::newRow("truncated merge") << "merge A1:\n" << false << 1;
    // IV is column 256 (9 * 26 + 22), so IV65536 is the last cell allowed, and reaching it must
    // not be refused.
    QTest::newRow("at the bounds") << "sheet rows=65536 cols=256\ncell IV65536 x\nmerge A1:IV2\n" << true << 0;
}

void TestSheetFuzz::hostileTemplates()
{
    QFETCH(QString, text);
    QFETCH(bool, loads);
    QFETCH(int, line);
    SheetModel m;
    QString why;
    QElapsedTimer t;
    t.start();
    QCOMPARE(his::parseSheetTemplate(m, text, &why), loads);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    if (loads) {
        // A loaded template may have anything in A1, but if it is a formula it has to show a value
        // or the error.
        QVERIFY(valueOrError(m.text(1, 1)) || m.kind(1, 1) != SheetModel::Kind::Formula);
        return;
    }
    // A refused template leaves the model empty, not filled up to the bad line.
    QCOMPARE(m.rows(), 0);
    QVERIFY2(why.startsWith(QStringLiteral("第 %1 行：").arg(line)), qPrintable(why));
    // Read from a file, the complaint names the file too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("坏模板.vts"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // Closing writes out what QFile still buffers; the loader opens the same path next.
    f.close();
    QVERIFY(!his::readSheetTemplate(m, path, &why));
    QVERIFY2(why.contains(path) && why.contains(QStringLiteral("第 %1 行").arg(line)), qPrintable(why));
}

// The system's own templates cut short, with lines doubled, digits blown up
// and bytes replaced: every variant loads or is refused with its line.
void TestSheetFuzz::randomTemplates()
{
    QStringList originals;
    const QDir dir(QStringLiteral(SYSTEM_TEMPLATES));
    for (const QString& name : dir.entryList({QStringLiteral("*.vts")})) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        originals << QString::fromUtf8(f.readAll());
    }
    // A wrong directory would give an empty list, and the loop below needs at least one original
    // to draw from.
    QVERIFY(originals.size() > 5);
    const quint32 seedValue = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seedValue);
    // The first three entries have to stay plain numbers: the digit replacement below draws from
    // indexes 0 to 2.
    static const QStringList noise = {
        QStringLiteral("9999999999"), QStringLiteral("2000000000"), QStringLiteral("65537"), QStringLiteral("ZZZ"),
        QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral(":"), QStringLiteral("="), QStringLiteral("\n"),
        QStringLiteral("-1"), QStringLiteral("1e400"), QStringLiteral("(((("), QStringLiteral(" "), QStringLiteral("#"),
    };
    QElapsedTimer t;
    t.start();
    int loaded = 0, refused = 0;
    // One model takes all the variants, so a refusal after a successful load also shows that the
    // earlier sheet is cleared.
    SheetModel m;
    while (t.elapsed() < 1500) {
        QString text = originals[int(rng.bounded(originals.size()))];
        switch (rng.bounded(4)) {
        // The + 1 lets the cut fall at the very end, which leaves the text whole.
        case 0: text.truncate(int(rng.bounded(text.size() + 1))); break;
        case 1: {
            const int n = 1 + int(rng.bounded(8));
            for (int i = 0; i < n; ++i)
                text.insert(int(rng.bounded(text.size() + 1)), noise[int(rng.bounded(noise.size()))]);
            break;
        }
        case 2: {
            const int n = 1 + int(rng.bounded(8));
            // An empty text has no position to overwrite, so the loop must not index into it.
            for (int i = 0; i < n && !text.isEmpty(); ++i)
                text[int(rng.bounded(text.size()))] = QChar(char16_t(rng.bounded(0x80)));
            break;
        }
        default: {
            QStringList lines = text.split(u'\n');
            const int at = int(rng.bounded(lines.size()));
            // Every run of digits on the line gets the same number: "row 1:20 height=10" becomes
            // "row 65537:65537 height=65537".
            lines[at] = lines[at].replace(QRegularExpression(QStringLiteral("[0-9]+")), noise[int(rng.bounded(3))]);
            text = lines.join(u'\n');
            break;
        }
        }
        QString why;
        QElapsedTimer one;
        one.start();
        if (his::parseSheetTemplate(m, text, &why)) {
            ++loaded;
            QVERIFY(m.rows() <= his::MaxTemplateRows && m.cols() <= his::MaxTemplateCols);
            // At most the top left 8 by 8 cells are read, so a variant with tens of thousands of
            // rows does not use up the time.
            for (int r = 1; r <= std::min(m.rows(), 8); ++r)
                for (int c = 1; c <= std::min(m.cols(), 8); ++c)
                    QVERIFY2(m.kind(r, c) != SheetModel::Kind::Formula || valueOrError(m.text(r, c)),
                             qPrintable(QStringLiteral("seed %1").arg(seedValue)));
        } else {
            ++refused;
            // The damaged line is not known here, so just the start of the message is compared.
            QVERIFY2(why.startsWith(u"第 "), qPrintable(QStringLiteral("seed %1: %2").arg(seedValue).arg(why)));
            QCOMPARE(m.rows(), 0);
        }
        QVERIFY2(one.elapsed() < 1000, qPrintable(QStringLiteral("seed %1: %2 ms").arg(seedValue).arg(one.elapsed())));
    }
    // Both outcomes have to occur; otherwise the changes are too mild or too destructive to test
    // anything.
    QVERIFY(loaded > 0 && refused > 0);
    qInfo("%d variants loaded, %d refused", loaded, refused);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestSheetFuzz)
#include "test_sheetfuzz.moc"
