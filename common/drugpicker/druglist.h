#pragma once

#include "db.h"

#include <QAbstractTableModel>

#include <functional>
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

// The first `count` drugs in the order of their numbers, and how many drugs
// there are, in one read; with `also` (a read of one value, the values of
// its marks in `alsoParams`) that value too, read in the same statement:
// null when there is no drug to read it with.
struct FirstDrugs {
    std::vector<DrugRow> rows;
    int total = 0;
    QVariant also;
};
FirstDrugs firstDrugs(db::Database& db, int count, const QString& also = {}, const db::Params& alsoParams = {});
// The drugs numbered above `number`, in the order of their numbers (room
// made for `expected` of them).
std::vector<DrugRow> drugsAfter(db::Database& db, qint64 number, size_t expected = 0);

// The drug list as a view shows it: the number (the hidden first column),
// then "药品名称", "批准文号", "生产单位". Holds the rows it was given and
// nothing else; each fill is one reset. A fill may give the first rows of a
// longer list and the way to read the rest: the list counts every drug from
// the start, and the rest is read the first time anything asks for a row
// beyond the first ones (or readRest() is called).
class DrugListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number = 0, Name, Approval, Maker, ColumnCount };
    // Reads the drugs after the one numbered as given, about as many as
    // the second number says.
    using RestReader = std::function<std::vector<DrugRow>(qint64 after, size_t expected)>;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<DrugRow> rows);
    // The first rows of a list of `total` drugs; `rest` reads the others.
    void setFirstRows(std::vector<DrugRow> first, int total, RestReader rest);
    // Every row, the rest read first when it is not yet.
    const std::vector<DrugRow>& rows() const;
    // The rows read so far.
    const std::vector<DrugRow>& firstRows() const { return m_rows; }
    // The rest read now, when it is not yet; restRead() follows.
    void readRest() const;
    bool restPending() const { return bool(m_rest); }
    // The text of `column` of `row` (the number as text in the first).
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The rest of a list given in part has been read.
    void restRead();

private:
    // The list as long as its rows, once the rest read finds another count
    // than the first read (another desk added or deleted a drug between).
    void settleCount();

    mutable std::vector<DrugRow> m_rows;
    mutable RestReader m_rest;
    int m_count = 0;  // the rows the view is told of
};

}  // namespace his::drugpicker
