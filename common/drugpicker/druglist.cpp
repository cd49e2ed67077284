/*
 * Reads drugs from K_YPZLB and serves them to a view, whole or in two parts. The model tells the
 * view of m_count rows while m_rows may hold only the first of them, with m_rest set as long as
 * the others are unread. A request beyond the held rows, even from a const method, runs m_rest
 * once and appends what it returns. settleCount then brings m_count into line if the table changed
 * between the two reads.
 */
#include "druglist.h"

#include "statements.h"

#include <QMetaObject>

#include <algorithm>
#include <iterator>
#include <utility>

namespace his::drugpicker {

namespace {

// rowOf reads these by position, 0 to 3; firstDrugs adds the total as column 4 and the extra value
// as column 5.
const QString kColumns = QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW");

DrugRow rowOf(const db::Query& q)
{
    DrugRow r;
    r.number = q.integer(0);
    r.name = q.text(1);
    r.approval = q.text(2);
    r.maker = q.text(3);
    return r;
}

// The rows of `q`, room made for `expected` of them at once.
std::vector<DrugRow> rowsOf(db::Query& q, size_t expected = 0)
{
    std::vector<DrugRow> rows;
    rows.reserve(expected);
    while (q.next())
        rows.push_back(rowOf(q));
    return rows;
}

}  // namespace

// An empty code leaves out the WHERE altogether, so drugs whose PYM is null are listed too; no
// LIKE pattern would match them.
std::vector<DrugRow> findDrugs(db::Database& db, const QString& code, CodeMatch match)
{
    const QString columns = kColumns + QStringLiteral(" FROM K_YPZLB ");
    db::Query q = code.isEmpty()
        ? db.query(columns + QStringLiteral("ORDER BY NBBH"))
        : db.query(columns + QStringLiteral("WHERE PYM LIKE ? ESCAPE '\\' ORDER BY NBBH"),
                   {match == CodeMatch::Contains ? QStringLiteral("%") + db::likeEscaped(code) + QStringLiteral("%")
                                                 : db::prefixPattern(code)});
    return rowsOf(q);
}

FirstDrugs firstDrugs(db::Database& db, int count, const QString& also, const db::Params& alsoParams)
{
    QString sql = kColumns + QStringLiteral(", (SELECT count(*) FROM K_YPZLB) AS N");
    if (!also.isEmpty())
        sql += QStringLiteral(", (") + also + QStringLiteral(") AS his_ALSO");
    sql += QStringLiteral(" FROM K_YPZLB ORDER BY NBBH LIMIT ?");
    db::Params params = alsoParams;
    // Marks are bound in the order they stand in the SQL: those of `also`, in the select list,
    // come before the one of LIMIT.
    params << count;
    db::Query q = db.query(sql, also.isEmpty() ? db::Params{count} : params);
    FirstDrugs first;
    while (q.next()) {
        first.rows.push_back(rowOf(q));
        // Each row carries the same total; with no rows it stays 0.
        first.total = int(q.value(4).toLongLong());
        if (!also.isEmpty())
            first.also = q.value(5);
    }
    return first;
}

std::vector<DrugRow> drugsAfter(db::Database& db, qint64 number, size_t expected)
{
    // Going on from a number rather than an offset means that a drug deleted among the first rows
    // makes this read skip none.
    db::Query q = db.query(kColumns + QStringLiteral(" FROM K_YPZLB WHERE NBBH > ? ORDER BY NBBH"), {number});
    return rowsOf(q, expected);
}

void DrugListModel::setRows(std::vector<DrugRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // A reader left from an earlier fill would append its drugs to these rows.
    m_rest = nullptr;
    m_count = int(m_rows.size());
    endResetModel();
}

void DrugListModel::setFirstRows(std::vector<DrugRow> first, int total, RestReader rest)
{
    beginResetModel();
    m_rows = std::move(first);
    // With 40 rows of 500, m_count is 500 and the reader is kept; with 30 of 30 nothing is left to
    // read and it is dropped.
    m_count = std::max(total, int(m_rows.size()));
    m_rest = m_count > int(m_rows.size()) ? std::move(rest) : RestReader();
    endResetModel();
}

const std::vector<DrugRow>& DrugListModel::rows() const
{
    readRest();
    return m_rows;
}

void DrugListModel::readRest() const
{
    if (!m_rest)
        return;
    // Emptied before the call, so that a request arriving while the reader runs returns at once
    // instead of reading the rest twice.
    const RestReader rest = std::exchange(m_rest, RestReader());
    // With 40 rows held of 500, the last numbered 57, this asks for the drugs after 57 and expects
    // 460.
    std::vector<DrugRow> more = rest(m_rows.empty() ? 0 : m_rows.back().number, size_t(m_count) - m_rows.size());
    m_rows.insert(m_rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    auto* self = const_cast<DrugListModel*>(this);
    if (int(m_rows.size()) != m_count)
        // Queued: the read may come from a view asking for a row it paints.
        QMetaObject::invokeMethod(self, &DrugListModel::settleCount, Qt::QueuedConnection);
    Q_EMIT self->restRead();
}

void DrugListModel::settleCount()
{
    // If 500 were announced and 502 read, rows 500 to 501 are inserted; if 498 were read, rows 498
    // to 499 are removed. m_count changes between the begin and end calls, as Qt's models require.
    const int rows = int(m_rows.size());
    if (rows > m_count) {
        beginInsertRows({}, m_count, rows - 1);
        m_count = rows;
        endInsertRows();
    } else if (rows < m_count) {
        beginRemoveRows({}, rows, m_count - 1);
        m_count = rows;
        endRemoveRows();
    }
}

QString DrugListModel::text(int row, int column) const
{
    // A negative row becomes a huge size_t, so it also ends in the empty text below.
    if (size_t(row) >= m_rows.size())
        readRest();
    if (size_t(row) >= m_rows.size())
        return {};  // a drug deleted at another desk while the list was read in two parts
    const DrugRow& r = m_rows[size_t(row)];
    switch (column) {
    case Number:
        return QString::number(r.number);
    case Name:
        return r.name;
    case Approval:
        return r.approval;
    case Maker:
        return r.maker;
    default:
        return {};
    }
}

int DrugListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int DrugListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DrugListModel::data(const QModelIndex& index, int role) const
{
    // rowCount() includes rows not yet read, so painting one of them passes this check and makes
    // text() read the rest.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return text(index.row(), index.column());
}

QVariant DrugListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return QStringLiteral("药品名称");
    case Approval:
        return QStringLiteral("批准文号");
    case Maker:
        return QStringLiteral("生产单位");
    default:
        return QString();
    }
}

}  // namespace his::drugpicker
