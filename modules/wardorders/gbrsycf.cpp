/*
 * Lists the current inpatient's prescriptions with a header and two panes of lines, and opens a
 * combined printable fee list for him. A fill writes the header first and the rows after it; from
 * then on, a change of selection loads the panes for the prescription in the active row. Both
 * windows take the patient from BYnbbh in a shared WardState that they hold by reference, so it
 * must outlive them. Changes and deletions go through refillWithPanes, which brings list and panes
 * back into step.
 */
#include "gbrsycf.h"

#include "callmodule.h"
#include "cfgrids.h"
#include "clock.h"
#include "inpatient.h"
#include "pictures.h"
#include "refusal.h"
#include "searchbuilder.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"
#include "zycfcx.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace his::wardorders {

namespace {

// The settled list gets no buttons for changing, deleting or adding; the constructor copes with
// the gap by placing only the buttons that exist.
ResultSheet::Setup listSetup(bool settled)
{
    ResultSheet::Setup s;
    s.caption = settled ? QStringLiteral("该病人所有处方[已结账]") : QStringLiteral("该病人所有处方");
    if (settled) {
        s.buttons = {
            {ResultSheet::Button::Print, QStringLiteral("处方合并打印")},
            {ResultSheet::Button::Close, QStringLiteral("关闭(&ESC)")},
        };
    } else {
        s.buttons = {
            {ResultSheet::Button::Change, QStringLiteral("修改处方(&E)")},
            {ResultSheet::Button::Delete, QStringLiteral("删除处方(&R)")},
            {ResultSheet::Button::Add, QStringLiteral("增加处方(&A)")},
            {ResultSheet::Button::Print, QStringLiteral("处方合并打印")},
            {ResultSheet::Button::Close, QStringLiteral("关闭(&ESC)")},
        };
    }
    s.resizeSheet = false;
    return s;
}

// The key is both the object name of the value label and its key in m_values. AddToFormOfBYXX
// looks the labels up by the same strings and uses the result unchecked, so a key renamed here
// must be renamed there.
struct HeaderField {
    const char* key;
    const char* caption;
};
const HeaderField kHeader[] = {
    {"ZYBH", "住院编号："}, {"BRXM", "病人姓名："}, {"SZBF", "所住病房："},
    {"SSKS", "所属科室："}, {"YJYJ", "预交押金："}, {"YCFJE", "已处方金额金额："},
};

}  // namespace

// ---- 该病人所有处方 ----

gbrsycf::gbrsycf(WardState& state, bool settled, QWidget* parent)
    : ResultSheet(listSetup(settled), parent), m_state(state), m_settled(settled)
{
    setObjectName(settled ? QStringLiteral("gbrsycf_yjz") : QStringLiteral("gbrsycf"));
    // Two rows of three captions, each followed by its value.
    const int captionWidth[] = {1500, 1500, 1500, 1500, 1500, 2200};
    for (int i = 0; i < int(std::size(kHeader)); ++i) {
        const int col = i % 3, top = 105 + (i / 3) * 330;
        // The last caption is wider, so it starts 700 further left to keep its value in line with
        // the one above: 6005 + 2200 and 6705 + 1500 both give 8205.
        const int left = 105 + col * 3300 + (i == 5 ? -700 : 0);
        auto* caption = new QLabel(QString::fromUtf8(kHeader[i].caption), this);
        caption->setObjectName(QStringLiteral("Caption_") + QLatin1String(kHeader[i].key));
        caption->setStyleSheet(QStringLiteral("color: blue;"));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setGeometry(ui::twipsRect(left, top, captionWidth[i], 330));
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(kHeader[i].key));
        value->setStyleSheet(QStringLiteral("color: blue;"));
        value->setGeometry(ui::twipsRect(left + captionWidth[i], top, 1700, 330));
        m_values.insert(QLatin1String(kHeader[i].key), value);
    }
    const Button order[] = {Button::Change, Button::Delete, Button::Add, Button::Print, Button::Close};
    // k advances only for buttons that exist, so the row has no holes: in the settled list Print
    // stands at 105 and Close at 1575, while in the open list Print is fourth, at 4515.
    int k = 0;
    for (Button b : order)
        if (QPushButton* button = this->button(b))
            button->setGeometry(ui::twipsRect(105 + 1470 * k++, 840, 1380, 435));
    F1Book1->setGeometry(ui::twipsRect(105, 1380, 11685, 2700));
    const prescription::LinePanes panes = prescription::addLinePanes(this, 4170);
    F1Book2 = panes.drugs;
    F1Book3 = panes.fees;
    connect(F1Book1, &SheetGrid::SelectionChanged, this, [this] { selectionChanged(); });
}

QString gbrsycf::headerValue(const QString& field) const
{
    // An unknown field yields a null pointer from the hash, and so an empty string.
    const QLabel* l = m_values.value(field);
    return l ? l->text() : QString();
}

void gbrsycf::AddToFormOfBYXX()
{
    db::Database& db = m_state.db();
    db::Query q = db.query(QStringLiteral("SELECT NBBH, BYXM, SZBF, KSMC FROM M_BYB_CX WHERE NBBH = ?"),
                           {m_state.BYnbbh});
    // Without a matching patient the labels keep the text they had.
    if (!q.next())
        return;
    const qint64 patient = q.integer(QStringLiteral("NBBH"));
    m_values.value(QStringLiteral("ZYBH"))->setText(QString::number(patient));
    m_values.value(QStringLiteral("BRXM"))->setText(q.text(QStringLiteral("BYXM")));
    m_values.value(QStringLiteral("SZBF"))->setText(q.text(QStringLiteral("SZBF")));
    m_values.value(QStringLiteral("SSKS"))->setText(q.text(QStringLiteral("KSMC")));
    m_values.value(QStringLiteral("YJYJ"))->setText(inpatient::GetSumOfYJJE(db, patient).toString());
    m_values.value(QStringLiteral("YCFJE"))->setText(inpatient::GetSumOfFY(db, patient).toString());
}

void gbrsycf::fillSheet()
{
    // Writing rows can move the selection; while this is false selectionChanged ignores that, so
    // the panes are not queried for half-filled rows. It is set again outside guarded, so a failed
    // fill does not leave the panes dead.
    m_ready = false;
    guarded(this, [&] {
        db::Database& db = m_state.db();
        {
            // The braces end this read transaction before runFill starts its own work on the same
            // database.
            db::ReadTransaction read(db);
            AddToFormOfBYXX();
        }
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("住院处方查询.vts");
        plan.sql = inpatientPrescriptions(QStringLiteral("WHERE BY_NBBH = ?"));
        plan.params = {m_state.BYnbbh};
        plan.progressMaximum = SheetFillPlan::RowsRead;
        plan.writeRow = [](SheetGrid& sheet, int row, const db::Query& r) { writeInpatientRow(sheet, row, r); };
        plan.totals = inpatientTotals();
        runFill(db, plan);
    });
    m_ready = true;
}

void gbrsycf::selectionChanged()
{
    if (!m_ready || filling())
        return;
    // Column 1 of the list holds the prescription's number.
    fillPanes(qint64(F1Book1->CellNumber(F1Book1->ActiveRow(), 1)));
}

void gbrsycf::fillPanes(qint64 CF_NBBH)
{
    guarded(this, [&] {
        // One read transaction spans both panes, so that drugs and fees come from the same state
        // of the prescription.
        db::ReadTransaction read(m_state.db());
        prescription::fillDrugGrid(*F1Book2, m_state.db(), CF_NBBH);
        prescription::fillFeeGrid(*F1Book3, m_state.db(), CF_NBBH);
    });
}

void gbrsycf::refillWithPanes(qint64 key)
{
    refill();
    // If the list is still being filled, its rows cannot be searched yet.
    if (filling())
        return;
    // The prescription is looked up by number because its row may have moved or gone.
    const int row = prescription::rowOfPrescription(*F1Book1, key);
    if (row > 0)
        F1Book1->setActiveRow(row);
    // Called even when the row was found: if the active row stays the same, no selection change
    // need follow, and the panes would keep the old lines. After a deletion no row is found, and 0
    // empties them.
    fillPanes(row > 0 ? key : 0);
}

void gbrsycf::changeRecord(qint32 key)
{
    // The settled list has no Change button, but this also stops a call that arrives by another
    // route.
    if (m_settled)
        return;
    if (openIfCreator(this, m_state, key))
        refillWithPanes(key);
}

void gbrsycf::onDoubleClick(int row, int col)
{
    // The settled list opens the read-only view itself, since its changeRecord does nothing.
    if (!m_settled) {
        ResultSheet::onDoubleClick(row, col);
        return;
    }
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    // Any user may look at a settled inpatient's prescription: the sheet is read-only.
    showCFinTrans(key, this);
    refill();
}

void gbrsycf::onDelete()
{
    if (m_settled)
        return;
    // The right is tested before the selection, so a user without it is refused whether or not a
    // row is selected.
    if (!requireRight(this, m_state.module(), Right::DeleteWardPrescription))
        return;
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    // A false result leaves the list and the panes as they are.
    if (deletePrescription(this, m_state, key))
        refillWithPanes(key);
}

void gbrsycf::onAdd()
{
    if (m_settled)
        return;
    afterChild([this] { showCFzjOfBY(m_state.BYnbbh); });
}

void gbrsycf::onPrint()
{
    // The fee list covers the patient and not one prescription, so no row needs to be selected.
    cf_hbdy list(m_state, this);
    execChild(list);
}

// ---- 处方合并打印 ----

cf_hbdy::cf_hbdy(WardState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("cf_hbdy"));
    setWindowTitle(QStringLiteral("处方合并打印"));
    setFixedSize(ui::twipsSize(8400, 5880));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_grid = prescription::addPrintableSheet(this, 8160);
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

void cf_hbdy::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // The constructor leaves the sheet unfilled; it is loaded here, again at each show event.
    Form_Activate();
}

void cf_hbdy::AddToCFXX()
{
    SheetGrid& g = *m_grid;
    db::Database& db = m_state.db();
    {
        // The enclosing braces destroy this query before the hospital module is handed the same
        // database.
        db::Query q = db.query(QStringLiteral("SELECT NBBH, BYXM, BYNL, BYXB, KSMC FROM M_BYB_CX WHERE NBBH = ?"),
                               {m_state.BYnbbh});
        if (q.next()) {
            g.setCellText(2, 2, QString::number(q.integer(QStringLiteral("NBBH"))));
            g.setCellText(3, 2, q.text(QStringLiteral("BYXM")));
            g.setCellText(4, 2, q.text(QStringLiteral("BYNL")));
            g.setCellText(5, 2, q.text(QStringLiteral("KSMC")));
            g.setCellText(3, 4, q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
        } else {
            g.setCellText(3, 4, QStringLiteral("女"));
        }
    }
    QString hospital;
    callModule<modules::IHospitalBook>(this, [&](modules::IHospitalBook& m) {
        m.setDB(db, 2, m_state.user());
        hospital = m.GetYYMC();
    });
    // If the module call brings no name, hospital is still empty and the title is just the words
    // 费用清单.
    g.setCellText(1, 1, hospital + QStringLiteral("费用清单"));
    g.setCellText(2, 4, clock::now().toString(QStringLiteral("yyyy年MM月dd日 HH:mm")));
    g.setCellMoney(4, 4, inpatient::GetSumOfYJJE(db, m_state.BYnbbh));
    g.setCellMoney(5, 4, inpatient::GetSumOfFY(db, m_state.BYnbbh));
}

// Loads the template, cuts the sheet to its first eight rows, fills the header cells in rows 1 to
// 5 and then writes the drug and fee lines. A failure in the header ends the work, so no lines
// appear under an incomplete heading.
void cf_hbdy::Form_Activate()
{
    SheetGrid& g = *m_grid;
    // Without its template the sheet stays empty: printing or closing it
    // still works.
    if (!loadSheetTemplate(g, QStringLiteral("住院处方_合并打印.vts")))
        return;
    g.setRowCount(8);
    if (!guarded(this, [&] { AddToCFXX(); }))
        return;
    guarded(this, [&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        // Both statements share the one parameter list, so each must keep exactly one placeholder,
        // the patient's number. The inner SELECT turns it into the numbers of all his
        // prescriptions.
        prescription::writePrintableLines(g, db,
                                          QStringLiteral("SELECT YPMC, MC, YPSL, YPJE FROM M_CF_YPZLB_CX WHERE CF_NBBH IN "
                                                         "(SELECT NBBH FROM M_CF WHERE BY_NBBH = ?)"),
                                          QStringLiteral("SELECT JFMC, JE FROM M_CF_JFXMB_CX WHERE CF_NBBH IN "
                                                         "(SELECT NBBH FROM M_CF WHERE BY_NBBH = ?)"),
                                          {m_state.BYnbbh});
    });
}

}  // namespace his::wardorders
