#include "stockwalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace his::stockstats {

Money fourDecimalsHalfEven(double x)
{
    if (!std::isfinite(x))
        throw std::overflow_error("unit cost beyond the range of money");
    if (x == 0)
        return Money();
    // |x| = mantissa × 2^exponent exactly, with a 53-bit whole mantissa; then
    // |x| × 10000 = mantissa × 10000 × 2^exponent, which fits 128 bits before
    // the shift, so the quotient and its remainder are exact.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    using u128 = unsigned __int128;
    const u128 scaled = u128(mantissa) * u128(Money::Scale);
    const u128 limit = u128(std::numeric_limits<std::int64_t>::max());
    u128 raw = 0;
    if (exponent >= 0) {
        if (exponent > 63 || (scaled << exponent) >> exponent != scaled || (scaled << exponent) > limit)
            throw std::overflow_error("unit cost beyond the range of money");
        raw = scaled << exponent;
    } else {
        const int shift = -exponent;
        if (shift < 127) {
            raw = scaled >> shift;
            const u128 rest = scaled - (raw << shift);
            const u128 half = u128(1) << (shift - 1);
            if (rest > half || (rest == half && (raw & 1) != 0))
                ++raw;
        }
        // else: below 2^-60, far under half a ten-thousandth: 0.
        if (raw > limit)
            throw std::overflow_error("unit cost beyond the range of money");
    }
    const auto value = static_cast<std::int64_t>(raw);
    return Money::fromRaw(x < 0 ? -value : value);
}

Money averageCost(qint64 q, Money c, qint64 P, Money A)
{
    const qint64 divisor = q + P;
    if (divisor == 0)
        return Money();
    const Money numerator = A + c * q;
    const double quotient = (double(numerator.raw()) / double(Money::Scale)) / double(divisor);
    return fourDecimalsHalfEven(quotient);
}

MonthRange MonthRange::of(int openingYear, int openingMonth, int year, int month)
{
    MonthRange r;
    r.last = monthIndex(year, month);
    r.first = (openingYear > 0 && openingMonth >= 1 && openingMonth <= 12) ? monthIndex(openingYear, openingMonth)
                                                                          : r.last;
    return r;
}

void walk(qint64& q, Money& c, const std::vector<MonthMoves>& moves, MonthRange range)
{
    std::size_t i = 0;
    while (i < moves.size() && moves[i].month < range.first)
        ++i;
    for (int k = range.first; k <= range.last; ++k) {
        qint64 bought = 0, issued = 0;
        Money amount;
        for (; i < moves.size() && moves[i].month == k; ++i) {
            bought += moves[i].bought;
            amount += moves[i].amount;
            issued += moves[i].issued;
        }
        c = averageCost(q, c, bought, amount);
        q = q + bought - issued;
    }
}

namespace {

// " AND " & the condition on the drug number, its column taken from `table`.
QString narrowed(const QString& drugCondition, const QString& table = {})
{
    return drugCondition.isEmpty() ? QString() : QStringLiteral(" AND ") + table + drugCondition;
}

db::Params yearsThen(const MonthRange& range, const db::Params& drugParams)
{
    // The years of the range; the months outside it are passed over by the walk.
    db::Params p{range.first / 12, range.last / 12};
    p += drugParams;
    return p;
}

// The lines of `fromWhere`: `select` (drug, year, month) and `quantities`,
// on a server summed per month and drug by `periodThenDrug`.
QString linesOf(db::Database::Engine engine, const QString& select, const QString& quantities,
                const QString& fromWhere, const QString& periodThenDrug)
{
    const QString lines = QStringLiteral("SELECT ") + select + QStringLiteral(", ") + quantities + fromWhere;
    return engine == db::Database::Engine::Server ? lines + QStringLiteral(" GROUP BY ") + periodThenDrug : lines;
}

// Each drug's opening stock and months, as the reads give them.
struct DrugHistory {
    qint64 q = 0;
    Money c;
    std::vector<MonthMoves> moves;
};
using Histories = std::unordered_map<qint64, DrugHistory>;

// Adds the lines of `rows` (drug, NF, YF, quantity[, amount]) to the months
// of their drugs, a line of the month a drug's last entry has to that entry.
void addLines(db::Query rows, Histories& drugs, bool bought)
{
    while (rows.next()) {
        const int month = monthIndex(int(rows.integer(1)), int(rows.integer(2)));
        std::vector<MonthMoves>& moves = drugs[rows.integer(0)].moves;
        if (moves.empty() || moves.back().month != month) {
            moves.emplace_back();
            moves.back().month = month;
        }
        MonthMoves& m = moves.back();
        if (bought) {
            m.bought += rows.integer(3);
            m.amount += rows.money(4);
        } else {
            m.issued += rows.integer(3);
        }
    }
}

}  // namespace

std::array<GroupedHistory::Statement, 3> GroupedHistory::statements(db::Database::Engine engine, MonthRange range,
                                                                   const QString& drugCondition,
                                                                   const db::Params& drugParams)
{
    return {{
        {QStringLiteral("SELECT YPZL_NBBH, YPSL, YPDJ FROM K_KCB_CS") +
             (drugCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + drugCondition),
         drugParams},
        // The receipt lines with their header's period (as K_JHJL_YPZLB_CX
        // gives them, without its joins of the drug's name and unit).
        {linesOf(engine, QStringLiteral("l.YPZL_NBBH, h.NF, h.YF"),
                 engine == db::Database::Engine::Server ? QStringLiteral("SUM(l.JHSL), SUM(l.JHJE)")
                                                        : QStringLiteral("l.JHSL, l.JHJE"),
                 QStringLiteral(" FROM K_JHJL_YPZLB AS l JOIN K_JHJLB AS h ON h.NBBH = l.JHJL_NBBH WHERE h.NF "
                                "BETWEEN ? AND ? AND h.YF BETWEEN 1 AND 12") +
                     narrowed(drugCondition, QStringLiteral("l.")),
                 QStringLiteral("h.NF, h.YF, l.YPZL_NBBH")),
         yearsThen(range, drugParams)},
        {linesOf(engine, QStringLiteral("YPZL_NBBH, NF, YF"),
                 engine == db::Database::Engine::Server ? QStringLiteral("SUM(YPSL)") : QStringLiteral("YPSL"),
                 QStringLiteral(" FROM M_CF_YPZL_KCTJ WHERE NF BETWEEN ? AND ? AND YF BETWEEN 1 AND 12") +
                     narrowed(drugCondition),
                 QStringLiteral("NF, YF, YPZL_NBBH")),
         yearsThen(range, drugParams)},
    }};
}

GroupedHistory::GroupedHistory(db::Database& db, MonthRange range, const QString& drugCondition,
                               const db::Params& drugParams)
{
    const auto reads = statements(db.engine(), range, drugCondition, drugParams);
    Histories drugs;
    for (db::Query opening = db.query(reads[0].sql, reads[0].params); opening.next();) {
        DrugHistory& d = drugs[opening.integer(0)];
        d.q = opening.integer(1);
        d.c = opening.money(2);
    }
    addLines(db.query(reads[1].sql, reads[1].params), drugs, true);
    addLines(db.query(reads[2].sql, reads[2].params), drugs, false);
    m_stocks.reserve(drugs.size());
    for (auto& [drug, d] : drugs) {
        // walk() adds up the entries of a month wherever they came from.
        std::stable_sort(d.moves.begin(), d.moves.end(),
                         [](const MonthMoves& a, const MonthMoves& b) { return a.month < b.month; });
        walk(d.q, d.c, d.moves, range);
        m_stocks.push_back({drug, d.q, d.c});
    }
    std::sort(m_stocks.begin(), m_stocks.end(), [](const Stock& a, const Stock& b) { return a.drug < b.drug; });
}

void GroupedHistory::stockOf(qint64 drug, qint64& q, Money& c) const
{
    const auto it = std::lower_bound(m_stocks.begin(), m_stocks.end(), drug,
                                     [](const Stock& s, qint64 d) { return s.drug < d; });
    if (it != m_stocks.end() && it->drug == drug) {
        q = it->q;
        c = it->c;
        return;
    }
    // No history: the walk from nothing gives nothing.
    q = 0;
    c = Money();
}

}  // namespace his::stockstats
