#include "druglist.h"

#include "statements.h"

namespace his::drugpicker {

std::vector<DrugRow> findDrugs(db::Database& db, const QString& code, CodeMatch match)
{
    const QString columns = QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB ");
    db::Query q = code.isEmpty()
        ? db.query(columns + QStringLiteral("ORDER BY NBBH"))
        : db.query(columns + QStringLiteral("WHERE PYM LIKE ? ESCAPE '\\' ORDER BY NBBH"),
                   {match == CodeMatch::Contains ? QStringLiteral("%") + db::likeEscaped(code) + QStringLiteral("%")
                                                 : db::prefixPattern(code)});
    std::vector<DrugRow> rows;
    while (q.next()) {
        DrugRow& r = rows.emplace_back();
        r.number = q.value(0).toLongLong();
        r.name = q.value(1).toString();
        r.approval = q.value(2).toString();
        r.maker = q.value(3).toString();
    }
    return rows;
}

void DrugListModel::setRows(std::vector<DrugRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString DrugListModel::text(int row, int column) const
{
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
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DrugListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DrugListModel::data(const QModelIndex& index, int role) const
{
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
