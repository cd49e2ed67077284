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

// The grouped history of every drug: three reads (opening rows, receipt
// lines per drug and month, issued lines per drug and month), each grouped
// by the engine (by period first, then ordered by drug), read side by side
// to their end at once and walked drug by drug as they go, so that only each
// drug's stock is kept and no read stays open afterwards. `drugCondition` narrows all three to the drugs of
// the list: a condition that begins with the drug number column,
// "YPZL_NBBH IN (...)", with its values; empty: every drug.
class GroupedHistory {
public:
    GroupedHistory(db::Database& db, MonthRange range, const QString& drugCondition = {},
                   const db::Params& drugParams = {});

    // The three grouped reads: opening rows, receipt lines, issued lines.
    // Each gives its rows in the order of drug, year and month; the first
    // columns are the drug number, then (the lines) NF and YF, then the sums.
    struct Statement {
        QString sql;
        db::Params params;
    };
    static std::array<Statement, 3> statements(MonthRange range, const QString& drugCondition = {},
                                               const db::Params& drugParams = {});

    // The quantity and unit cost of `drug` at the end of the range; a drug
    // without history has none (0 and 0).
    void stockOf(qint64 drug, qint64& q, Money& c) const;

private:
    GroupedHistory(db::Database& db, MonthRange range, const std::array<Statement, 3>& reads);

    // One grouped read, whose first column is the drug number.
    struct Source {
        db::Query rows;
        bool atRow = false;
        qint64 drug() const { return rows.integer(0); }
        // Moves on to `drug`: true when the current row belongs to it.
        bool seek(qint64 drug);
    };
    struct Stock {
        qint64 drug;
        qint64 q;
        Money c;
    };
    // Walks the drug whose rows the sources stand at.
    Stock walkDrug(qint64 drug, MonthRange range, Source& opening, Source& bought, Source& issued);

    std::vector<Stock> m_stocks;  // by drug
    std::vector<MonthMoves> m_moves;
};

}  // namespace his::stockstats
