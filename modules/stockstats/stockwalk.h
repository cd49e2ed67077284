#pragma once

#include "db.h"
#include "money.h"

#include <array>
#include <vector>

// The month-by-month walk of one drug's stock and moving average unit cost,
// and the grouped reads that feed it for every drug in one pass per source.
namespace his::stockstats {

// A month as year × 12 + month - 1, so that the next month is one more.
constexpr int monthIndex(int year, int month) { return year * 12 + (month - 1); }

// The money nearest to x at four decimals, a half to the even neighbour; the
// exact binary value of x decides, so 0.03125 gives 0.0312 and the double
// nearest to 4.44725 (a little above it) gives 4.4473. Throws
// std::overflow_error when x lies beyond the range of money.
Money fourDecimalsHalfEven(double x);

// The moving average after a month's purchases: (A + q × c) / (q + P), the
// numerator exact, the quotient taken in double precision and rounded by
// fourDecimalsHalfEven; 0 when q + P is 0.
Money averageCost(qint64 q, Money c, qint64 P, Money A);

// The months a walk counts, both included: from the opening month to the
// current one. An opening period not yet set (year 0) counts the current month
// alone; an opening period after the current one counts no month.
struct MonthRange {
    int first = 0;
    int last = -1;
    static MonthRange of(int openingYear, int openingMonth, int year, int month);
};

// One month of one drug: purchased quantity and amount, issued quantity.
struct MonthMoves {
    int month = 0;
    qint64 bought = 0;
    Money amount;
    qint64 issued = 0;
};

// Walks the months of `range` from the opening quantity q and unit cost c:
// each month c := averageCost(q, c, P, A), then q := q + P - issues. `moves`
// is in month order; months outside the range are passed over.
void walk(qint64& q, Money& c, const std::vector<MonthMoves>& moves, MonthRange range);

// The history of every drug: three reads (opening rows, receipt lines,
// issued lines) in one pass each, their lines added up per drug and month as
// they come, then each drug's months walked, so that only each drug's stock
// is kept and no read stays open afterwards. A server sums the lines per
// month and drug itself; a data file gives its lines one by one in the order
// of their period, which costs far less than its engine's sort of every line
// to group them. `drugCondition` narrows all three to the drugs of the list:
// a condition that begins with the drug number column, "YPZL_NBBH IN (...)",
// with its values; empty: every drug.
class GroupedHistory {
public:
    GroupedHistory(db::Database& db, MonthRange range, const QString& drugCondition = {},
                   const db::Params& drugParams = {});

    // The three reads on `engine`: opening rows, receipt lines, issued lines,
    // in no particular order. The first columns are the drug number, then
    // (the lines) NF and YF, then the quantity and (receipts) the amount, of
    // a line or summed over a month's lines.
    struct Statement {
        QString sql;
        db::Params params;
    };
    static std::array<Statement, 3> statements(db::Database::Engine engine, MonthRange range,
                                               const QString& drugCondition = {}, const db::Params& drugParams = {});

    // The quantity and unit cost of `drug` at the end of the range; a drug
    // without history has none (0 and 0).
    void stockOf(qint64 drug, qint64& q, Money& c) const;

private:
    struct Stock {
        qint64 drug;
        qint64 q;
        Money c;
    };
    std::vector<Stock> m_stocks;  // by drug
};

}  // namespace his::stockstats
