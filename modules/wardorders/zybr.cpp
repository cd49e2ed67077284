/*
 * Lists the admitted, unsettled inpatients in a grid and starts a new prescription for the one
 * chosen. The caller runs load() first and shows the window only if it returns true. The button
 * and a double click on a cell both end in choose(), which reads the patient's number back from
 * the first column.
 */
#include "zybr.h"

#include "callmodule.h"
#include "pictures.h"
#include "refusal.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace his::wardorders {

zybr::zybr(WardState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("zybr"));
    setWindowTitle(QStringLiteral("住院病人"));
    if (!owner)
        setWindowFlag(Qt::Tool);
    // Comes before the background and the centring below, since both read the window's size.
    setFixedSize(ui::twipsSize(5400, 6300));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_grid = new SheetGrid(this);
    m_grid->setObjectName(QStringLiteral("F1Book1"));
    m_grid->setGeometry(ui::twipsRect(120, 420, 5160, 5060));
    auto* ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    ok->setGeometry(ui::twipsRect(1200, 5640, 1300, 435));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2900, 5640, 1300, 435));
    connect(ok, &QPushButton::clicked, this, [this] { choose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &SheetGrid::CellDoubleClicked, this, [this] { choose(); });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool zybr::load()
{
    if (!requireRight(nullptr, m_state.module(), Right::WardPrescribe))
        return false;
    return guarded(nullptr, [&] {
        SheetFill fill(*m_grid);
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("住院病人简单列表.vts");
        plan.sql = QStringLiteral("SELECT NBBH, BYXM, SZBF FROM M_BYB WHERE SFZY = 1 AND SFJZ = 0 ORDER BY NBBH");
        // Writes from column 2 on; column 1 holds the row's key, which choose() reads.
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& r) {
            s.setCellText(row, 2, r.text(QStringLiteral("BYXM")));
            s.setCellText(row, 3, r.text(QStringLiteral("SZBF")));
        };
        plan.totals = TotalsPlan::plain(QStringLiteral("个住院病人"));
        fill.run(m_state.db(), plan);
    });
}

void zybr::choose()
{
    const int row = m_grid->ActiveRow();
    // Leaves out the heading and the closing totals row: with a RowCount of 5, rows 2, 3 and 4 can
    // be chosen.
    if (row <= 1 || row >= m_grid->RowCount())
        return;
    // Returns only after the new-prescription dialog has closed; the picker then closes too,
    // whether or not a prescription was written.
    showCFzjOfBY(qint64(m_grid->CellNumber(row, 1)));
    accept();
}

}  // namespace his::wardorders
