#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <list>
#include <utility>

namespace his::db::detail {

// Prepared statements kept for reuse, by their SQL text. A statement is taken
// out while it runs and given back when its reader is done with it, so two
// readers never share one; the same text may be kept more than once (a read
// nested in another read of the same text). The least recently given back
// goes first when more than `capacity` are kept.
//
// The cache knows nothing of the engine: `Statement` is the engine's handle,
// `release` ends one for good.
template <class Statement>
class StatementCache {
public:
    using Release = std::function<void(Statement)>;

    StatementCache(std::size_t capacity, Release release) : m_capacity(capacity), m_release(std::move(release)) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A kept statement of `sql`, taken out of the cache; a null one when none is kept.
    Statement take(const QString& sql)
    {
        const auto found = m_bySql.find(sql);
        if (found == m_bySql.end())
            return Statement{};
        const auto it = found.value();
        m_bySql.erase(found);
        Statement s = it->second;
        m_order.erase(it);
        // Another statement of the same text may still be kept (only when
        // some text is kept more than once: the index has one entry a text).
        if (m_order.size() == std::size_t(m_bySql.size()))
            return s;
        for (auto other = m_order.begin(); other != m_order.end(); ++other) {
            if (other->first == sql) {
                m_bySql.insert(sql, other);
                break;
            }
        }
        return s;
    }

    // Keeps a statement that is done (reset by the caller).
    void giveBack(const QString& sql, Statement s)
    {
        if (m_capacity == 0) {
            m_release(s);
            return;
        }
        m_order.emplace_front(sql, s);
        m_bySql.insert(sql, m_order.begin());
        while (m_order.size() > m_capacity) {
            auto last = std::prev(m_order.end());
            // The oldest is the only one of its text when the index names it.
            const auto mapped = m_bySql.find(last->first);
            if (mapped != m_bySql.end() && mapped.value() == last)
                m_bySql.erase(mapped);
            m_release(last->second);
            m_order.erase(last);
        }
    }

    // Ends every kept statement.
    void clear()
    {
        for (auto& entry : m_order)
            m_release(entry.second);
        m_order.clear();
        m_bySql.clear();
    }

    std::size_t size() const { return m_order.size(); }
    std::size_t capacity() const { return m_capacity; }

private:
    using Order = std::list<std::pair<QString, Statement>>;
    std::size_t m_capacity;
    Release m_release;
    Order m_order;                                   // most recently given back first
    QHash<QString, typename Order::iterator> m_bySql; // the most recent statement of each text
};

}  // namespace his::db::detail
