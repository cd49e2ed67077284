#include "sqldialect.h"

#include "db.h"

#include <vector>

namespace his::db::dialect {

namespace {

enum class Kind { Space, Comment, Text, DollarText, Name, Word, Number, Mark, Symbol };

struct Token {
    Kind kind;
    qsizetype at;
    qsizetype length;
};

[[noreturn]] void refuse(const QString& sql, qsizetype at, const QString& why)
{
    throw DbError(QStringLiteral("translate"),
                  QStringLiteral("这条语句不能在数据库服务器上执行：%1（第 %2 个字符）").arg(why, QString::number(at + 1)), sql, 0,
                  DbError::Cause::Failed, true);
}

bool wordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The end of the text quoted by `quote` that opens at `i` (the closing quote
// doubled inside it), or -1 when it does not close.
qsizetype quotedEnd(const QString& sql, qsizetype i, QChar quote)
{
    for (qsizetype j = i + 1; j < sql.size(); ++j) {
        if (sql.at(j) != quote)
            continue;
        if (j + 1 < sql.size() && sql.at(j + 1) == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

// The end of the dollar text whose opening $tag$ is `open` long at `i`, or -1.
qsizetype dollarEnd(const QString& sql, qsizetype i, qsizetype open)
{
    const qsizetype close = sql.indexOf(QStringView(sql).mid(i, open), i + open);
    return close < 0 ? -1 : close + open;
}

// The length of the $tag$ that opens at `i` (0 when there is none).
qsizetype dollarTag(const QString& sql, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < sql.size() && wordStart(sql.at(j)))
        while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
            ++j;
    return j < sql.size() && sql.at(j) == u'$' ? j + 1 - i : 0;
}

// One token at `i` that is neither space, word nor number.
Token otherToken(const QString& sql, qsizetype i)
{
    const QChar c = sql.at(i);
    const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
    const auto quoted = [&](Kind kind, const char* what) {
        const qsizetype end = quotedEnd(sql, i, c);
        if (end < 0)
            refuse(sql, i, QString::fromUtf8(what));
        return Token{kind, i, end - i};
    };
    if (c == u'\'')
        return quoted(Kind::Text, "引号括起的文字没有结束");
    if (c == u'"')
        return quoted(Kind::Name, "双引号括起的名字没有结束");
    if (c == u'-' && next == u'-') {
        const qsizetype end = sql.indexOf(u'\n', i);
        return {Kind::Comment, i, (end < 0 ? sql.size() : end) - i};
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        if (end < 0)
            refuse(sql, i, QStringLiteral("注释没有结束"));
        return {Kind::Comment, i, end + 2 - i};
    }
    if (c == u'$') {
        if (const qsizetype open = dollarTag(sql, i)) {
            const qsizetype end = dollarEnd(sql, i, open);
            if (end < 0)
                refuse(sql, i, QStringLiteral("$ 括起的文字没有结束"));
            return {Kind::DollarText, i, end - i};
        }
        if (next.isDigit())
            refuse(sql, i, QStringLiteral("参数只能用 ? 标出，不能用 $1"));
    }
    if (c == u'?') {
        if (next.isDigit())
            refuse(sql, i, QStringLiteral("参数只能用 ? 标出，不能用 ?1"));
        return {Kind::Mark, i, 1};
    }
    if ((c == u':' || c == u'@') && wordStart(next) && !(i > 0 && sql.at(i - 1) == u':'))
        refuse(sql, i, QStringLiteral("参数只能用 ? 标出，不能用 %1名字").arg(c));
    if (c == u'`')
        refuse(sql, i, QStringLiteral("名字只能用双引号括起，不能用 `"));
    return {Kind::Symbol, i, 1};
}

std::vector<Token> tokens(const QString& sql)
{
    std::vector<Token> out;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        qsizetype end = i + 1;
        Kind kind = Kind::Symbol;
        if (c.isSpace()) {
            while (end < sql.size() && sql.at(end).isSpace())
                ++end;
            kind = Kind::Space;
        } else if (wordStart(c) || c.isDigit()) {
            const bool number = c.isDigit();
            while (end < sql.size() && (number ? sql.at(end).isLetterOrNumber() || sql.at(end) == u'.'
                                               : wordChar(sql.at(end))))
                ++end;
            kind = number ? Kind::Number : Kind::Word;
        } else {
            const Token t = otherToken(sql, i);
            out.push_back(t);
            i = t.at + t.length;
            continue;
        }
        out.push_back({kind, i, end - i});
        i = end;
    }
    return out;
}

// The embedded engine's words that the server lacks or reads otherwise; a
// function's only when it is called.
const QStringList& refusedWords()
{
    static const QStringList words{"GLOB", "REGEXP", "PRAGMA", "ATTACH", "DETACH", "AUTOINCREMENT", "COLLATE",
                                   "ROWID", "_ROWID_"};
    return words;
}
const QStringList& refusedFunctions()
{
    static const QStringList functions{"IFNULL",   "IIF",    "GROUP_CONCAT", "INSTR",   "PRINTF",
                                       "STRFTIME", "JULIANDAY", "TYPEOF",   "TOTAL", "LAST_INSERT_ROWID",
                                       "CHANGES",  "DATETIME"};
    return functions;
}

// One translation: the tokens of `sql` read in order, the server's text
// written as they go.
class Translation {
public:
    Translation(const QString& sql, bool schema) : m_sql(sql), m_tokens(tokens(sql)), m_schema(schema) {}

    QString run(int* count, QStringList* numbered);

private:
    QStringView text(size_t i) const { return QStringView(m_sql).mid(m_tokens[i].at, m_tokens[i].length); }
    QString upper(size_t i) const { return text(i).toString().toUpper(); }
    Kind kind(size_t i) const { return m_tokens[i].kind; }
    // The next token after `i` that is neither space nor comment (the
    // number of tokens when there is none).
    size_t next(size_t i) const
    {
        for (++i; i < m_tokens.size(); ++i)
            if (kind(i) != Kind::Space && kind(i) != Kind::Comment)
                return i;
        return m_tokens.size();
    }
    // Whether the tokens after `i` are the words or symbols `expected`; `end`
    // receives the last one's index.
    bool followedBy(size_t i, const QStringList& expected, size_t* end = nullptr) const
    {
        for (const QString& e : expected) {
            i = next(i);
            if (i >= m_tokens.size() || upper(i) != e)
                return false;
        }
        if (end)
            *end = i;
        return true;
    }
    // INSERT OR REPLACE and the like (not a trigger's INSERT OR UPDATE).
    bool onConflict(size_t i) const
    {
        static const QStringList ways{"REPLACE", "IGNORE", "ABORT", "FAIL", "ROLLBACK"};
        const size_t way = next(next(i));
        return followedBy(i, {"OR"}) && way < m_tokens.size() && ways.contains(upper(way));
    }
    [[noreturn]] void refuseAt(size_t i, const QString& why) const { refuse(m_sql, m_tokens[i].at, why); }

    void word(size_t& i, QStringList* numbered);
    bool schemaWord(size_t& i, const QString& w, QStringList* numbered);
    void comment(size_t i);
    void symbol(size_t i);
    void startColumn(size_t i);

    const QString& m_sql;
    const std::vector<Token> m_tokens;
    const bool m_schema;
    QString m_out;
    int m_marks = 0;
    // Where a schema script stands: the table being made, the depth of
    // parentheses in its statement, and whether the column being read is a
    // TEXT column with COLLATE NOCASE.
    QString m_table;
    bool m_inTable = false;
    int m_depth = 0;
    bool m_nocaseColumn = false;
};

QString Translation::run(int* count, QStringList* numbered)
{
    m_out.reserve(m_sql.size() + 16);
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        switch (kind(i)) {
        case Kind::Name: m_out += text(i).toString().toLower(); break;
        case Kind::Mark: m_out += m_schema ? QStringLiteral("?") : QLatin1Char('$') + QString::number(++m_marks); break;
        case Kind::Word: word(i, numbered); break;
        case Kind::Comment: comment(i); break;
        case Kind::Symbol: symbol(i); break;
        default: m_out += text(i); break;
        }
    }
    if (count)
        *count = m_marks;
    return m_out;
}

void Translation::word(size_t& i, QStringList* numbered)
{
    const QString w = upper(i);
    if (m_schema && schemaWord(i, w, numbered))
        return;
    const bool called = next(i) < m_tokens.size() && text(next(i)) == QLatin1String("(");
    size_t end = 0;
    if (w == QLatin1String("LIKE")) {
        m_out += QLatin1String("ILIKE");
    } else if (w == QLatin1String("TRIM") && called) {
        m_out += QLatin1String("btrim");
    } else if (w == QLatin1String("DATETIME") && followedBy(i, {"(", "'NOW'", ",", "'LOCALTIME'", ")"}, &end)) {
        m_out += QLatin1String("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')");
        i = end;
    } else if (refusedWords().contains(w) || (called && refusedFunctions().contains(w))) {
        refuseAt(i, QStringLiteral("数据库服务器没有 %1 的写法").arg(text(i)));
    } else if ((w == QLatin1String("INSERT") || w == QLatin1String("UPDATE")) && onConflict(i)) {
        refuseAt(i, QStringLiteral("数据库服务器没有 %1 OR 的写法").arg(text(i)));
    } else if (w == QLatin1String("REPLACE") && followedBy(i, {"INTO"})) {
        refuseAt(i, QStringLiteral("数据库服务器没有 REPLACE INTO 的写法"));
    } else {
        m_out += text(i);
    }
}

// A schema's own words: true when the word at `i` was one (and written).
bool Translation::schemaWord(size_t& i, const QString& w, QStringList* numbered)
{
    size_t end = 0;
    if (w == QLatin1String("CREATE") && followedBy(i, {"TABLE"}, &end)) {
        size_t name = next(end);
        if (name < m_tokens.size() && upper(name) == QLatin1String("IF") && followedBy(name, {"NOT", "EXISTS"}, &name))
            name = next(name);
        m_table = name < m_tokens.size() ? text(name).toString() : QString();
        m_inTable = true;
        m_depth = 0;
        return false;
    }
    if (w == QLatin1String("INTEGER") && followedBy(i, {"PRIMARY", "KEY", "AUTOINCREMENT"}, &end)) {
        m_out += QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        if (numbered)
            *numbered << m_table;
        i = end;
    } else if (w == QLatin1String("INTEGER")) {
        m_out += QLatin1String("BIGINT");
    } else if (w == QLatin1String("REAL")) {
        m_out += QLatin1String("DOUBLE PRECISION");
    } else if (w == QLatin1String("TEXT") && m_nocaseColumn) {
        m_out += QLatin1String("CITEXT");
    } else if (w == QLatin1String("COLLATE") && m_nocaseColumn && followedBy(i, {"NOCASE"}, &end)) {
        // The collation goes with the space before it.
        while (!m_out.isEmpty() && m_out.back().isSpace())
            m_out.chop(1);
        i = end;
    } else {
        return false;
    }
    return true;
}

void Translation::comment(size_t i)
{
    // What only the server has (planner statistics): a comment to the data
    // file, a statement here, on a line of its own.
    static const QString serverOnly = QStringLiteral("-- server:");
    const QStringView c = text(i);
    const qsizetype lineStart = m_out.lastIndexOf(u'\n') + 1;
    if (m_schema && c.startsWith(serverOnly) && QStringView(m_out).mid(lineStart).trimmed().isEmpty()) {
        m_out.truncate(lineStart);
        m_out += schemaForServer(c.mid(serverOnly.size()).trimmed().toString());
        return;
    }
    m_out += c;
}

void Translation::symbol(size_t i)
{
    const QStringView s = text(i);
    m_out += s;
    if (!m_schema)
        return;
    if (s == QLatin1String(";")) {
        m_inTable = false;
        m_nocaseColumn = false;
    } else if (m_inTable && s == QLatin1String("(")) {
        if (++m_depth == 1)
            startColumn(i);
    } else if (m_inTable && s == QLatin1String(")")) {
        --m_depth;
    } else if (m_inTable && m_depth == 1 && s == QLatin1String(",")) {
        startColumn(i);
    }
}

// Reads ahead the column that begins after `i` in a table's definition:
// whether it is a TEXT column with COLLATE NOCASE.
void Translation::startColumn(size_t i)
{
    m_nocaseColumn = false;
    const size_t first = next(i);
    size_t type = next(first);
    int depth = 0;
    for (size_t j = first; j < m_tokens.size(); j = next(j)) {
        const QStringView t = text(j);
        if (depth == 0 && (t == QLatin1String(",") || t == QLatin1String(")") || t == QLatin1String(";")))
            return;
        depth += t == QLatin1String("(") ? 1 : t == QLatin1String(")") ? -1 : 0;
        if (kind(j) == Kind::Word && upper(j) == QLatin1String("COLLATE") && followedBy(j, {"NOCASE"})) {
            if (type >= m_tokens.size() || upper(type) != QLatin1String("TEXT"))
                refuseAt(j, QStringLiteral("只有 TEXT 的列可以 COLLATE NOCASE"));
            m_nocaseColumn = true;
        }
    }
}

}  // namespace

QString statementForServer(const QString& sql, int* count)
{
    return Translation(sql, false).run(count, nullptr);
}

QString schemaForServer(const QString& script, QStringList* numberedTables)
{
    return Translation(script, true).run(nullptr, numberedTables);
}

QStringList names(const QString& sql)
{
    QStringList out;
    for (const Token& t : tokens(sql)) {
        if (t.kind == Kind::Word)
            out << sql.mid(t.at, t.length).toUpper();
        else if (t.kind == Kind::Name)
            out << sql.mid(t.at + 1, t.length - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")).toUpper();
    }
    return out;
}

}  // namespace his::db::dialect
