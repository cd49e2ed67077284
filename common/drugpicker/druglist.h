#pragma once

#include "db.h"

#include <QAbstractTableModel>

#include <vector>

namespace his::drugpicker {

// How the typed pinyin code finds a drug's `PYM`: anywhere in it, or at its
// start. The code is taken literally (%, _ and \ stand for themselves).
enum class CodeMatch { Contains, BeginsWith };

// One drug of the list: its number and the three texts shown.
struct DrugRow {
    qint64 number = 0;
    QString name;      // YPMC
    QString approval;  // PZWH
    QString maker;     // SCDW
};

// The drugs of K_YPZLB whose pinyin code matches `code` (every drug when it
// is empty), in the order of their numbers.
std::vector<DrugRow> findDrugs(db::Database& db, const QString& code, CodeMatch match);

// The drug list as a view shows it: the number (the hidden first column),
// then "药品名称", "批准文号", "生产单位". Holds the rows it was given and
// nothing else; each fill is one reset.
class DrugListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number = 0, Name, Approval, Maker, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<DrugRow> rows);
    const std::vector<DrugRow>& rows() const { return m_rows; }
    // The text of `column` of `row` (the number as text in the first).
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<DrugRow> m_rows;
};

}  // namespace his::drugpicker
