#include "sheetmodel.h"

#include "sheetformula.h"

#include <QFont>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace his {

// ---------------------------------------------------------------- styles

SheetStyle SheetStyle::overlaid(const SheetStyle& top) const
{
    SheetStyle r = *this;
    if (top.set & Fg) r.fg = top.fg;
    if (top.set & Bg) r.bg = top.bg;
    if (top.set & Bold) r.bold = top.bold;
    if (top.set & Italic) r.italic = top.italic;
    if (top.set & Underline) r.underline = top.underline;
    if (top.set & Locked) r.locked = top.locked;
    if (top.set & Align) r.align = top.align;
    if (top.set & NumberFormat) r.numberFormat = top.numberFormat;
    if (top.set & Size) r.size = top.size;
    r.set |= top.set;
    return r;
}

bool SheetStyle::operator==(const SheetStyle& o) const
{
    return set == o.set && bold == o.bold && italic == o.italic && underline == o.underline
        && locked == o.locked && fg == o.fg && bg == o.bg && align == o.align && size == o.size
        && numberFormat == o.numberFormat;
}

size_t qHash(const SheetStyle& s, size_t seed)
{
    return qHashMulti(seed, s.set, s.fg, s.bg, s.align, s.numberFormat,
                      int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.locked) << 3);
}

// ---------------------------------------------------------------- formulas
//
// A formula's value is cached with the model's generation, which every write
// raises; reading a formula after a write computes it again.

struct SheetModel::Formula {
    SheetFormula program;
    Decimal value;
    quint64 generation = 0;
    bool evaluating = false;
};

namespace {

// A plain number as the original's IsNumeric takes it: blanks, optional sign,
// digits with at most one decimal point.
std::optional<Decimal> plainNumber(const QString& t)
{
    qsizetype a = 0, b = t.size();
    while (a < b && t[a] == u' ') ++a;
    while (b > a && t[b - 1] == u' ') --b;
    if (a == b) return std::nullopt;
    return Decimal::parse(QStringView(t).mid(a, b - a));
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
        const int lastRow = std::min(r2, m.rows());
        for (int r = std::max(1, r1); r <= lastRow; ++r) {
            const Row& row = m.m_rows[r - 1];
            const int lastCol = std::min<int>(c2, int(row.cells.size()));
            for (int c = std::max(1, c1); c <= lastCol; ++c) {
                const Cell& cell = row.cells[c - 1];
                switch (cell.kind) {
                case Kind::Number: take(cell.num); break;
                case Kind::Formula: take(m.evalFormula(cell.formula - 1, depth)); break;
                case Kind::Text:
                    if (const auto v = plainNumber(cell.text)) take(*v);
                    break;
                case Kind::Empty: break;
                }
            }
        }
    }

private:
    const SheetModel& m;
};

Decimal SheetModel::evalFormula(quint32 index, int depth) const
{
    Formula& f = m_formulas[index];
    if (f.generation == m_generation)
        return f.value;
    if (f.evaluating)  // a cycle: the formula refers to itself
        return Decimal::invalid();
    Decimal v;
    f.evaluating = true;
    try {
        v = f.program.evaluate(Reader(*this), depth);
    } catch (const FormulaTooDeep&) {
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

Decimal SheetModel::cellValue(int row, int col, int depth) const
{
    const Cell* c = cellAt(row, col);
    return c ? evaluate(*c, depth) : Decimal();
}

Decimal SheetModel::evaluate(const Cell& c, int depth) const
{
    switch (c.kind) {
    case Kind::Number: return c.num;
    case Kind::Formula: return evalFormula(c.formula - 1, depth);
    case Kind::Text: return plainNumber(c.text).value_or(Decimal());
    case Kind::Empty: break;
    }
    return Decimal();
}


// ---------------------------------------------------------------- model

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_styles.emplace_back();
    m_styleIds.insert(SheetStyle{}, 0);
}

SheetModel::~SheetModel() = default;

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_publishedRows; }
int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_cols; }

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

const SheetModel::Cell* SheetModel::cellAt(int row, int col) const
{
    if (row < 1 || col < 1 || row > rows()) return nullptr;
    const Row& r = m_rows[row - 1];
    if (col > int(r.cells.size())) return nullptr;
    return &r.cells[col - 1];
}

SheetModel::Cell* SheetModel::cellPtr(int row, int col)
{
    if (row < 1 || col < 1) return nullptr;
    if (row > rows()) setRows(row);
    if (col > m_cols) setCols(col);
    Row& r = m_rows[row - 1];
    if (col > int(r.cells.size())) {
        if (r.cells.capacity() < size_t(m_cols)) r.cells.reserve(m_cols);
        r.cells.resize(col);
    }
    return &r.cells[col - 1];
}

void SheetModel::setRows(int n)
{
    n = std::max(0, n);
    if (n == rows()) return;
    ++m_generation;
    if (n > rows()) {
        m_rows.resize(n);
        schedulePublish();
        scheduleFormulaRepaint();
        return;
    }
    // Lowering: the published rows beyond n go away with their signals.
    if (m_publishedRows > n) {
        beginRemoveRows({}, n, m_publishedRows - 1);
        m_rows.resize(n);
        m_publishedRows = n;
        endRemoveRows();
    } else {
        m_rows.resize(n);
    }
    // Spans starting beyond the sheet go too.
    auto gone = [n](const Span& s) { return s.row > n; };
    if (std::any_of(m_spans.begin(), m_spans.end(), gone)) {
        m_spans.erase(std::remove_if(m_spans.begin(), m_spans.end(), gone), m_spans.end());
        m_spanCells.clear();
        const auto spans = m_spans;
        m_spans.clear();
        for (const Span& s : spans) addSpan(s.row, s.col, s.rows, s.cols);
    }
    if (m_editRow > n) m_editRow = m_editCol = 0;
    scheduleFormulaRepaint();
}

void SheetModel::setCols(int n)
{
    n = std::max(0, n);
    if (n == m_cols) return;
    ++m_generation;
    if (n > m_cols) {
        beginInsertColumns({}, m_cols, n - 1);
        m_cols = n;
        m_colStyles.resize(n, 0);
        m_colWidths.resize(n, -1);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, n, m_cols - 1);
        m_cols = n;
        m_colStyles.resize(n);
        m_colWidths.resize(n);
        for (Row& r : m_rows)
            if (int(r.cells.size()) > n) r.cells.resize(n);
        endRemoveColumns();
    }
}

void SheetModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cols = 0;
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
    if (m_publishedRows < rows()) {
        beginInsertRows({}, m_publishedRows, rows() - 1);
        m_publishedRows = rows();
        endInsertRows();
    }
}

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
    ++m_generation;
    if (row <= m_publishedRows) {
        const QModelIndex i = index(row - 1, col - 1);
        Q_EMIT dataChanged(i, i);
    }
    scheduleFormulaRepaint();
}

SheetModel::Kind SheetModel::kind(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c ? c->kind : Kind::Empty;
}

bool SheetModel::isNumber(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return false;
    if (c->kind == Kind::Number || c->kind == Kind::Formula) return true;
    return c->kind == Kind::Text && plainNumber(c->text).has_value();
}

Decimal SheetModel::decimal(int row, int col) const
{
    const Decimal v = cellValue(row, col, 0);
    return v.isValid() ? v : Decimal();
}

double SheetModel::number(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (c && c->kind == Kind::Number && c->keepsDouble) return c->dbl;
    return decimal(row, col).toDouble();
}

QString SheetModel::formula(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c && c->kind == Kind::Formula ? c->text : QString();
}

bool SheetModel::formulaError(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c || c->kind != Kind::Formula) return false;
    return !evalFormula(c->formula - 1, 0).isValid();
}

QString SheetModel::source(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return {};
    switch (c->kind) {
    case Kind::Number: return displayOf(c->num, QStringLiteral("general"));
    case Kind::Formula: return QLatin1Char('=') + c->text;
    default: return c->text;
    }
}

QString SheetModel::text(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return {};
    switch (c->kind) {
    case Kind::Empty: return {};
    case Kind::Text: return c->text;
    case Kind::Number: return displayOf(c->num, cellStyle(row, col).numberFormat);
    case Kind::Formula:
        return displayOf(evalFormula(c->formula - 1, 0), cellStyle(row, col).numberFormat);
    }
    return {};
}

void SheetModel::setText(int row, int col, const QString& text)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    c->kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    c->text = text;
    c->num = Decimal();
    c->keepsDouble = false;
    c->formula = 0;
    changed(row, col);
}

void SheetModel::setDecimal(int row, int col, const Decimal& value)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    c->kind = Kind::Number;
    c->text = QString();
    c->num = value;
    c->keepsDouble = false;
    c->formula = 0;
    changed(row, col);
}

void SheetModel::setNumber(int row, int col, double value)
{
    const Decimal d = Decimal::fromDouble(value);
    setDecimal(row, col, d);
    // A double with more digits than the cell shows (a ratio, say) reads back
    // unchanged; the sheet shows and computes with its decimal.
    if (d.isValid() && d.toDouble() != value) {
        Cell* c = cellPtr(row, col);
        c->dbl = value;
        c->keepsDouble = true;
    }
}

void SheetModel::setFormula(int row, int col, const QString& formulaText)
{
    QString src = formulaText.trimmed();
    if (src.startsWith(u'='))
        src.remove(0, 1);
    Cell* c = cellPtr(row, col);
    if (!c) return;
    if (src.isEmpty()) {
        clearCell(row, col);
        return;
    }
    Formula f;
    f.program = SheetFormula(src);
    if (c->formula) {
        m_formulas[c->formula - 1] = std::move(f);
    } else {
        m_formulas.push_back(std::move(f));
        c->formula = quint32(m_formulas.size());
    }
    c->kind = Kind::Formula;
    c->text = src;
    c->num = Decimal();
    c->keepsDouble = false;
    changed(row, col);
}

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
    if (!existing) return;
    Cell* c = cellPtr(row, col);
    c->kind = Kind::Empty;
    c->text.clear();
    c->num = Decimal();
    c->keepsDouble = false;
    c->formula = 0;
    changed(row, col);
}

// ---------------------------------------------------------------- formats

quint32 SheetModel::styleId(const SheetStyle& s)
{
    if (s.set == 0) return 0;
    auto it = m_styleIds.constFind(s);
    if (it != m_styleIds.constEnd()) return it.value();
    m_styles.push_back(s);
    const quint32 id = quint32(m_styles.size() - 1);
    m_styleIds.insert(s, id);
    return id;
}

SheetStyle SheetModel::cellStyle(int row, int col) const
{
    SheetStyle s;
    if (col >= 1 && col <= m_cols && m_colStyles[col - 1]) s = m_styles[m_colStyles[col - 1]];
    if (row >= 1 && row <= rows()) {
        const Row& r = m_rows[row - 1];
        if (r.style) s = s.overlaid(m_styles[r.style]);
        if (col >= 1 && col <= int(r.cells.size()) && r.cells[col - 1].style)
            s = s.overlaid(m_styles[r.cells[col - 1].style]);
    }
    return s;
}

void SheetModel::applyCellStyle(int row, int col, const SheetStyle& s)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    c->style = styleId(m_styles[c->style].overlaid(s));
    if (row <= m_publishedRows) {
        const QModelIndex i = index(row - 1, col - 1);
        Q_EMIT dataChanged(i, i);
    }
}

void SheetModel::applyRowStyle(int row, const SheetStyle& s)
{
    if (row < 1) return;
    if (row > rows()) setRows(row);
    Row& r = m_rows[row - 1];
    r.style = styleId(m_styles[r.style].overlaid(s));
    if (row <= m_publishedRows && m_cols > 0)
        Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, m_cols - 1));
}

void SheetModel::applyColumnStyle(int col, const SheetStyle& s)
{
    if (col < 1) return;
    if (col > m_cols) setCols(col);
    m_colStyles[col - 1] = styleId(m_styles[m_colStyles[col - 1]].overlaid(s));
    if (m_publishedRows > 0)
        Q_EMIT dataChanged(index(0, col - 1), index(m_publishedRows - 1, col - 1));
}

QString SheetModel::displayOf(const Decimal& value, const QString& fmt) const
{
    // General: the fewest decimals needed (money has 4, computed values up to 10).
    if (fmt.isEmpty() || fmt == u"general" || fmt == u"text" || !value.isValid())
        return value.toString();
    const qsizetype dot = fmt.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(fmt.size() - dot - 1);
    QString shown = value.toString(decimals, fmt.contains(u','));
    // 0.00##: two decimals at least, up to four as the value needs.
    const int fixed = dot < 0 ? 0 : int(fmt.count(u'0') - fmt.left(dot).count(u'0'));
    if (fixed < decimals) {
        const qsizetype point = shown.indexOf(u'.');
        while (point >= 0 && shown.size() - point - 1 > fixed && shown.endsWith(u'0'))
            shown.chop(1);
    }
    return shown;
}

QString SheetModel::displayOf(double value, const QString& fmt) const
{
    return displayOf(Decimal::fromDouble(value), fmt);
}

// ---------------------------------------------------------------- layout

int SheetModel::columnWidthTwips(int col) const
{
    return col >= 1 && col <= m_cols ? m_colWidths[col - 1] : -1;
}

void SheetModel::setColumnWidthTwips(int col, int twips)
{
    if (col < 1) return;
    if (col > m_cols) setCols(col);
    m_colWidths[col - 1] = twips;
}

int SheetModel::rowHeightTwips(int row) const
{
    return row >= 1 && row <= rows() ? m_rows[row - 1].height : -1;
}

void SheetModel::setRowHeightTwips(int row, int twips)
{
    if (row < 1) return;
    if (row > rows()) setRows(row);
    m_rows[row - 1].height = twips;
}

void SheetModel::addSpan(int row, int col, int nrows, int ncols)
{
    if (row < 1 || col < 1 || nrows < 1 || ncols < 1 || (nrows == 1 && ncols == 1)) return;
    m_spans.push_back({row, col, nrows, ncols});
    for (int r = row; r < row + nrows; ++r)
        for (int c = col; c < col + ncols; ++c)
            m_spanCells.insert(quint64(r) << 20 | quint64(c), QSize(0, 0));
    m_spanCells.insert(quint64(row) << 20 | quint64(col), QSize(ncols, nrows));
}

QSize SheetModel::spanAt(int row, int col) const
{
    if (m_spanCells.isEmpty()) return {1, 1};
    return m_spanCells.value(quint64(row) << 20 | quint64(col), QSize(1, 1));
}

void SheetModel::setEditableCell(int row, int col)
{
    m_editRow = row;
    m_editCol = col;
}

// ---------------------------------------------------------------- Qt roles

QVariant SheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_publishedRows || index.column() >= m_cols)
        return {};
    const int row = index.row() + 1, col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return text(row, col);
    case Qt::EditRole:
        return source(row, col);
    case Qt::TextAlignmentRole: {
        const SheetStyle s = cellStyle(row, col);
        if ((s.set & SheetStyle::Align) && s.align) {
            int a = s.align;
            if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
            return a;
        }
        const bool numeric = isNumber(row, col) && kind(row, col) != Kind::Text
            && s.numberFormat != u"text";
        return int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const SheetStyle s = cellStyle(row, col);
        if (s.set & SheetStyle::Bg) return QColor::fromRgb(s.bg);
        return {};
    }
    case Qt::ForegroundRole: {
        const SheetStyle s = cellStyle(row, col);
        if (s.set & SheetStyle::Fg) return QColor::fromRgb(s.fg);
        return {};
    }
    case Qt::FontRole: {
        const SheetStyle s = cellStyle(row, col);
        if (!(s.set & (SheetStyle::Bold | SheetStyle::Italic | SheetStyle::Underline | SheetStyle::Size)))
            return {};
        QFont f = font;
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
        if ((s.set & SheetStyle::Size) && s.size > 0) f.setPointSizeF(s.size);
        return f;
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_cols) return {};
        return columnName(section + 1);
    }
    if (section < 0 || section >= m_publishedRows) return {};
    return section + 1;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.row() + 1 == m_editRow && index.column() + 1 == m_editCol) f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid()) return false;
    const int row = index.row() + 1, col = index.column() + 1;
    if (row != m_editRow || col != m_editCol) return false;
    Q_EMIT editCommitted(row, col, value.toString());
    return true;
}

}  // namespace his
