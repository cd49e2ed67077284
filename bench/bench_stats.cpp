// The stock statistics (库存统计, every drug) as the clerk waits for them:
// opened fresh through the condition window and timed from the click on
// 确定 to the drugs' rows painted, beside a bare side in the same run: the
// drugs and the grouped history (opening rows, receipt lines and issued
// lines summed per drug and month by the engine), read with statements
// written for the engine and not taken from the window, each drug's months
// walked, and a bare paint of the same cells (see listfigures.h). Goal: within
// 2 times the bare side at every size, the ratio not growing with the
// history. (Drug sales and income: bench_sales.) Run on a Release build:
//
//   bench_stats --data=FILE|SERVER [--runs=N (5)] [--plans] [benchmark flags]
//
// A data file is copied into a program folder of its own first; a server
// database is used in place (nothing is written). --plans prints the
// engine's plan of each bare statement. The rows and every drug's number,
// stock quantity and unit cost are held against the bare side's; a run in
// which they differ, or a window showed a message, prints why instead of
// the figures and fails.

#include "barepq.h"
#include "driver.h"
#include "listfigures.h"
#include "modules.h"
#include "period.h"
#include "sheetgrid.h"
#include "stockwalk.h"

#include <algorithm>
#include <unordered_map>

using namespace his;
using namespace his::bench;

namespace {

db::Database& database() { return *lists().db; }

stockstats::MonthRange currentRange()
{
    db::Database& db = database();
    return stockstats::MonthRange::of(period::GetCSNF(db), period::GetCSYF(db), period::GetNF(db),
                                      period::GetYF(db));
}

// The drugs with a pinyin code in number order, their opening rows, and the
// receipt and issued lines of the range's years summed per month and drug,
// in the order the engine groups them best (the lines by their period).
QList<BareRead> stockReads()
{
    const stockstats::MonthRange range = currentRange();
    const db::Params years{range.first / 12, range.last / 12};
    return {
        {QStringLiteral("SELECT d.NBBH, d.YPMC, d.PYM, d.PZWH, u.MC, d.XSJG FROM K_YPZLB AS d LEFT JOIN K_ZSXSLDWB "
                        "AS u ON u.NBBH = d.ZSXSLDW_NBBH WHERE d.PYM IS NOT NULL ORDER BY d.NBBH"),
         {}},
        {QStringLiteral("SELECT YPZL_NBBH, YPSL, YPDJ FROM K_KCB_CS"), {}},
        {QStringLiteral("SELECT l.YPZL_NBBH, h.NF, h.YF, SUM(l.JHSL), SUM(l.JHJE) FROM K_JHJLB AS h JOIN "
                        "K_JHJL_YPZLB AS l ON l.JHJL_NBBH = h.NBBH WHERE h.NF BETWEEN ? AND ? AND h.YF BETWEEN 1 "
                        "AND 12 GROUP BY h.NF, h.YF, l.YPZL_NBBH"),
         years},
        {QStringLiteral("SELECT l.YPZL_NBBH, c.NF, c.YF, SUM(l.YPSL) FROM M_CF AS c JOIN M_CF_YPZLB AS l ON "
                        "l.CF_NBBH = c.NBBH WHERE c.NF BETWEEN ? AND ? AND c.YF BETWEEN 1 AND 12 GROUP BY c.NF, "
                        "c.YF, l.YPZL_NBBH"),
         years},
    };
}

// The whole numbers of every row of `r`, row after row.
std::vector<qint64> integers(const BareRead& r)
{
    std::vector<qint64> out;
    if (lists().pq) {
        lists().pq->readIntegers(r.sql, r.params, out);
        return out;
    }
    db::Query q = database().query(r.sql, r.params);
    const int width = q.columnCount();
    while (q.next())
        for (int c = 0; c < width; ++c)
            out.push_back(q.integer(c));
    return out;
}

// The drugs' columns as text, row by row.
std::vector<std::vector<QString>> texts(const BareRead& r)
{
    std::vector<std::vector<QString>> rows;
    if (lists().pq) {
        int width = 0;
        lists().pq->readText(r.sql, r.params, rows, width);
        return rows;
    }
    db::Query q = database().query(r.sql, r.params);
    while (q.next()) {
        std::vector<QString> row;
        for (int c = 0; c < q.columnCount(); ++c)
            row.push_back(q.text(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

struct History {
    std::unordered_map<qint64, std::pair<qint64, Money>> opening;
    std::unordered_map<qint64, std::vector<stockstats::MonthMoves>> moves;
};

// The grouped lines of `values` (drug, year, month, quantity[, amount]) as
// each drug's months.
void addMoves(History& h, const std::vector<qint64>& values, bool bought)
{
    const size_t width = bought ? 5 : 4;
    for (size_t i = 0; i + width <= values.size(); i += width) {
        stockstats::MonthMoves m;
        m.month = stockstats::monthIndex(int(values[i + 1]), int(values[i + 2]));
        if (bought) {
            m.bought = values[i + 3];
            m.amount = Money::fromRaw(values[i + 4]);
        } else {
            m.issued = values[i + 3];
        }
        h.moves[values[i]].push_back(m);
    }
}

// The bare side: the reads, each drug's walk, and the cells the window
// shows (number, name, pinyin, approval, unit, price, quantity, unit cost,
// stock value).
void makeStock(const QList<BareRead>& reads, BareRows& out)
{
    std::unique_ptr<db::ReadTransaction> reading;
    if (!lists().pq)
        reading = std::make_unique<db::ReadTransaction>(database());
    const auto drugs = texts(reads[0]);
    History h;
    const std::vector<qint64> opening = integers(reads[1]);
    for (size_t i = 0; i + 3 <= opening.size(); i += 3)
        h.opening[opening[i]] = {opening[i + 1], Money::fromRaw(opening[i + 2])};
    addMoves(h, integers(reads[2]), true);
    addMoves(h, integers(reads[3]), false);
    reading.reset();
    const stockstats::MonthRange range = currentRange();
    out.columns = 9;
    out.rows = qint64(drugs.size());
    out.cells.clear();
    out.cells.reserve(drugs.size() * 9);
    for (const auto& d : drugs) {
        const qint64 drug = d[0].toLongLong();
        auto [q, c] = h.opening.count(drug) ? h.opening[drug] : std::pair<qint64, Money>{0, Money()};
        auto& moves = h.moves[drug];
        std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.month < b.month; });
        stockstats::walk(q, c, moves, range);
        for (int i = 0; i < 5; ++i)
            out.cells.push_back(d[size_t(i)]);
        out.cells.push_back(Money::fromRaw(d[5].toLongLong()).toString());
        out.cells.push_back(QString::number(q));
        out.cells.push_back(c.toString(4));
        out.cells.push_back((c * q).toString());
    }
}

// Each drug row's number, quantity and unit cost against the bare side's.
QStringList stockDifferences(const SheetGrid& g, const BareRows& rows)
{
    QStringList out;
    for (qint64 r = 0; r < rows.rows && out.size() < 5; ++r) {
        const int row = int(r) + 2;
        const QString shown = QStringLiteral("%1 %2 %3")
                                  .arg(qint64(g.CellNumber(row, 1)))
                                  .arg(qint64(g.CellNumber(row, 7)))
                                  .arg(g.CellMoney(row, 8).toString(4));
        const QString bare = rows.at(r, 0) + QLatin1Char(' ') + rows.at(r, 6) + QLatin1Char(' ') + rows.at(r, 7);
        if (shown != bare)
            out << QStringLiteral("row %1 shows drug, stock and unit cost %2, the bare side %3").arg(row).arg(shown, bare);
    }
    return out;
}

ListCase stockCase()
{
    ListCase c;
    c.name = "stock statistics, every drug";
    c.bare = stockReads();
    c.frameRows = 2;  // the heading row and the totals
    c.make = [reads = c.bare](BareRows& rows) { makeStock(reads, rows); };
    c.differences = stockDifferences;
    c.open = [](const std::function<void(QDialog*)>& list) {
        auto m = createModule<modules::IStockStats>(1);
        openAndConfirm([&] { m->showKCTJ(); }, "CommandButton1", list);  // 确定(S), every drug
    };
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    return runListBench("bench_stats", argc, argv, [] { return std::vector<ListCase>{stockCase()}; });
}
