#include "sheetmodel.h"

#include <QFont>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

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
// A formula is parsed once into a small tree kept in a vector. Its value is
// cached with the model's generation, which every write raises; reading a
// formula after a write evaluates it again.

struct SheetModel::Node {
    enum Type : quint8 { Num, Ref, Range, Func, Add, Sub, Mul, Div, Neg } type = Num;
    double value = 0;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    QString name;           // function
    std::vector<int> args;  // child nodes
};

struct SheetModel::Formula {
    std::vector<Node> nodes;
    int root = -1;
    bool parseError = false;
    double value = 0;
    quint64 generation = 0;
    bool error = false;
    bool evaluating = false;
};

namespace {

class Parser {
public:
    Parser(const QString& text, std::vector<SheetModel::Node>& nodes) : s(text), n(nodes) {}

    int parse()
    {
        int r = expr();
        skip();
        if (pos != s.size())
            throw 0;
        return r;
    }

private:
    using Node = SheetModel::Node;
    const QString& s;
    std::vector<Node>& n;
    qsizetype pos = 0;

    void skip()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }
    QChar peek()
    {
        skip();
        return pos < s.size() ? s[pos] : QChar();
    }
    int add(Node node)
    {
        n.push_back(std::move(node));
        return int(n.size()) - 1;
    }
    int binary(Node::Type t, int a, int b)
    {
        Node node;
        node.type = t;
        node.args = {a, b};
        return add(std::move(node));
    }
    int expr()
    {
        int left = term();
        for (;;) {
            QChar c = peek();
            if (c == u'+') { ++pos; left = binary(Node::Add, left, term()); }
            else if (c == u'-') { ++pos; left = binary(Node::Sub, left, term()); }
            else return left;
        }
    }
    int term()
    {
        int left = unary();
        for (;;) {
            QChar c = peek();
            if (c == u'*') { ++pos; left = binary(Node::Mul, left, unary()); }
            else if (c == u'/') { ++pos; left = binary(Node::Div, left, unary()); }
            else return left;
        }
    }
    int unary()
    {
        QChar c = peek();
        if (c == u'-') {
            ++pos;
            Node node;
            node.type = Node::Neg;
            node.args = {unary()};
            return add(std::move(node));
        }
        if (c == u'+') {
            ++pos;
            return unary();
        }
        return primary();
    }
    // A cell reference at pos: [$]letters[$]digits. Returns false (pos
    // unchanged) when there is none.
    bool cellRef(int* row, int* col)
    {
        qsizetype p = pos;
        if (p < s.size() && s[p] == u'$') ++p;
        qsizetype l0 = p;
        while (p < s.size() && s[p].isLetter() && s[p].unicode() < 128) ++p;
        if (p == l0) return false;
        const QString letters = s.mid(l0, p - l0);
        if (p < s.size() && s[p] == u'$') ++p;
        qsizetype d0 = p;
        while (p < s.size() && s[p].isDigit()) ++p;
        if (p == d0) return false;
        *col = SheetModel::columnNumber(letters);
        *row = s.mid(d0, p - d0).toInt();
        if (*col <= 0 || *row <= 0) return false;
        pos = p;
        return true;
    }
    int primary()
    {
        QChar c = peek();
        if (c == u'(') {
            ++pos;
            int r = expr();
            if (peek() != u')') throw 0;
            ++pos;
            return r;
        }
        if (c.isDigit() || c == u'.') {
            qsizetype p0 = pos;
            while (pos < s.size() && (s[pos].isDigit() || s[pos] == u'.')) ++pos;
            if (pos < s.size() && (s[pos] == u'e' || s[pos] == u'E')) {
                qsizetype save = pos++;
                if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) ++pos;
                if (pos < s.size() && s[pos].isDigit()) {
                    while (pos < s.size() && s[pos].isDigit()) ++pos;
                } else {
                    pos = save;
                }
            }
            bool ok = false;
            Node node;
            node.value = s.mid(p0, pos - p0).toDouble(&ok);
            if (!ok) throw 0;
            return add(std::move(node));
        }
        int row = 0, col = 0;
        if (cellRef(&row, &col)) {
            Node node;
            node.r1 = node.r2 = row;
            node.c1 = node.c2 = col;
            node.type = Node::Ref;
            if (peek() == u':') {
                ++pos;
                skip();
                int row2 = 0, col2 = 0;
                if (!cellRef(&row2, &col2)) throw 0;
                node.type = Node::Range;
                node.r1 = std::min(row, row2);
                node.r2 = std::max(row, row2);
                node.c1 = std::min(col, col2);
                node.c2 = std::max(col, col2);
            }
            return add(std::move(node));
        }
        if (c.isLetter()) {
            qsizetype p0 = pos;
            while (pos < s.size() && (s[pos].isLetterOrNumber() || s[pos] == u'_')) ++pos;
            Node node;
            node.type = Node::Func;
            node.name = s.mid(p0, pos - p0).toUpper();
            static const QStringList known = {QStringLiteral("SUM"), QStringLiteral("PRODUCT"),
                                              QStringLiteral("MIN"), QStringLiteral("MAX"),
                                              QStringLiteral("AVERAGE"), QStringLiteral("COUNT"),
                                              QStringLiteral("ROUND"), QStringLiteral("ABS")};
            if (!known.contains(node.name) || peek() != u'(') throw 0;
            ++pos;
            if (peek() != u')') {
                for (;;) {
                    node.args.push_back(expr());
                    QChar d = peek();
                    if (d == u',') { ++pos; continue; }
                    if (d == u')') break;
                    throw 0;
                }
            }
            ++pos;
            return add(std::move(node));
        }
        throw 0;
    }
};

struct Fold {
    enum Op { Sum, Product, Min, Max, Average, Count } op;
    double acc = 0;
    int count = 0;
    void add(double v)
    {
        switch (op) {
        case Sum: case Average: acc += v; break;
        case Product: acc = count ? acc * v : v; break;
        case Min: acc = count ? std::min(acc, v) : v; break;
        case Max: acc = count ? std::max(acc, v) : v; break;
        case Count: break;
        }
        ++count;
    }
    double result() const
    {
        if (op == Count) return count;
        if (op == Average) return count ? acc / count : 0;
        return count ? acc : 0;
    }
};

// A plain number as the original's IsNumeric takes it: blanks, optional sign,
// digits with at most one decimal point.
bool plainNumber(const QString& t, double* value)
{
    qsizetype a = 0, b = t.size();
    while (a < b && t[a] == u' ') ++a;
    while (b > a && t[b - 1] == u' ') --b;
    if (a == b) return false;
    qsizetype p = a;
    if (t[p] == u'+' || t[p] == u'-') ++p;
    bool digit = false, point = false;
    for (qsizetype i = p; i < b; ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') digit = true;
        else if (c == u'.' && !point) point = true;
        else return false;
    }
    if (!digit) return false;
    bool ok = false;
    const double v = t.mid(a, b - a).toDouble(&ok);
    if (ok && value) *value = v;
    return ok;
}

}  // namespace

double SheetModel::evalFormula(quint32 index) const
{
    Formula& f = m_formulas[index];
    if (f.generation == m_generation)
        return f.value;
    if (f.evaluating) {  // a cycle: the formula refers to itself
        f.error = true;
        return 0;
    }
    f.evaluating = true;
    f.error = f.parseError;
    double v = 0;
    if (!f.parseError && f.root >= 0) {
        v = evalNode(f, f.root);
        if (!std::isfinite(v)) {
            v = 0;
        }
    }
    f.evaluating = false;
    // A cycle found below marks this formula too.
    f.value = f.error ? 0 : v;
    f.generation = m_generation;
    return f.value;
}

double SheetModel::cellValue(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c) return 0;
    return evaluate(*c);
}

double SheetModel::evaluate(const Cell& c) const
{
    switch (c.kind) {
    case Kind::Number: return c.num;
    case Kind::Formula: return evalFormula(c.formula - 1);
    case Kind::Text: {
        double v = 0;
        return plainNumber(c.text, &v) ? v : 0;
    }
    case Kind::Empty: break;
    }
    return 0;
}

double SheetModel::evalNode(const Formula& f, int i) const
{
    const Node& n = f.nodes[i];
    switch (n.type) {
    case Node::Num: return n.value;
    case Node::Ref: {
        const Cell* c = cellAt(n.r1, n.c1);
        if (c && c->kind == Kind::Formula) {
            const double v = evalFormula(c->formula - 1);
            if (m_formulas[c->formula - 1].error)
                const_cast<Formula&>(f).error = true;
            return v;
        }
        return c ? evaluate(*c) : 0;
    }
    case Node::Range: return 0;  // a bare range outside a function counts as 0
    case Node::Add: return evalNode(f, n.args[0]) + evalNode(f, n.args[1]);
    case Node::Sub: return evalNode(f, n.args[0]) - evalNode(f, n.args[1]);
    case Node::Mul: return evalNode(f, n.args[0]) * evalNode(f, n.args[1]);
    case Node::Div: {
        const double d = evalNode(f, n.args[1]);
        return d == 0 ? 0 : evalNode(f, n.args[0]) / d;
    }
    case Node::Neg: return -evalNode(f, n.args[0]);
    case Node::Func: {
        if (n.name == u"ROUND") {
            const double v = n.args.empty() ? 0 : evalNode(f, n.args[0]);
            const int digits = n.args.size() > 1 ? int(evalNode(f, n.args[1])) : 0;
            const double scale = std::pow(10.0, digits);
            return std::round(v * scale) / scale;
        }
        if (n.name == u"ABS")
            return n.args.empty() ? 0 : std::fabs(evalNode(f, n.args[0]));
        Fold fold{Fold::Sum};
        if (n.name == u"PRODUCT") fold.op = Fold::Product;
        else if (n.name == u"MIN") fold.op = Fold::Min;
        else if (n.name == u"MAX") fold.op = Fold::Max;
        else if (n.name == u"AVERAGE") fold.op = Fold::Average;
        else if (n.name == u"COUNT") fold.op = Fold::Count;
        for (int a : n.args) {
            const Node& arg = f.nodes[a];
            if (arg.type == Node::Range || arg.type == Node::Ref) {
                // Like the spreadsheet: empty cells and texts that are no
                // number are passed over.
                const int lastRow = std::min(arg.r2, rows());
                for (int r = arg.r1; r <= lastRow; ++r) {
                    const Row& row = m_rows[r - 1];
                    const int lastCol = std::min<int>(arg.c2, int(row.cells.size()));
                    for (int c = arg.c1; c <= lastCol; ++c) {
                        const Cell& cell = row.cells[c - 1];
                        switch (cell.kind) {
                        case Kind::Number: fold.add(cell.num); break;
                        case Kind::Formula: {
                            const double v = evalFormula(cell.formula - 1);
                            if (m_formulas[cell.formula - 1].error)
                                const_cast<Formula&>(f).error = true;
                            fold.add(v);
                            break;
                        }
                        case Kind::Text: {
                            double v = 0;
                            if (plainNumber(cell.text, &v)) fold.add(v);
                            break;
                        }
                        case Kind::Empty: break;
                        }
                    }
                }
            } else {
                fold.add(evalNode(f, a));
            }
        }
        return fold.result();
    }
    }
    return 0;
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

int SheetModel::columnNumber(const QString& letters)
{
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') return 0;
        n = n * 26 + (u - u'A' + 1);
        if (n > 1 << 18) return 0;
    }
    return n;
}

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
    return c->kind == Kind::Text && plainNumber(c->text, nullptr);
}

double SheetModel::number(int row, int col) const { return cellValue(row, col); }

QString SheetModel::formula(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c && c->kind == Kind::Formula ? c->text : QString();
}

bool SheetModel::formulaError(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    if (!c || c->kind != Kind::Formula) return false;
    evalFormula(c->formula - 1);
    return m_formulas[c->formula - 1].error;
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
    case Kind::Formula: {
        const double v = evalFormula(c->formula - 1);
        if (m_formulas[c->formula - 1].error) return QStringLiteral("#ERR");
        return displayOf(v, cellStyle(row, col).numberFormat);
    }
    }
    return {};
}

void SheetModel::setText(int row, int col, const QString& text)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    c->kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    c->text = text;
    c->num = 0;
    c->formula = 0;
    changed(row, col);
}

void SheetModel::setNumber(int row, int col, double value)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    c->kind = Kind::Number;
    c->text = QString();
    c->num = value;
    c->formula = 0;
    changed(row, col);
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
    try {
        f.root = Parser(src, f.nodes).parse();
    } catch (...) {
        f.parseError = true;
        f.nodes.clear();
        f.root = -1;
    }
    if (c->formula) {
        m_formulas[c->formula - 1] = std::move(f);
    } else {
        m_formulas.push_back(std::move(f));
        c->formula = quint32(m_formulas.size());
    }
    c->kind = Kind::Formula;
    c->text = src;
    c->num = 0;
    changed(row, col);
}

void SheetModel::setTyped(int row, int col, const QString& text)
{
    double v = 0;
    if (text.startsWith(u'=') && text.size() > 1)
        setFormula(row, col, text.mid(1));
    else if (plainNumber(text, &v))
        setNumber(row, col, v);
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
    c->num = 0;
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

QString SheetModel::displayOf(double value, const QString& fmt) const
{
    if (value == 0) value = 0;  // no "-0"
    if (fmt.isEmpty() || fmt == u"general" || fmt == u"text") {
        // The fewest decimals needed, up to 10 (money has 4, computed values more).
        QString s = QString::number(value, 'f', 10);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0')) s.chop(1);
            if (s.endsWith(u'.')) s.chop(1);
        }
        if (s == u"-0") s = QStringLiteral("0");
        return s;
    }
    const bool thousands = fmt.contains(u',');
    const qsizetype dot = fmt.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(fmt.size() - dot - 1);
    if (thousands) {
        QLocale c(QLocale::C);
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        return c.toString(value, 'f', decimals);
    }
    QString s = QString::number(value, 'f', decimals);
    if (s.startsWith(u'-') && s.mid(1).toDouble() == 0) s.remove(0, 1);
    return s;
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
