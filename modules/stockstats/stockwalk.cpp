#include "stockwalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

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

// The lines of `selectFromWhere` grouped by `periodThenDrug` and then given
// in the order of drug, year and month with `sums`. The lines come from the
// engine in the order of their period (by the prescription's or receipt's
// period index), so grouping by the period first keeps each sort short, and
// only the far fewer groups are ordered by drug.
QString periodFirst(const QString& selectFromWhere, const QString& periodThenDrug, const QString& sums)
{
    return QStringLiteral("SELECT YPZL_NBBH, NF, YF, ") + sums + QStringLiteral(" FROM (SELECT ") + selectFromWhere +
           QStringLiteral(" GROUP BY ") + periodThenDrug +
           QStringLiteral(") AS g ORDER BY YPZL_NBBH, NF, YF");
}

}  // namespace

std::array<GroupedHistory::Statement, 3> GroupedHistory::statements(MonthRange range, const QString& drugCondition,
                                                                   const db::Params& drugParams)
{
    return {{
        {QStringLiteral("SELECT YPZL_NBBH, YPSL, YPDJ FROM K_KCB_CS") +
             (drugCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + drugCondition) +
             QStringLiteral(" ORDER BY YPZL_NBBH"),
         drugParams},
        // The receipt lines with their header's period (as K_JHJL_YPZLB_CX
        // gives them, without its joins of the drug's name and unit).
        {periodFirst(QStringLiteral("l.YPZL_NBBH AS YPZL_NBBH, h.NF AS NF, h.YF AS YF, SUM(l.JHSL) AS sumOfJHSL, "
                                    "SUM(l.JHJE) AS sumOfJHJE FROM K_JHJL_YPZLB AS l JOIN K_JHJLB AS h "
                                    "ON h.NBBH = l.JHJL_NBBH WHERE h.NF BETWEEN ? AND ? AND h.YF BETWEEN 1 AND 12") +
                         narrowed(drugCondition, QStringLiteral("l.")),
                     QStringLiteral("h.NF, h.YF, l.YPZL_NBBH"), QStringLiteral("sumOfJHSL, sumOfJHJE")),
         yearsThen(range, drugParams)},
        {periodFirst(QStringLiteral("YPZL_NBBH, NF, YF, SUM(YPSL) AS sumOfYPSL FROM M_CF_YPZL_KCTJ "
                                    "WHERE NF BETWEEN ? AND ? AND YF BETWEEN 1 AND 12") +
                         narrowed(drugCondition),
                     QStringLiteral("NF, YF, YPZL_NBBH"), QStringLiteral("sumOfYPSL")),
         yearsThen(range, drugParams)},
    }};
}

GroupedHistory::GroupedHistory(db::Database& db, MonthRange range, const QString& drugCondition,
                               const db::Params& drugParams)
    : GroupedHistory(db, range, statements(range, drugCondition, drugParams))
{
}

GroupedHistory::GroupedHistory(db::Database& db, MonthRange range, const std::array<Statement, 3>& reads)
{
    // The three reads side by side, each to its end here.
    Source opening{db.query(reads[0].sql, reads[0].params)};
    Source bought{db.query(reads[1].sql, reads[1].params)};
    Source issued{db.query(reads[2].sql, reads[2].params)};
    for (Source* s : {&opening, &bought, &issued})
        s->atRow = s->rows.next();
    // Drug by drug in ascending order, each the lowest one a source stands at.
    for (;;) {
        qint64 drug = std::numeric_limits<qint64>::max();
        for (const Source* s : {&opening, &bought, &issued})
            if (s->atRow)
                drug = std::min(drug, s->drug());
        if (drug == std::numeric_limits<qint64>::max())
            break;
        m_stocks.push_back(walkDrug(drug, range, opening, bought, issued));
    }
}

bool GroupedHistory::Source::seek(qint64 drug)
{
    while (atRow && this->drug() < drug)
        atRow = rows.next();
    return atRow && this->drug() == drug;
}

GroupedHistory::Stock GroupedHistory::walkDrug(qint64 drug, MonthRange range, Source& opening, Source& bought,
                                               Source& issued)
{
    Stock s{drug, 0, Money()};
    // The columns as statements() gives them.
    if (opening.seek(drug)) {
        s.q = opening.rows.integer(1);
        s.c = opening.rows.money(2);
        opening.atRow = opening.rows.next();
    }
    m_moves.clear();
    for (; bought.seek(drug); bought.atRow = bought.rows.next()) {
        MonthMoves m;
        m.month = monthIndex(int(bought.rows.integer(1)), int(bought.rows.integer(2)));
        m.bought = bought.rows.integer(3);
        m.amount = bought.rows.money(4);
        m_moves.push_back(m);
    }
    for (; issued.seek(drug); issued.atRow = issued.rows.next()) {
        MonthMoves m;
        m.month = monthIndex(int(issued.rows.integer(1)), int(issued.rows.integer(2)));
        m.issued = issued.rows.integer(3);
        m_moves.push_back(m);
    }
    // Both reads come in month order; walk() adds up the entries of a month.
    std::stable_sort(m_moves.begin(), m_moves.end(),
                     [](const MonthMoves& a, const MonthMoves& b) { return a.month < b.month; });
    walk(s.q, s.c, m_moves, range);
    return s;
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
