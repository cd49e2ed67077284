#include "srmx.h"

#include "callmodule.h"
#include "choosers.h"
#include "module1.h"
#include "printsheet.h"
#include "progresspanel.h"
#include "rowbyrow.h"
#include "sheetgrid.h"
#include "srtj.h"

#include <QComboBox>
#include <QLabel>

#include <vector>

namespace his::incomestats {

namespace {
ResultSheet::Setup setup(bool doctor)
{
    return ResultSheet::Setup::statistics(doctor ? QStringLiteral("门诊医生收入统计") : QStringLiteral("门诊科室收入统计"));
}
}  // namespace

QString srmx::drugStatement(const QString& condition)
{
    // Summed per drug number; the drug's name and unit are joined once per group.
    return QStringLiteral("SELECT g.YPZL_NBBH AS YPZL_NBBH, d.YPMC AS YPMC, u.MC AS MC, g.SumOfYPSL AS SumOfYPSL, "
                          "g.SumOfYPJE AS SumOfYPJE "
                          "FROM (SELECT YPZL_NBBH, Sum(YPSL) AS SumOfYPSL, Sum(YPJE) AS SumOfYPJE FROM M_CF_YPZLB") +
           condition +
           QStringLiteral(" GROUP BY YPZL_NBBH) AS g "
                          "LEFT JOIN K_YPZLB AS d ON d.NBBH = g.YPZL_NBBH "
                          "LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH "
                          "ORDER BY g.YPZL_NBBH");
}

QString srmx::feeStatement(const QString& condition)
{
    // Summed per fee item number; the item's name is joined once per group.
    return QStringLiteral("SELECT g.MZJFXM_NBBH AS MZJFXM_NBBH, f.JFMC AS JFMC, g.SumOfJE AS SumOfJE "
                          "FROM (SELECT MZJFXM_NBBH, Sum(JE) AS SumOfJE FROM M_CF_JFXMB") +
           condition +
           QStringLiteral(" GROUP BY MZJFXM_NBBH) AS g "
                          "LEFT JOIN M_MZJFXMB AS f ON f.NBBH = g.MZJFXM_NBBH "
                          "ORDER BY g.MZJFXM_NBBH");
}

srmx::srmx(SRTJ& srtj, Chooser& chooser, QWidget* parent)
    : ResultSheet(setup(chooser.kind() == Chooser::Kind::Doctor), parent), m_srtj(srtj), m_chooser(chooser)
{
    setObjectName(chooser.kind() == Chooser::Kind::Doctor ? QStringLiteral("mzyssrtj") : QStringLiteral("mzkssrtj"));
    connect(Picture1, &ProgressPanel::cancelClicked, this, [this] { m_zd = true; });
}

void srmx::shade(int row)
{
    F1Book1->setActiveRow(row);
    F1Book1->FillSelection(1, plainTotalsShade(), QColor(0, 0, 0));
}

void srmx::fillGroups(db::Database& db, const QString& sql, const db::Params& params, bool drugs)
{
    SheetGrid& s = *F1Book1;
    // The groups are read once, to their end, and counted as read: one row
    // per drug or fee item.
    struct Group {
        QString name;
        qint64 quantity = 0;
        QString unit;
        Money amount;
    };
    std::vector<Group> groups;
    {
        db::Query q = db.query(sql, params);
        while (q.next()) {
            if (drugs)
                groups.push_back({q.text(QStringLiteral("YPMC")), q.integer(QStringLiteral("SumOfYPSL")),
                                  q.text(QStringLiteral("MC")), q.money(QStringLiteral("SumOfYPJE"))});
            else
                groups.push_back({q.text(QStringLiteral("JFMC")), 0, QString(), q.money(QStringLiteral("SumOfJE"))});
        }
    }
    writeRowByRow(int(groups.size()), m_zd, Picture1->progressBar(), m_sliceMs, [&](int i) {
        s.setRowCount(s.RowCount() + 1);
        const int r = s.RowCount() - 1;
        s.setActiveRow(r);
        s.setCellText(r, 2, groups[i].name);
        if (drugs) {
            s.setCellNumber(r, 3, double(groups[i].quantity));
            s.setCellText(r, 4, groups[i].unit);
        }
        s.setCellMoney(r, 5, groups[i].amount);
    });
}

void srmx::fillSheet()
{
    db::Database& db = state().database();
    SheetGrid& s = *F1Book1;
    const bool doctor = m_chooser.kind() == Chooser::Kind::Doctor;

    // 1, 2: the template and the title; without the template, as in every
    // list, the fill ends before the read.
    if (!loadSheetTemplate(s, QStringLiteral("收入明细表.vts")))
        return;
    s.setRowCount(3);
    QString title = m_srtj.periodText() + m_chooser.Combo1()->currentText();
    if (doctor)
        title += m_chooser.Combo2()->currentText();
    s.setCellText(1, 2, title + QStringLiteral("收入明细表"));

    // 4: the department or doctor and the visible period boxes.
    // The lines are found through their prescriptions, whose department or
    // doctor and period an index of M_CF covers, so that the grouping reads
    // only the lines of the period.
    db::Params params;
    QString condition;
    if (doctor) {
        condition = QStringLiteral(" WHERE CF_NBBH IN (SELECT NBBH FROM M_CF WHERE YSXX_NBBH = ?");
        params << m_chooser.Combo2()->currentData().toLongLong();
    } else {
        condition = QStringLiteral(" WHERE CF_NBBH IN (SELECT NBBH FROM M_CF WHERE KSXX_NBBH = ?");
        params << m_chooser.Combo1()->currentData().toLongLong();
    }
    condition += m_srtj.periodCondition(params) + QStringLiteral(")");

    // 3: the panel, the buttons; whatever ends the fill gives them back.
    Picture1->label()->setText(QStringLiteral("数据处理中--药品"));
    const RowsUnderway<srmx> underway(*this, m_zd);
    repaint();

    db::ReadTransaction reading(db);
    // 5 to 8: the drug groups and their subtotal.
    fillGroups(db, drugStatement(condition), params, true);
    const int drugRow = s.RowCount();
    shade(drugRow);
    s.setCellText(drugRow, 2, QStringLiteral("药品合计："));
    if (s.RowCount() > 3)
        s.setCellFormula(drugRow, 5, QStringLiteral("SUM(E2:E%1)").arg(drugRow - 1));
    else
        s.setCellNumber(drugRow, 5, 0);

    // 9 to 12: the fee groups (none after 取消) and their subtotal.
    Picture1->label()->setText(QStringLiteral("数据处理中--非处方交费项目"));
    repaint();
    s.setRowCount(s.RowCount() + 1);
    if (!m_zd)
        fillGroups(db, feeStatement(condition), params, false);
    const int feeRow = s.RowCount();
    shade(feeRow);
    s.setCellText(feeRow, 2, QStringLiteral("非处方交费项目合计："));
    if (feeRow > drugRow + 1)
        s.setCellFormula(feeRow, 5, QStringLiteral("SUM(E%1:E%2)").arg(drugRow + 1).arg(feeRow - 1));
    else
        s.setCellNumber(feeRow, 5, 0);

    // 13: the grand total; every group amount lies twice in the column above
    // it, once in its row and once inside its subtotal.
    s.setRowCount(s.RowCount() + 1);
    const int totalRow = s.RowCount();
    shade(totalRow);
    s.setCellText(totalRow, 2, QStringLiteral("总合计："));
    s.setCellFormula(totalRow, 5, QStringLiteral("SUM(E2:E%1)/2").arg(totalRow - 1));
    s.Refresh();
}

void srmx::onPrint()
{
    // Back from the preview the sheet is filled afresh.
    afterChild([this] { printSheet(this, *F1Book1); });
}

}  // namespace his::incomestats
