// Query, and the rows of a read held in memory (Query::readAll).
#include "db.h"

#include "dbengine.h"

#include <cstring>

namespace his::db {

namespace detail {

qint64 integerOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

Money moneyOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return Money::parse(v.toString()).value_or(Money());
    return Money::fromRaw(v.toLongLong());
}

namespace {

// The rows of a read, each value a tag byte and what follows it: a whole
// number in eight bytes, a double in eight, a text as its length and its
// UTF-16 units, bytes as their length and themselves, a null alone. The
// bytes lie in blocks that never move, a row within one block, so that
// holding many rows costs little more than their values and never twice
// their size while growing.
class HeldRows final : public Cursor {
public:
    enum Tag : char { Null, Integer, Real, Text, Bytes };

    explicit HeldRows(Cursor& source)
    {
        const int n = source.columnCount();
        m_names.reserve(n);
        for (int i = 0; i < n; ++i)
            m_names << source.columnName(i);
        m_at.resize(n);
        append(source);
    }

    // The rest of `source`'s rows after those held (the same columns).
    void append(Cursor& source)
    {
        const int n = int(m_names.size());
        std::vector<QVariant> values(n);
        while (source.next()) {
            qsizetype size = 0;
            for (int i = 0; i < n; ++i) {
                values[i] = source.value(i);
                size += encodedSize(values[i]);
            }
            char* out = room(size);
            m_rowStarts.push_back(out);
            for (const QVariant& v : values)
                out = encode(out, v);
        }
    }

    bool next() override
    {
        if (m_row + 1 >= qint64(m_rowStarts.size())) {
            m_row = qint64(m_rowStarts.size());
            return false;
        }
        const char* p = m_rowStarts[size_t(++m_row)];
        // The blocks of the rows passed are let go: the read goes forward only.
        while (m_firstKept + 1 < m_blockFirstRow.size() && m_blockFirstRow[m_firstKept + 1] <= m_row)
            m_blocks[m_firstKept++].reset();
        for (auto& at : m_at) {
            at = p;
            p += 1 + payloadSize(p);
        }
        return true;
    }
    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int i) const override { return m_names.value(i); }
    qint64 rowCount() const override { return qint64(m_rowStarts.size()); }

    QVariant value(int i) const override
    {
        const char* p = at(i);
        switch (p[0]) {
        case Integer: return QVariant::fromValue<qlonglong>(whole(p));
        case Real: return real(p);
        case Text: return text(i);
        case Bytes: return QByteArray(p + 1 + sizeof(qint64), qsizetype(whole(p)));
        default: return {};
        }
    }
    QString text(int i) const override
    {
        const char* p = at(i);
        if (p[0] != Text)
            return Cursor::text(i);
        const qsizetype n = qsizetype(whole(p));
        QString s(n, Qt::Uninitialized);
        std::memcpy(s.data(), p + 1 + sizeof(qint64), size_t(n) * sizeof(char16_t));
        return s;
    }
    qint64 integer(int i) const override
    {
        const char* p = at(i);
        if (p[0] == Integer)
            return whole(p);
        return p[0] == Null ? 0 : Cursor::integer(i);
    }
    Money money(int i) const override
    {
        const char* p = at(i);
        if (p[0] == Integer)
            return Money::fromRaw(whole(p));
        return p[0] == Null ? Money() : Cursor::money(i);
    }
    bool isNull(int i) const override { return at(i)[0] == Null; }

private:
    static constexpr qsizetype kBlock = 256 * 1024;

    // The value of column i in the current row; a column beyond the row's
    // reads as null, as the engines read it.
    const char* at(int i) const
    {
        static constexpr char null[1] = {Null};
        return i >= 0 && i < int(m_at.size()) ? m_at[size_t(i)] : null;
    }

    static qint64 whole(const char* p)
    {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    static double real(const char* p)
    {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    // The bytes after a value's tag.
    static qsizetype payloadSize(const char* p)
    {
        switch (p[0]) {
        case Integer:
        case Real: return sizeof(qint64);
        case Text: return sizeof(qint64) + qsizetype(whole(p)) * qsizetype(sizeof(char16_t));
        case Bytes: return sizeof(qint64) + qsizetype(whole(p));
        default: return 0;
        }
    }
    // The value a variant of that type holds, without a copy.
    template <class T>
    static const T& held(const QVariant& v)
    {
        return *static_cast<const T*>(v.constData());
    }
    static qsizetype encodedSize(const QVariant& v)
    {
        if (v.isNull())
            return 1;
        switch (v.typeId()) {
        case QMetaType::QString: return 1 + sizeof(qint64) + held<QString>(v).size() * qsizetype(sizeof(char16_t));
        case QMetaType::QByteArray: return 1 + sizeof(qint64) + held<QByteArray>(v).size();
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool: return 1 + sizeof(qint64);
        default: return 1 + sizeof(qint64) + v.toString().size() * qsizetype(sizeof(char16_t));
        }
    }
    static char* put(char* out, Tag tag, const void* payload, size_t size)
    {
        *out++ = tag;
        std::memcpy(out, payload, size);
        return out + size;
    }
    static char* encode(char* out, const QVariant& v)
    {
        if (v.isNull()) {
            *out++ = Null;
            return out;
        }
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString& s = held<QString>(v);
            const qint64 n = s.size();
            out = put(out, Text, &n, sizeof n);
            std::memcpy(out, s.utf16(), size_t(n) * sizeof(char16_t));
            return out + n * qint64(sizeof(char16_t));
        }
        case QMetaType::QByteArray: {
            const QByteArray& b = held<QByteArray>(v);
            const qint64 n = b.size();
            out = put(out, Bytes, &n, sizeof n);
            std::memcpy(out, b.constData(), size_t(n));
            return out + n;
        }
        case QMetaType::Double: {
            const double d = v.toDouble();
            return put(out, Real, &d, sizeof d);
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool: {
            const qint64 w = v.toLongLong();
            return put(out, Integer, &w, sizeof w);
        }
        default:
            return encode(out, QVariant(v.toString()));
        }
    }
    // Room for `size` bytes in the last block, or in a new one.
    char* room(qsizetype size)
    {
        if (m_blocks.empty() || m_used + size > m_blockSize) {
            m_blockSize = std::max(kBlock, size);
            m_blocks.push_back(std::make_unique<char[]>(size_t(m_blockSize)));
            m_blockFirstRow.push_back(qint64(m_rowStarts.size()));
            m_used = 0;
        }
        char* out = m_blocks.back().get() + m_used;
        m_used += size;
        return out;
    }

    QStringList m_names;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_blockSize = 0;
    qsizetype m_used = 0;
    std::vector<qint64> m_blockFirstRow;  // the row each block begins with
    size_t m_firstKept = 0;               // the blocks before it are let go
    std::vector<const char*> m_rowStarts;
    std::vector<const char*> m_at;  // the current row's values
    qint64 m_row = -1;
};

}  // namespace

std::unique_ptr<Cursor> heldRows(Cursor& source) { return std::make_unique<HeldRows>(source); }

}  // namespace detail

Query::Query(std::unique_ptr<detail::Cursor> cursor, QString sql)
    : m_cursor(std::move(cursor)), m_sql(std::move(sql))
{
}

Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

bool Query::next()
{
    if (m_done || !m_cursor)
        return false;
    try {
        m_atRow = m_cursor->next();
    } catch (...) {
        m_atRow = false;
        m_done = true;
        throw;
    }
    m_done = !m_atRow;
    return m_atRow;
}

int Query::columnCount() const { return m_cursor ? m_cursor->columnCount() : 0; }

QString Query::columnName(int i) const { return m_cursor ? m_cursor->columnName(i) : QString(); }

int Query::columnIndex(const QString& name) const
{
    const auto found = m_found.constFind(name);
    if (found != m_found.cend())
        return found.value();
    if (m_columnNames.isEmpty()) {
        const int n = columnCount();
        for (int i = 0; i < n; ++i)
            m_columnNames << columnName(i).toLower();
    }
    int index = -1;
    for (qsizetype i = 0; i < m_columnNames.size() && index < 0; ++i)
        if (m_columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index = int(i);
    m_found.insert(name, index);
    return index;
}

int Query::requireColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("read"), QStringLiteral("找不到字段 %1").arg(name), m_sql);
    return i;
}

const detail::Cursor& Query::current() const
{
    if (!m_atRow)
        throw DbError(QStringLiteral("read"), QStringLiteral("没有当前记录"), m_sql);
    return *m_cursor;
}

QVariant Query::value(int i) const { return current().value(i); }
QVariant Query::value(const QString& name) const { return value(requireColumn(name)); }
bool Query::isNull(int i) const { return current().isNull(i); }
QString Query::text(int i) const { return current().text(i); }
qint64 Query::integer(int i) const { return current().integer(i); }
double Query::real(const QString& name) const { return value(name).toDouble(); }
Money Query::money(int i) const { return current().money(i); }

Query Query::readAll()
{
    if (!m_cursor || m_done)
        return Query(nullptr, m_sql);
    std::unique_ptr<detail::Cursor> held = detail::heldRows(*m_cursor);
    m_atRow = false;
    m_done = true;
    m_cursor.reset();
    return Query(std::move(held), m_sql);
}

qint64 Query::rowCount() const { return m_cursor ? m_cursor->rowCount() : 0; }

}  // namespace his::db
