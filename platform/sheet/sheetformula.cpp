/*
 * Turns formula text into a vector of nodes and computes a value from them on demand. The
 * constructor runs the parser once; each grammar level adds its operands before the node that uses
 * them and refers to them by index. Evaluation walks those indexes from the root and asks
 * FormulaCells for whatever lies outside the formula. Unreadable text ends in an exception caught
 * by the constructor, which leaves the root at -1, while a failed calculation travels upward as an
 * invalid Decimal. The depth handed through every step lets formulas that read each other share
 * one limit.
 */
#include "sheetformula.h"

#include <algorithm>

namespace his {

// Counts in base 26 with digits 1 to 26 and no zero: "AB" gives 1, then 1 * 26 + 2 = 28. Empty
// input gives 0, which callers take as no column.
int sheetColumnNumber(QStringView letters)
{
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') return 0;
        n = n * 26 + (u - u'A' + 1);
        // Tested inside the loop, so n stays within int however many letters follow.
        if (n > 1 << 18) return 0;
    }
    return n;
}

namespace {

using Node = SheetFormula::Node;

// Thrown from any depth of the descent and caught in the SheetFormula constructor, so the parsing
// methods return plain node indexes and need no error result.
struct Unreadable {};

// Recursive descent over expr := term (('+'|'-') term)*, term := unary
// (('*'|'/') unary)*, unary := ('+'|'-')* primary; every level that can
// nest again counts against MaxNesting.
class Parser {
public:
    // Both arguments are held by reference and must outlive the parser.
    Parser(const QString& text, std::vector<Node>& nodes) : s(text), n(nodes) {}

    int parse()
    {
        const int r = expr();
        skip();
        // Anything left over makes the text unreadable: in "1+2)" the sum is read but the bracket
        // remains.
        if (pos != s.size()) throw Unreadable{};
        return r;
    }

private:
    const QString& s;
    std::vector<Node>& n;
    qsizetype pos = 0;
    int nesting = 0;

    // Counts one nesting level for as long as it is in scope. When the limit is passed the
    // constructor throws with the counter already raised and no destructor runs; the throw ends
    // the whole parse, so the counter is not read again.
    struct Level {
        int& n;
        explicit Level(int& depth) : n(depth)
        {
            if (++n > SheetFormula::MaxNesting) throw Unreadable{};
        }
        ~Level() { --n; }
    };

    void skip()
    {
        while (pos < s.size() && s[pos].isSpace()) ++pos;
    }
    // Leaves pos on the returned character, so a caller takes it with ++pos. At the end it gives a
    // null QChar, which matches no operator, digit or letter.
    QChar peek()
    {
        skip();
        return pos < s.size() ? s[pos] : QChar();
    }
    // Hands back an index and not a pointer, because a later push_back may move the nodes.
    int add(Node node)
    {
        n.push_back(std::move(node));
        return int(n.size()) - 1;
    }
    // A chain of one operator level: a single operand stays itself.
    int chain(Node::Type type, char16_t plain, char16_t inverse, int (Parser::*operand)())
    {
        const int first = (this->*operand)();
        QChar c = peek();
        if (c != plain && c != inverse) return first;
        Node node;
        node.type = type;
        node.args = {first};
        // The first operand gets an entry too, so that inverse and args share indexes. "8-3+2"
        // becomes three operands with false, true, false, worked from left to right: 8, 5, 7.
        node.inverse = {false};
        while (c == plain || c == inverse) {
            ++pos;
            node.inverse.push_back(c == inverse);
            node.args.push_back((this->*operand)());
            c = peek();
        }
        return add(std::move(node));
    }
    // Operands of a sum are whole products, which gives * and / precedence: "2+3*4" is a sum of 2
    // and a product, 14.
    int expr() { return chain(Node::Sum, u'+', u'-', &Parser::term); }
    int term() { return chain(Node::Product, u'*', u'/', &Parser::unary); }
    int unary()
    {
        const QChar c = peek();
        if (c == u'-' || c == u'+') {
            // Each sign is a recursive call, so a long run of signs must count as nesting. A plus
            // adds no node but still costs a level.
            Level level(nesting);
            ++pos;
            const int arg = unary();
            if (c == u'+') return arg;
            Node node;
            node.type = Node::Neg;
            node.args = {arg};
            return add(std::move(node));
        }
        return primary();
    }
    // A cell reference at pos: [$]letters[$]digits. Returns false (pos
    // unchanged) when there is none.
    bool cellRef(int* row, int* col)
    {
        // Works on a copy of pos, so that a failed try costs nothing: for "SUM(" the letters
        // match, no digit follows, and primary reads the same text again as a function name.
        qsizetype p = pos;
        if (p < s.size() && s[p] == u'$') ++p;
        const qsizetype l0 = p;
        while (p < s.size() && s[p].isLetter() && s[p].unicode() < 128) ++p;
        if (p == l0) return false;
        const QStringView letters = QStringView(s).mid(l0, p - l0);
        if (p < s.size() && s[p] == u'$') ++p;
        const qsizetype d0 = p;
        while (p < s.size() && s[p].isDigit() && s[p].unicode() < 128) ++p;
        if (p == d0) return false;
        *col = sheetColumnNumber(letters);
        *row = QStringView(s).mid(d0, p - d0).toInt();
        // Catches letters beyond the column limit, row 0, and digits too large for int, for which
        // toInt gives 0.
        if (*col <= 0 || *row <= 0) return false;
        pos = p;
        return true;
    }
    static bool function(const QString& name, Node::Function* f)
    {
        static const struct { const char16_t* name; Node::Function f; } known[] = {
            {u"SUM", Node::FSum}, {u"PRODUCT", Node::FProduct}, {u"MIN", Node::FMin},
            {u"MAX", Node::FMax}, {u"AVERAGE", Node::FAverage}, {u"COUNT", Node::FCount},
            {u"ROUND", Node::FRound}, {u"ABS", Node::FAbs},
        };
        for (const auto& k : known) {
            if (name == QStringView(k.name)) {
                *f = k.f;
                return true;
            }
        }
        return false;
    }
    int primary()
    {
        const QChar c = peek();
        if (c == u'(') {
            Level level(nesting);
            ++pos;
            const int r = expr();
            if (peek() != u')') throw Unreadable{};
            ++pos;
            return r;
        }
        if ((c.isDigit() && c.unicode() < 128) || c == u'.') {
            const qsizetype p0 = pos;
            while (pos < s.size() && ((s[pos].isDigit() && s[pos].unicode() < 128) || s[pos] == u'.')) ++pos;
            if (pos < s.size() && (s[pos] == u'e' || s[pos] == u'E')) {
                // The exponent is taken only when a digit follows it. Otherwise pos goes back to
                // the letter, as in "2e", and the leftover letter makes the parse fail.
                const qsizetype save = pos++;
                if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) ++pos;
                if (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
                    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) ++pos;
                } else {
                    pos = save;
                }
            }
            const auto v = Decimal::parse(QStringView(s).mid(p0, pos - p0), true);
            if (!v) throw Unreadable{};
            Node node;
            node.value = *v;
            return add(std::move(node));
        }
        int row = 0, col = 0;
        // Tried before function names, since both start with letters. "SUM1" is therefore the cell
        // in row 1 of column 13403.
        if (cellRef(&row, &col)) {
            Node node;
            // A single cell fills both corners, so evaluation can treat it as a block of one cell.
            node.r1 = node.r2 = row;
            node.c1 = node.c2 = col;
            node.type = Node::Ref;
            if (peek() == u':') {
                ++pos;
                skip();
                int row2 = 0, col2 = 0;
                if (!cellRef(&row2, &col2)) throw Unreadable{};
                node.type = Node::Range;
                // Corners may come in either order: "B3:A1" gives rows 1 to 3 and columns 1 to 2.
                node.r1 = std::min(row, row2);
                node.r2 = std::max(row, row2);
                node.c1 = std::min(col, col2);
                node.c2 = std::max(col, col2);
            }
            return add(std::move(node));
        }
        if (c.isLetter()) {
            const qsizetype p0 = pos;
            while (pos < s.size() && (s[pos].isLetterOrNumber() || s[pos] == u'_')) ++pos;
            Node node;
            node.type = Node::Func;
            if (!function(s.mid(p0, pos - p0).toUpper(), &node.function) || peek() != u'(') throw Unreadable{};
            Level level(nesting);
            ++pos;
            // An empty list is accepted, but after a comma an expression must follow, so "SUM(1,)"
            // is unreadable.
            if (peek() != u')') {
                for (;;) {
                    node.args.push_back(expr());
                    const QChar d = peek();
                    if (d == u',') { ++pos; continue; }
                    if (d == u')') break;
                    throw Unreadable{};
                }
            }
            ++pos;
            return add(std::move(node));
        }
        throw Unreadable{};
    }
};

// SUM and its kin over the values given to them; an error taken makes the
// result an error.
struct Fold {
    Node::Function f;
    Decimal acc;
    // Also tells whether acc holds a value yet. Without that test MIN(5,7) would compare with the
    // initial zero, and PRODUCT would multiply by it.
    qint64 count = 0;
    bool error = false;
    void add(const Decimal& v)
    {
        if (!v.isValid()) error = true;
        // The first error sticks; values after it are ignored.
        if (error) return;
        switch (f) {
        case Node::FSum: case Node::FAverage: acc += v; break;
        case Node::FProduct: acc = count ? acc * v : v; break;
        case Node::FMin: acc = count ? std::min(acc, v) : v; break;
        case Node::FMax: acc = count ? std::max(acc, v) : v; break;
        default: break;
        }
        ++count;
        if (!acc.isValid()) error = true;
    }
    Decimal result() const
    {
        if (error) return Decimal::invalid();
        if (f == Node::FCount) return Decimal::fromInt(count);
        if (f == Node::FAverage) return count ? acc.dividedBy(count) : Decimal();
        return count ? acc : Decimal();
    }
};

}  // namespace

SheetFormula::SheetFormula(const QString& text)
{
    // Returning here leaves m_root at -1, the same state as unreadable text.
    if (text.size() > MaxLength) return;
    try {
        m_root = Parser(text, m_nodes).parse();
    } catch (const Unreadable&) {
        m_nodes.clear();
        m_root = -1;
    }
}

Decimal SheetFormula::evaluate(const FormulaCells& cells, int depth) const
{
    if (m_root < 0) return Decimal::invalid();
    return eval(cells, m_root, depth);
}

Decimal SheetFormula::eval(const FormulaCells& cells, int i, int depth) const
{
    // An exception passes through all the cells and formulas in between, where an invalid value
    // would be taken as an ordinary operand.
    if (depth > MaxDepth) throw FormulaTooDeep{};
    const Node& n = m_nodes[i];
    switch (n.type) {
    case Node::Num: return n.value;
    // Levels add up along a chain: in "A2+1" started at depth 0 the sum is at 0, the reference at
    // 1, and the cell is asked with 2.
    case Node::Ref: return cells.cellValue(n.r1, n.c1, depth + 1);
    case Node::Range: return Decimal();  // a bare block outside a function counts as 0
    case Node::Neg: return -eval(cells, n.args[0], depth + 1);
    case Node::Sum: {
        Decimal acc = eval(cells, n.args[0], depth + 1);
        // Stops at the first invalid result, so the remaining operands are not read.
        for (size_t k = 1; k < n.args.size() && acc.isValid(); ++k) {
            const Decimal v = eval(cells, n.args[k], depth + 1);
            acc = n.inverse[k] ? acc - v : acc + v;
        }
        return acc;
    }
    case Node::Product: {
        Decimal acc = eval(cells, n.args[0], depth + 1);
        for (size_t k = 1; k < n.args.size() && acc.isValid(); ++k) {
            const Decimal v = eval(cells, n.args[k], depth + 1);
            if (!n.inverse[k]) acc = acc * v;
            else if (v.isZero()) acc = Decimal();  // division by zero counts as 0
            else acc = acc / v;
        }
        return acc;
    }
    case Node::Func: {
        if (n.function == Node::FRound) {
            const Decimal v = n.args.empty() ? Decimal() : eval(cells, n.args[0], depth + 1);
            const Decimal d = n.args.size() > 1 ? eval(cells, n.args[1], depth + 1) : Decimal();
            if (!v.isValid() || !d.isValid()) return Decimal::invalid();
            // The digits are taken whole (towards zero), as far as they matter.
            const Decimal::Raw whole = d.raw() / Decimal::Scale;
            // Clamped before the conversion to int, so that a huge number of digits becomes 64 or
            // -64 and is not cut to an arbitrary value.
            return v.rounded(int(std::clamp<Decimal::Raw>(whole, -64, 64)));
        }
        if (n.function == Node::FAbs)
            return n.args.empty() ? Decimal() : eval(cells, n.args[0], depth + 1).abs();
        Fold fold;
        fold.f = n.function;
        for (int a : n.args) {
            // A single reference goes through numbersIn as well, so an empty cell is passed over
            // and not taken as 0. With 4 in A1 and B1 empty, AVERAGE(A1,B1) is 4, but
            // AVERAGE(A1+0,B1+0) is 2.
            const Node& arg = m_nodes[a];
            if (arg.type == Node::Range || arg.type == Node::Ref)
                cells.numbersIn(arg.r1, arg.c1, arg.r2, arg.c2, depth + 1,
                                [&fold](const Decimal& v) { fold.add(v); });
            else
                fold.add(eval(cells, a, depth + 1));
        }
        return fold.result();
    }
    }
    return Decimal::invalid();
}

}  // namespace his
