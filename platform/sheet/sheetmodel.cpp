/*
 * Keeps the cells in blocks of rows, made when first written, and answers both the grid's calls,
 * which count from 1, and Qt's, which count from 0. A cell holds a kind, a form and a payload; the
 * payload is a small number itself or a place in the stores for texts, wide decimals, doubles and
 * formulas. Writes get their cell from cellPtr, which grows the sheet, and end in changed(), which
 * makes cached formula values stale and tells the views. New rows count at once in m_rows but
 * reach the views later, through publish().
 */
#include "sheetmodel.h"

#include "sheetformula.h"
#include "sheettexts.h"

#include <QFont>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <cmath>
#include <optional>

namespace his {

// ---------------------------------------------------------------- formulas
//
// A formula's value is cached with the model's generation, which every write
// raises; reading a formula after a write computes it again.

struct SheetModel::Formula {
    QString source;
    // Built from the source when the formula is written and kept for later evaluations.
    SheetFormula program;
    Decimal value;
    quint64 generation = 0;
    // Set while the value is being worked out; meeting it set again is how a cycle is noticed.
    bool evaluating = false;
};

namespace {

// A plain number as the original's IsNumeric takes it: blanks, optional sign,
// digits with at most one decimal point.
std::optional<Decimal> plainNumber(QStringView t)
{
    // Only the space character is trimmed: for "  12.5 " a ends at 2 and b at 6, and "12.5" is
    // parsed. Blanks alone, or nothing, are no number rather than 0.
    qsizetype a = 0, b = t.size();
    while (a < b && t[a] == u' ') ++a;
    while (b > a && t[b - 1] == u' ') --b;
    if (a == b) return std::nullopt;
    return Decimal::parse(t.mid(a, b - a));
}

}  // namespace

// The sheet as its formulas see it.
class SheetModel::Reader : public FormulaCells {
public:
    explicit Reader(const SheetModel& m) : m(m) {}
    Decimal cellValue(int row, int col, int depth) const override { return m.cellValue(row, col, depth); }
    void numbersIn(int r1, int c1, int r2, int c2, int depth,
                   const std::function<void(const Decimal&)>& take) const override
    {
        // The range is cut to the sheet, so a formula naming rows far beyond the last one costs
        // nothing for them.
        const int lastRow = std::min(r2, m.rows());
        const int lastCol = std::min(c2, m.cols());
        for (int r = std::max(1, r1); r <= lastRow; ++r) {
            const Cell* row = m.rowCells(r);
            if (!row)
                continue;
            for (int c = std::max(1, c1); c <= lastCol; ++c) {
                const Cell& cell = row[c - 1];
                switch (cell.kind()) {
                case Kind::Number: take(m.numberOf(cell)); break;
                case Kind::Formula: take(m.evalFormula(cell.payload() - 1, depth)); break;
                // A text that is no number is left out here, whereas cellValue reads such a cell
                // as 0.
                case Kind::Text:
                    if (const auto v = plainNumber(m.textOf(cell))) take(*v);
                    break;
                case Kind::Empty: break;
                }
            }
        }
    }

private:
    const SheetModel& m;
};

// The index counts from 0; cells hold it plus one, so callers subtract 1. An invalid result is
// cached like any other until the next write.
Decimal SheetModel::evalFormula(quint32 index, int depth) const
{
    Formula& f = m_formulas[index];
    if (f.generation == m_generation)
        return f.value;
    // With A1 written as B1 and B1 as A1, reading A1 evaluates B1, which asks for A1 again and
    // ends here instead of recursing without end.
    if (f.evaluating)  // a cycle: the formula refers to itself
        return Decimal::invalid();
    Decimal v;
    f.evaluating = true;
    try {
        v = f.program.evaluate(Reader(*this), depth);
    } catch (const FormulaTooDeep&) {
        // Cleared before the exception goes on; left set, the formula would look like a cycle at
        // its next reading.
        f.evaluating = false;
        // Only the formula whose computation began here is the error: the
        // ones in between may have a value of their own when read directly.
        if (depth > 0) throw;
        v = Decimal::invalid();
    }
    f.evaluating = false;
    f.value = v;
    f.generation = m_generation;
    return v;
}

// A cell outside the sheet, or in a block not yet made, reads 0.
Decimal SheetModel::cellValue(int row, int col, int depth) const
{
    const Cell* c = cellAt(row, col);
    return c ? evaluate(*c, depth) : Decimal();
}

Decimal SheetModel::evaluate(const Cell& c, int depth) const
{
    switch (c.kind()) {
    case Kind::Number: return numberOf(c);
    case Kind::Formula: return evalFormula(c.payload() - 1, depth);
    case Kind::Text: return plainNumber(textOf(c)).value_or(Decimal());
    case Kind::Empty: break;
    }
    return Decimal();
}


// ---------------------------------------------------------------- model

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent), m_texts(std::make_unique<detail::SheetTexts>())
{
    // Style 0 is the default style. Added rows and columns are given id 0, so this entry has to
    // exist from the start, and clear() keeps it.
    m_styles.emplace_back();
    m_styleIds.insert(SheetStyle{}, 0);
}

SheetModel::~SheetModel() = default;

// Qt is told only of the published rows. Returning m_rows would show the views rows whose
// insertion has not been announced.
int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_publishedRows; }
int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_cols; }

// Letters have no zero, hence the col - 1 in each step: 28 gives remainder 1, "B", and leaves 1,
// which gives "A", so the name is "AB". A column below 1 gives an empty name.
QString SheetModel::columnName(int col)
{
    QString s;
    while (col > 0) {
        const int m = (col - 1) % 26;
        s.prepend(QChar(u'A' + m));
        col = (col - 1) / 26;
    }
    return s;
}

int SheetModel::columnNumber(const QString& letters) { return sheetColumnNumber(letters); }

// Null for a row outside the sheet and for one whose block has not been made, so callers treat
// both as empty. The pointer is good only until the rows or columns change.
const SheetModel::Cell* SheetModel::rowCells(int row) const
{
    if (row < 1 || row > m_rows) return nullptr;
    const size_t block = size_t(row - 1) / kBlockRows;
    if (block >= m_blocks.size() || !m_blocks[block]) return nullptr;
    return m_blocks[block].get() + size_t((row - 1) % kBlockRows) * size_t(m_cols);
}

const SheetModel::Cell* SheetModel::cellAt(int row, int col) const
{
    if (col < 1 || col > m_cols) return nullptr;
    const Cell* cells = rowCells(row);
    return cells ? cells + (col - 1) : nullptr;
}

// The sheet is grown before the address is worked out, because m_cols is the length of a row
// within a block. A later setCols lays the blocks anew, so the pointer must not be kept across it.
// Null only for a row or column below 1.
SheetModel::Cell* SheetModel::cellPtr(int row, int col)
{
    if (row < 1 || col < 1) return nullptr;
    if (row > rows()) setRows(row);
    if (col > m_cols) setCols(col);
    const size_t block = size_t(row - 1) / kBlockRows;
    if (block >= m_blocks.size()) m_blocks.resize(block + 1);
    if (!m_blocks[block]) m_blocks[block] = std::make_unique<Cell[]>(size_t(kBlockRows) * size_t(m_cols));
    return m_blocks[block].get() + size_t((row - 1) % kBlockRows) * size_t(m_cols) + (col - 1);
}

// Must run while m_cols still holds the old count, as that is the row length it copies from. Going
// from 3 to 5 columns, a block's second row moves from offset 3 to offset 5; the added cells are
// empty. With fewer columns only the first ones are copied.
void SheetModel::relayColumns(int cols)
{
    const size_t kept = size_t(std::min(cols, m_cols));
    for (auto& block : m_blocks) {
        if (!block) continue;
        auto laid = std::make_unique<Cell[]>(size_t(kBlockRows) * size_t(cols));
        for (size_t r = 0; r < size_t(kBlockRows); ++r)
            std::copy_n(block.get() + r * size_t(m_cols), kept, laid.get() + r * size_t(cols));
        block = std::move(laid);
    }
}

// Raising only changes the count and queues one publish(), so a fill that adds thousands of rows
// one by one causes one insertion in the views. Lowering takes effect at once.
void SheetModel::setRows(int n)
{
    n = std::max(0, n);
    if (n == rows()) return;
    ++m_generation;
    if (n > rows()) {
        m_rows = n;
        if (!m_rowStyles.empty()) m_rowStyles.resize(size_t(n), 0);
        if (!m_rowHeights.empty()) m_rowHeights.resize(size_t(n), -1);
        schedulePublish();
        scheduleFormulaRepaint();
        return;
    }
    // Lowering: the published rows beyond n go away with their signals.
    auto lower = [this, n] {
        m_rows = n;
        // The cells beyond the last row are emptied, so that rows added
        // again are empty.
        const size_t blocks = (size_t(n) + kBlockRows - 1) / kBlockRows;
        // Were a block 4 rows long, 6 rows would need (6 + 3) / 4 = 2 blocks; later blocks are
        // dropped, and in the second the cells from its third row on are emptied.
        if (m_blocks.size() > blocks) m_blocks.resize(blocks);
        if (n % kBlockRows && blocks == m_blocks.size() && m_blocks[blocks - 1]) {
            Cell* block = m_blocks[blocks - 1].get();
            const size_t from = size_t(n % kBlockRows) * size_t(m_cols);
            std::fill(block + from, block + size_t(kBlockRows) * size_t(m_cols), Cell{});
        }
        if (!m_rowStyles.empty()) m_rowStyles.resize(size_t(n));
        if (!m_rowHeights.empty()) m_rowHeights.resize(size_t(n));
    };
    // Only published rows are announced as removed. With 50 rows of which 10 are published,
    // lowering to 20 needs no signal, while lowering to 5 removes Qt's rows 5 to 9.
    if (m_publishedRows > n) {
        beginRemoveRows({}, n, m_publishedRows - 1);
        lower();
        m_publishedRows = n;
        endRemoveRows();
    } else {
        lower();
    }
    // Spans starting beyond the sheet go too.
    auto gone = [n](const Span& s) { return s.row > n; };
    if (std::any_of(m_spans.begin(), m_spans.end(), gone)) {
        m_spans.erase(std::remove_if(m_spans.begin(), m_spans.end(), gone), m_spans.end());
        m_spanCells.clear();
        // Copied first, since m_spans is emptied before addSpan enters the remaining blocks again,
        // which also restores m_spanCells.
        const auto spans = m_spans;
        m_spans.clear();
        for (const Span& s : spans) addSpan(s.row, s.col, s.rows, s.cols);
    }
    if (m_editRow > n) m_editRow = m_editCol = 0;
    scheduleFormulaRepaint();
}

// Columns are announced at once, not queued as rows are. Each change copies all blocks made so
// far, so the column count is best set before a fill.
void SheetModel::setCols(int n)
{
    n = std::max(0, n);
    if (n == m_cols) return;
    ++m_generation;
    if (n > m_cols) {
        beginInsertColumns({}, m_cols, n - 1);
        // Before m_cols changes, because relayColumns reads the old row length from it.
        relayColumns(n);
        m_cols = n;
        m_colStyles.resize(n, 0);
        m_colWidths.resize(n, -1);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, n, m_cols - 1);
        relayColumns(n);
        m_cols = n;
        m_colStyles.resize(n);
        m_colWidths.resize(n);
        endRemoveColumns();
    }
}

void SheetModel::clear()
{
    beginResetModel();
    m_rows = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_rowStyles.clear();
    m_rowStyles.shrink_to_fit();
    m_rowHeights.clear();
    m_rowHeights.shrink_to_fit();
    m_texts->clear();
    m_wide.clear();
    m_wide.shrink_to_fit();
    m_doubles.clear();
    m_doubles.shrink_to_fit();
    m_cols = 0;
    // A publish() still queued from before the reset then compares the new counts and inserts
    // nothing unless rows have been added since.
    m_publishedRows = 0;
    m_colStyles.clear();
    m_colWidths.clear();
    m_styles.resize(1);
    m_styleIds.clear();
    m_styleIds.insert(SheetStyle{}, 0);
    m_spans.clear();
    m_spanCells.clear();
    m_formulas.clear();
    ++m_generation;
    m_editRow = m_editCol = 0;
    m_defaultRowHeight = 285;
    m_defaultColWidth = 1200;
    headingRows = 1;
    rowHeaders = colHeaders = false;
    gridLines = true;
    landscape = false;
    fitColumns = false;
    printTitle.clear();
    font = QFont();
    endResetModel();
}

void SheetModel::schedulePublish()
{
    if (m_publishPending) return;
    m_publishPending = true;
    QMetaObject::invokeMethod(this, &SheetModel::publish, Qt::QueuedConnection);
}

void SheetModel::publish()
{
    m_publishPending = false;
    // Rows may have been lowered again since the call was queued, leaving nothing to insert.
    if (m_publishedRows < rows()) {
        beginInsertRows({}, m_publishedRows, rows() - 1);
        m_publishedRows = rows();
        endInsertRows();
    }
}

// No record is kept of which cells a formula reads, so after a change the whole published sheet is
// announced, once per turn of the event loop however many cells were written. A sheet without
// formulas skips this.
void SheetModel::scheduleFormulaRepaint()
{
    if (m_formulas.empty() || m_formulaRepaintPending) return;
    m_formulaRepaintPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_formulaRepaintPending = false;
        if (m_publishedRows > 0 && m_cols > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_publishedRows - 1, m_cols - 1),
                               {Qt::DisplayRole, Qt::EditRole});
    }, Qt::QueuedConnection);
}

void SheetModel::changed(int row, int col)
{
    // Raised before the signal, so that a view reading a formula in response gets a fresh value.
    ++m_generation;
    // The views do not know a row beyond the published ones yet; its later insertion brings the
    // contents with it.
    if (row <= m_publishedRows) {
        const QModelIndex i = index(row - 1, col - 1);
        Q_EMIT dataChanged(i, i);
    }
    scheduleFormulaRepaint();
}

SheetModel::Kind SheetModel::kind(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c ? c->kind() : Kind::Empty;
}

// ---------------------------------------------------------------- cells

namespace {

// Indexed by the number of decimals a packed number keeps: the factor that brings its count back
// to raw units of ten decimals.
constexpr std::array<qint64, 11> kUnits = {
    10000000000LL, 1000000000LL, 100000000LL, 10000000LL, 1000000LL, 100000LL,
    10000LL, 1000LL, 100LL, 10LL, 1LL,
};

}  // namespace

// Forms 0 to 10 are packed numbers: payload 125 with form 1 is 125 * 1000000000 raw units, which
// is 12.5. The cast to qint32 restores the sign of a negative count.
Decimal SheetModel::numberOf(const Cell& c) const
{
    const quint8 form = c.form();
    if (form <= 10)
        return Decimal::fromRaw(Decimal::Raw(qint32(c.payload())) * kUnits[form]);
    if (form == Cell::Wide) return m_wide[c.payload()];
    return Decimal::fromDouble(m_doubles[c.payload()]);
}

QStringView SheetModel::textOf(const Cell& c) const
{
    return c.kind() == Kind::Text ? m_texts->view(c.payload()) : QStringView();
}

// Must come before a new payload is stored, as the old one tells the text store which text has
// been replaced. That tally decides when setText compacts.
void SheetModel::reset(Cell& c, Kind kind)
{
    if (c.kind() == Kind::Text) m_texts->replaced(c.payload());
    c.setKind(kind);
    c.setForm(0);
    c.setPayload(0);
}

void SheetModel::putDecimal(Cell& c, const Decimal& value)
{
    // A number held apart before keeps its place for the next.
    const bool wasWide = c.kind() == Kind::Number && c.form() == Cell::Wide;
    // Read before reset() sets the payload to 0.
    const quint32 wide = c.payload();
    reset(c, Kind::Number);
    // The fewest decimals that hold the number, when it is then a count
    // within 32 bits (a price, an amount, a row's key); else held apart.
    const Decimal::Raw raw = value.raw();
    if (value.isValid() && raw >= std::numeric_limits<qint64>::min() && raw <= std::numeric_limits<qint64>::max()) {
        // 12.5 is 125000000000 raw units; nine zeros are stripped, leaving 125 with 1 decimal.
        // 123456789.01 comes down to 12345678901 with 2 decimals, which is beyond 32 bits, so it
        // is held apart. An invalid number is held apart too and so stays invalid.
        qint64 units = qint64(raw);
        int places = 10;
        while (places > 0 && units % 10 == 0) {
            units /= 10;
            --places;
        }
        if (units >= std::numeric_limits<qint32>::min() && units <= std::numeric_limits<qint32>::max()) {
            c.setForm(quint8(places));
            c.setPayload(quint32(qint32(units)));
            return;
        }
    }
    c.setForm(Cell::Wide);
    if (wasWide) {
        m_wide[wide] = value;
        c.setPayload(wide);
        return;
    }
    c.setPayload(quint32(m_wide.size()));
    m_wide.push_back(value);
}

// The texts again, without those replaced since.
void SheetModel::compactTexts()
{
    auto fresh = std::make_unique<detail::SheetTexts>();
    for (auto& block : m_blocks) {
        if (!block) continue;
        for (size_t k = 0; k < size_t(kBlockRows) * size_t(m_cols); ++k)
            if (block[k].kind() == Kind::Text)
                block[k].setPayload(fresh->add(m_texts->view(block[k].payload()), int(k % size_t(m_cols))));
    }
    // The old store has to last until here, because the loop reads its views from it.
    m_texts = std::move(fresh);
}

// A formula counts as a number even when its result is an error.
bool SheetModel::isNumber(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return false;
    if (c->kind() == Kind::Number || c->kind() == Kind::Formula) return true;
    return c->kind() == Kind::Text && plainNumber(textOf(*c)).has_value();
}

// An invalid result, such as that of a formula in error, reads as 0 here; formulaError tells the
// two apart.
Decimal SheetModel::decimal(int row, int col) const
{
    const Decimal v = cellValue(row, col, 0);
    return v.isValid() ? v : Decimal();
}

// A cell in Double form gives back the stored double itself, without the detour through its
// decimal.
double SheetModel::number(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (c && c->kind() == Kind::Number && c->form() == Cell::Double)
        return m_doubles[c->payload()];
    return decimal(row, col).toDouble();
}

QString SheetModel::formula(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c && c->kind() == Kind::Formula ? m_formulas[c->payload() - 1].source : QString();
}

bool SheetModel::formulaError(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c || c->kind() != Kind::Formula) return false;
    return !evalFormula(c->payload() - 1, 0).isValid();
}

// The text that setTyped would take back: a number in the general format, whatever the cell's own
// format hides, and a formula with its "=" in front.
QString SheetModel::source(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return {};
    switch (c->kind()) {
    case Kind::Number: return displayOf(numberOf(*c), QStringLiteral("general"));
    case Kind::Formula: return QLatin1Char('=') + m_formulas[c->payload() - 1].source;
    default: return textOf(*c).toString();
    }
}

QString SheetModel::text(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return {};
    switch (c->kind()) {
    case Kind::Empty: return {};
    case Kind::Text: return textOf(*c).toString();
    case Kind::Number: return displayOf(numberOf(*c), cellStyle(row, col).numberFormat);
    case Kind::Formula:
        return displayOf(evalFormula(c->payload() - 1, 0), cellStyle(row, col).numberFormat);
    }
    return {};
}

// An empty text makes the cell empty. Compaction needs both more than 1048576 replaced units and
// more than half of the store replaced: 1.5 million of 2 million held starts it, 1.5 million of 4
// million does not.
void SheetModel::setText(int row, int col, const QString& text)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    reset(*c, text.isEmpty() ? Kind::Empty : Kind::Text);
    if (!text.isEmpty()) c->setPayload(m_texts->add(text, col));
    changed(row, col);
    // Most of what the store holds replaced: held again without it.
    if (m_texts->replacedUnits() > (1 << 20) && m_texts->replacedUnits() * 2 > m_texts->held()) compactTexts();
}

void SheetModel::setDecimal(int row, int col, const Decimal& value)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    putDecimal(*c, value);
    changed(row, col);
}

// One third becomes the decimal 0.3333333333, which reads back as another double, so the double
// itself is stored. 0.1 survives the round trip and is stored as a decimal.
void SheetModel::setNumber(int row, int col, double value)
{
    const Decimal d = Decimal::fromDouble(value);
    Cell* c = cellPtr(row, col);
    if (!c) return;
    // A double with more digits than the cell shows (a ratio, say) reads back
    // unchanged; the sheet shows and computes with its decimal.
    if (d.isValid() && d.toDouble() != value) {
        // A cell that already has a place among the doubles uses it again, so rewriting a ratio
        // does not lengthen the list.
        if (c->kind() == Kind::Number && c->form() == Cell::Double) {
            m_doubles[c->payload()] = value;
        } else {
            reset(*c, Kind::Number);
            c->setForm(Cell::Double);
            c->setPayload(quint32(m_doubles.size()));
            m_doubles.push_back(value);
        }
    } else {
        putDecimal(*c, d);
    }
    changed(row, col);
}

void SheetModel::setFormula(int row, int col, const QString& formulaText)
{
    QString src = formulaText.trimmed();
    if (src.startsWith(u'='))
        src.remove(0, 1);
    Cell* c = cellPtr(row, col);
    if (!c) return;
    // Nothing left after the blanks and one "=" empties the cell; by then cellPtr has already
    // grown the sheet to it.
    if (src.isEmpty()) {
        clearCell(row, col);
        return;
    }
    Formula f;
    f.program = SheetFormula(src);
    f.source = src;
    // A formula written over a formula takes its place and the payload stays as it is.
    if (c->kind() == Kind::Formula) {
        m_formulas[c->payload() - 1] = std::move(f);
    } else {
        reset(*c, Kind::Formula);
        m_formulas.push_back(std::move(f));
        // The size after the push is the index plus one: the first formula gets payload 1 and is
        // read as m_formulas[0].
        c->setPayload(quint32(m_formulas.size()));
    }
    changed(row, col);
}

// The formula is tried first, then the number, and what is left is text: "=A1+B1" is a formula, "
// 12 " the number 12, and "=" alone a text.
void SheetModel::setTyped(int row, int col, const QString& text)
{
    if (text.startsWith(u'=') && text.size() > 1)
        setFormula(row, col, text.mid(1));
    else if (const auto v = plainNumber(text))
        setDecimal(row, col, *v);
    else
        setText(row, col, text);
}

void SheetModel::clearCell(int row, int col)
{
    const Cell* existing = cellAt(row, col);
    // A cell outside the sheet or in a block not yet made is empty already, so clearing it neither
    // grows the sheet nor emits a signal.
    if (!existing) return;
    Cell* c = cellPtr(row, col);
    reset(*c, Kind::Empty);
    changed(row, col);
}

}  // namespace his
