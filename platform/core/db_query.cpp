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
// number in as few bytes as it needs (seven bits a byte, the sign in the
// lowest), a double in eight, a text as its length (as a whole number) and
// its UTF-16 units, bytes as their length and themselves, a null alone. The
// bytes lie in blocks that never move, a row within one block, so that
// holding many rows costs little more than their values and never twice
// their size while growing; the rows passed are let go block by block.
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
            for (const QVariant& v : values)
                out = encode(out, v);
            ++m_rows;
        }
    }

    bool next() override
    {
        if (m_row + 1 >= m_rows) {
            m_row = m_rows;
            return false;
        }
        ++m_row;
        // A row that begins a block; the blocks passed are let go: the read
        // goes forward only.
        if (m_row == 0 || (m_block + 1 < m_blockFirstRow.size() && m_blockFirstRow[m_block + 1] == m_row)) {
            if (m_row > 0)
                m_blocks[m_block++].reset();
            m_next = m_blocks[m_block].get();
        }
        const char* p = m_next;
        for (auto& at : m_at) {
            at = p;
            p += 1 + payloadSize(p);
        }
        m_next = p;
        return true;
    }
    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int i) const override { return m_names.value(i); }
    qint64 rowCount() const override { return m_rows; }

    QVariant value(int i) const override
    {
        const char* p = at(i);
        switch (p[0]) {
        case Integer: return QVariant::fromValue<qlonglong>(whole(p + 1));
        case Real: return real(p);
        case Text: return text(i);
        case Bytes: {
            qint64 n = 0;
            const char* bytes = count(p + 1, &n);
            return QByteArray(bytes, qsizetype(n));
        }
        default: return {};
        }
    }
    QString text(int i) const override
    {
        const char* p = at(i);
        if (p[0] != Text)
            return Cursor::text(i);
        qint64 n = 0;
        const char* units = count(p + 1, &n);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), units, size_t(n) * sizeof(char16_t));
        return s;
    }
    qint64 integer(int i) const override
    {
        const char* p = at(i);
        if (p[0] == Integer)
            return whole(p + 1);
        return p[0] == Null ? 0 : Cursor::integer(i);
    }
    Money money(int i) const override
    {
        const char* p = at(i);
        if (p[0] == Integer)
            return Money::fromRaw(whole(p + 1));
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

    // A whole number: seven bits a byte, lowest first, the top bit saying
    // that more follow; the sign in the lowest bit.
    static const char* count(const char* p, qint64* value)
    {
        quint64 u = 0;
        int shift = 0;
        unsigned char b;
        do {
            b = static_cast<unsigned char>(*p++);
            u |= quint64(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        *value = qint64(u >> 1) ^ -qint64(u & 1);
        return p;
    }
    static qint64 whole(const char* p)
    {
        qint64 v = 0;
        count(p, &v);
        return v;
    }
    static quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
    static qsizetype countSize(qint64 v)
    {
        qsizetype n = 1;
        for (quint64 u = zigzag(v); u >= 0x80; u >>= 7)
            ++n;
        return n;
    }
    static char* putCount(char* out, qint64 v)
    {
        quint64 u = zigzag(v);
        while (u >= 0x80) {
            *out++ = char((u & 0x7F) | 0x80);
            u >>= 7;
        }
        *out++ = char(u);
        return out;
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
        qint64 n = 0;
        switch (p[0]) {
        case Integer: return count(p + 1, &n) - (p + 1);
        case Real: return sizeof(double);
        case Text: return count(p + 1, &n) - (p + 1) + qsizetype(n) * qsizetype(sizeof(char16_t));
        case Bytes: return count(p + 1, &n) - (p + 1) + qsizetype(n);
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
        case QMetaType::QString: {
            const qsizetype n = held<QString>(v).size();
            return 1 + countSize(n) + n * qsizetype(sizeof(char16_t));
        }
        case QMetaType::QByteArray: {
            const qsizetype n = held<QByteArray>(v).size();
            return 1 + countSize(n) + n;
        }
        case QMetaType::Double: return 1 + sizeof(double);
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool: return 1 + countSize(v.toLongLong());
        default: return encodedSize(QVariant(v.toString()));
        }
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
            *out++ = Text;
            out = putCount(out, s.size());
            std::memcpy(out, s.utf16(), size_t(s.size()) * sizeof(char16_t));
            return out + s.size() * qsizetype(sizeof(char16_t));
        }
        case QMetaType::QByteArray: {
            const QByteArray& b = held<QByteArray>(v);
            *out++ = Bytes;
            out = putCount(out, b.size());
            std::memcpy(out, b.constData(), size_t(b.size()));
            return out + b.size();
        }
        case QMetaType::Double: {
            const double d = v.toDouble();
            *out++ = Real;
            std::memcpy(out, &d, sizeof d);
            return out + sizeof d;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            *out++ = Integer;
            return putCount(out, v.toLongLong());
        default:
            return encode(out, QVariant(v.toString()));
        }
    }
    // Room for `size` bytes in the last block, or in a new one.
    char* room(qsizetype size)
    {
        if (m_blocks.empty() || m_used + size > m_blockSize) {
            m_blockSize = std::max(kBlock, size);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(m_blockSize)));
            m_blockFirstRow.push_back(m_rows);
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
    qint64 m_rows = 0;
    size_t m_block = 0;            // the block of the current row
    const char* m_next = nullptr;  // where the row after the current one begins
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
