#pragma once

// The condition of a result list: built by a query window from its rows,
// asked anew at every fill. Every typed value is a bound value; the only
// identifiers in the text are columns that the query window checked against
// its saved query and quoted.

#include "db.h"
#include "statements.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace his::search {

// What a field of a query-field table is, and so what its row shows and yields.
enum class FieldKind {
    None,      // "空": yields no condition
    Text,      // "等于" or "好像" (begins with) the typed text
    Number,    // compared with the typed number
    Money,     // a money column (1/10000 yuan) compared with the typed yuan
    Date,      // compared with the picked day
    PickList,  // equals the number carried by the chosen entry
};

struct SearchCondition {
    QString where;       // "WHERE ..." or empty: every row
    db::Params params;   // the bound values, in the order of their '?'
    bool isEmpty() const { return where.isEmpty(); }
};

// One row of a query window as it stands.
struct RowValue {
    FieldKind kind = FieldKind::None;
    QString column;       // the quoted column
    QString comparison;   // "=", ">", "<", ">=", "<=" or "like"
    QVariant value;       // typed text, picked number (null: no entry), picked QDate
    QString join;         // "and" or "or", in front of the row (unused for the first)
};

// The comparison of an operator caption (getcombo3sqlM): "等于" =, "大于" >,
// "小于" <, "大于等于" >=, "小于等于" <=, "好像" like; any other text: empty.
QString comparisonOf(const QString& caption);

// False when `typed` is a number that a field of `kind` cannot compare: an
// amount of money beyond the 64-bit count of 1/10000 yuan. The query window
// refuses such a row before it builds the condition.
bool inRange(FieldKind kind, const QString& typed);

// The condition of one row without its join word, appended to `params`;
// empty when the row yields none (kind none, empty text, a number field whose
// text is no number, a text field with another operator, a pick list without
// entry). A money amount is compared exactly, never rounded first; one out of
// range (see inRange) throws std::out_of_range.
QString rowCondition(const RowValue& row, db::Params& params);

// The rows in order: the first row that yields a condition opens it; each
// later one is joined by its own join word; no parentheses ("and" binds
// before "or"). `restriction` (without WHERE; its values in
// `restrictionParams`) is added to every condition: "(rows) and restriction".
SearchCondition buildCondition(const QList<RowValue>& rows, const QString& restriction = {},
                               const db::Params& restrictionParams = {});

// Module1.GetRecordCount: the rows of `source` (a table or saved query, the
// program's own name) under `condition`, counted by the database.
qint32 GetRecordCount(db::Database& db, const QString& source, const SearchCondition& condition = {});

}  // namespace his::search
