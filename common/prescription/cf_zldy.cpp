/*
 * Lays the open prescription out on a printable grid. Each show rebuilds it: the template is
 * loaded, then the title, the header cells and the lines are written. The header is copied from
 * the captions of the cf sheet, while the lines are read from the database, so the sheet must be
 * up to date when this opens.
 */
#include "cf_zldy.h"

#include "callmodule.h"
#include "cf.h"
#include "cfgrids.h"
#include "pictures.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

namespace his::prescription {

cf_zldy::cf_zldy(cf& sheet) : BorderlessDialog(&sheet), m_cf(sheet)
{
    setObjectName(QStringLiteral("cf_zldy"));
    setWindowTitle(QStringLiteral("处方_整理打印"));
    setFixedSize(ui::twipsSize(7725, 5880));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_grid = addPrintableSheet(this, 7470);
    move(sheet.geometry().center() - rect().center());
}

void cf_zldy::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    Form_Activate();
}

void cf_zldy::AddToCFXX()
{
    SheetGrid& g = *m_grid;
    // Turns the caption's text back into an amount; text that is no amount, such as an empty
    // caption, counts as zero.
    const auto money = [&](const QString& field) { return vb::CCur(m_cf.caption(field)).value_or(Money()); };
    g.setCellText(2, 2, QString::number(m_cf.state().CFnbbh));
    g.setCellText(3, 2, m_cf.caption(QStringLiteral("BYXM")));
    g.setCellText(3, 4, m_cf.caption(QStringLiteral("BYXB")));
    g.setCellText(4, 2, m_cf.caption(QStringLiteral("BYNL")));
    g.setCellText(2, 4, m_cf.caption(QStringLiteral("KJQ")));
    g.setCellText(5, 2, m_cf.caption(QStringLiteral("KSMC")));
    g.setCellText(6, 2, m_cf.caption(QStringLiteral("YSXM")));
    g.setCellText(4, 4, m_cf.caption(QStringLiteral("SKZT")));
    g.setCellMoney(5, 4, money(QStringLiteral("YSJE")));
    g.setCellMoney(6, 4, money(QStringLiteral("SFJE")));
}

void cf_zldy::Form_Activate()
{
    SheetGrid& g = *m_grid;
    // Without its template the sheet stays empty: printing or closing it
    // still works.
    if (!loadSheetTemplate(g, templateName()))
        return;
    g.setRowCount(8);
    CfState& state = m_cf.state();
    // Stays empty if the module call does not get through, and the title is then the suffix alone.
    QString hospital;
    callModule<modules::IHospitalBook>(this, [&](modules::IHospitalBook& m) {
        m.setDB(state.db(), 2, state.user());
        hospital = m.GetYYMC();
    });
    g.setCellText(1, 1, hospital + titleSuffix());
    // Virtual, so a derived layout fills its own header cells between the title and the lines.
    AddToCFXX();
    guarded(this, [&] {
        db::Database& db = state.db();
        // Keeps the drug and fee queries together in one read transaction.
        db::ReadTransaction read(db);
        // Each query has one placeholder, and the single value listed serves both.
        writePrintableLines(g, db,
                            QStringLiteral("SELECT YPMC, MC, YPSL, YPJE FROM M_CF_YPZLB_CX "
                                           "WHERE CF_NBBH = ? ORDER BY NBBH"),
                            QStringLiteral("SELECT JFMC, JE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ? ORDER BY NBBH"),
                            {state.CFnbbh});
    });
}

}  // namespace his::prescription
