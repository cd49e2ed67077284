/*
 * Lists the drugs that match a pinyin prefix, with stock, average unit cost and amount. Stock and
 * cost are not read ready-made: they are replayed month by month from the opening figures through
 * the purchases and issues up to the current month. fillSheet() describes the work in a plan, and
 * runFill() carries it out through the plan's callbacks. The figures come either from
 * GroupedHistory, which reads the listed drugs together, or from GetKCSL_DJ(), which queries each
 * drug and month by itself.
 */
#include "kctj_xs.h"

#include "callmodule.h"
#include "kctj_tjtj.h"
#include "module1.h"
#include "period.h"
#include "printsheet.h"
#include "sheetgrid.h"
#include "statements.h"
#include "stockwalk.h"

#include <memory>

namespace his::stockstats {

namespace {
ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("库存统计");
    s.buttons = {
        {ResultSheet::Button::Print, QStringLiteral("打印(预览)(&P)")},
        {ResultSheet::Button::Close, QStringLiteral("关闭(ES&C)")},
    };
    s.cancelCaption = QStringLiteral("取消");
    return s;
}
}  // namespace

// The condition window is kept by reference and must outlive the sheet.
kctj_xs::kctj_xs(kctj_tjtj& condition, QWidget* parent) : ResultSheet(setup(), parent), m_condition(condition)
{
    setObjectName(QStringLiteral("kctj_xs"));
}

// Both branches set both outputs, so a drug without an opening row starts from 0 and 0 and not
// from what the caller's variables held.
void kctj_xs::GetCSYPSL_YPDJE(qint32 drug, qint32& valueOfYPSL, Money& valueOfYPDJ)
{
    db::Query q = state().database().query(
        QStringLiteral("SELECT YPSL, YPDJ FROM K_KCB_CS WHERE YPZL_NBBH = ?"), {drug});
    if (q.next()) {
        valueOfYPSL = qint32(q.integer(QStringLiteral("YPSL")));
        valueOfYPDJ = q.money(QStringLiteral("YPDJ"));
    } else {
        valueOfYPSL = 0;
        valueOfYPDJ = Money();
    }
}

void kctj_xs::GetBYJHSL_JHJE(qint32 drug, int nf, int yf, qint32& valueOfBYJHSL, Money& valueOfBYJHJE)
{
    db::Query q = state().database().query(
        QStringLiteral("SELECT SUM(JHSL) AS sumOfJHSL, SUM(JHJE) AS sumOfJHJE FROM K_JHJL_YPZLB_CX "
                       "WHERE YPZL_NBBH = ? AND NF = ? AND YF = ?"),
        {drug, nf, yf});
    // A SUM without GROUP BY gives exactly one row, even when no purchase matches, so the result
    // of next() needs no test. The sums in that row are then NULL.
    q.next();
    valueOfBYJHSL = qint32(q.integer(QStringLiteral("sumOfJHSL")));
    valueOfBYJHJE = q.money(QStringLiteral("sumOfJHJE"));
}

// In a month without issues the sum is NULL, which toLongLong() turns into 0.
qint32 kctj_xs::GetBYCKSL(qint32 drug, int nf, int yf)
{
    return qint32(state()
                      .database()
                      .scalar(QStringLiteral("SELECT Sum(YPSL) AS sumOfYPSL FROM M_CF_YPZL_KCTJ "
                                             "WHERE YPZL_NBBH = ? AND NF = ? AND YF = ?"),
                              {drug, nf, yf})
                      .toLongLong());
}

// Collects the opening figures and one MonthMoves for each month of the range, then lets walk()
// replay them. It sends two queries per month, so the time grows with the distance from the
// opening period.
void kctj_xs::GetKCSL_DJ(qint32 drug, qint32& valueOfKCSL, Money& valueOfDJ)
{
    db::Database& db = state().database();
    const MonthRange range =
        MonthRange::of(period::GetCSNF(db), period::GetCSYF(db), period::GetNF(db), period::GetYF(db));
    qint32 opening = 0;
    Money c;
    GetCSYPSL_YPDJE(drug, opening, c);
    qint64 q = opening;
    std::vector<MonthMoves> moves;
    // Months are counted as year * 12 + month - 1, so a range can cross a year's end without
    // special care. May 2003 is 24040: 24040 / 12 gives 2003, and the remainder 4 plus 1 gives
    // month 5. The last month is included.
    for (int k = range.first; k <= range.last; ++k) {
        MonthMoves m;
        m.month = k;
        qint32 P = 0;
        GetBYJHSL_JHJE(drug, k / 12, k % 12 + 1, P, m.amount);
        m.bought = P;
        m.issued = GetBYCKSL(drug, k / 12, k % 12 + 1);
        moves.push_back(m);
    }
    // q and c go in as the opening quantity and unit cost and come back as those at the end of the
    // range.
    walk(q, c, moves, range);
    valueOfKCSL = qint32(q);
    valueOfDJ = c;
}

void kctj_xs::fillSheet()
{
    guarded(this, [&] {
        db::Database& db = state().database();
        // Read once, so the list of drugs and their history are filtered by the same prefix even
        // though they are separate statements.
        const QString typed = m_condition.prefix();
        // The history of the listed drugs, read in one pass per source
        // within the fill's read transaction and walked at once.
        std::unique_ptr<GroupedHistory> history;
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("库存统计.vts");
        plan.startRowCount = 2;
        // The prefix reaches the statement as a value.
        plan.sql = QStringLiteral("SELECT * FROM K_YPZLB_CX WHERE PYM LIKE ? ESCAPE '\\' ORDER BY \"K_YPZLB.NBBH\"");
        plan.params = {db::prefixPattern(typed)};
        plan.keyField = QStringLiteral("K_YPZLB.NBBH");
        // Every drug, whatever the prefix.
        plan.progressMaximum = db.scalar(QStringLiteral("SELECT COUNT(*) FROM K_YPZLB")).toInt() + 1;
        // In row-by-row mode readAlso stays unset and history stays null, which is what writeRow
        // tests to choose its source.
        if (!m_rowByRow) {
            plan.readAlso = [&history, typed](db::Database& db) {
                const MonthRange range =
                    MonthRange::of(period::GetCSNF(db), period::GetCSYF(db), period::GetNF(db), period::GetYF(db));
                // An empty prefix needs no subquery. Otherwise the history is limited by the same
                // pattern as the list, so that each listed drug is covered.
                if (typed.isEmpty())
                    history = std::make_unique<GroupedHistory>(db, range);
                else
                    history = std::make_unique<GroupedHistory>(
                        db, range,
                        QStringLiteral("YPZL_NBBH IN (SELECT NBBH FROM K_YPZLB WHERE PYM LIKE ? ESCAPE '\\')"),
                        db::Params{db::prefixPattern(typed)});
            };
        }
        // Holds history by reference, so runFill() has to be called while history is in scope.
        // GetKCSL_DJ() can be called without capturing this because it is static.
        plan.writeRow = [&history](SheetGrid& s, int row, const db::Query& r) {
            s.setCellText(row, 2, r.text(QStringLiteral("YPMC")));
            s.setCellText(row, 3, r.text(QStringLiteral("PYM")));
            s.setCellText(row, 4, r.text(QStringLiteral("PZWH")));
            s.setCellText(row, 5, r.text(QStringLiteral("K_ZSXSLDWB.MC")));
            s.setCellMoney(row, 6, r.money(QStringLiteral("XSJG")));
            const qint64 drug = r.integer(QStringLiteral("K_YPZLB.NBBH"));
            qint64 kcsl = 0;
            Money dj;
            if (history) {
                history->stockOf(drug, kcsl, dj);
            } else {
                qint32 q = 0;
                GetKCSL_DJ(qint32(drug), q, dj);
                kcsl = q;
            }
            s.setCellNumber(row, 7, double(kcsl));
            s.setCellMoney(row, 8, dj);
            // The sheet itself multiplies stock by unit cost: row 3 gets PRODUCT(G3,H3). G and H
            // are columns 7 and 8 written just above, so moving those columns means changing the
            // letters too.
            s.setCellFormula(row, 9, QStringLiteral("PRODUCT(G%1,H%1)").arg(row));
        };
        TotalsPlan totals = TotalsPlan::coloured(QStringLiteral("种药品"), 2, 9);
        totals.labelColumn = 8;
        totals.label = QStringLiteral("库存金额合计：");
        // Only the amounts are totalled, with the label in the column before them; a sum of unit
        // costs or of quantities of different drugs would say nothing.
        totals.sumColumns = {9};
        plan.totals = totals;
        runFill(db, plan);
    });
}

void kctj_xs::onPrint()
{
    // Back from the preview the sheet is filled afresh.
    afterChild([this] { printSheet(this, *F1Book1); });
}

}  // namespace his::stockstats
