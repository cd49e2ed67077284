#include "zybrjz.h"

#include "callmodule.h"
#include "cfgrids.h"
#include "clock.h"
#include "inpatient.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "printsheet.h"
#include "refusal.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace his::wardadmit {

zybrjz::zybrjz(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("zybrjz"));
    setWindowTitle(QStringLiteral("住院病人结账"));
    setFixedSize(ui::twipsSize(11400, 8400));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);
    QPushButton* print = ui::makeButton(QStringLiteral("打印(预览)(P)"), this, QStringLiteral("CommandButton1"));
    print->setGeometry(ui::twipsRect(240, 420, 1600, 400));
    QPushButton* settle = ui::makeButton(QStringLiteral("结账(S)"), this, QStringLiteral("CommandButton3"));
    settle->setGeometry(ui::twipsRect(2000, 420, 1300, 400));
    QPushButton* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton2"));
    close->setGeometry(ui::twipsRect(3460, 420, 1300, 400));
    F1Book1 = new SheetGrid(this);
    F1Book1->setObjectName(QStringLiteral("F1Book1"));
    F1Book1->setGeometry(ui::twipsRect(240, 960, 11400 - 480, 8400 - 960 - 240));
    // A click on a button leaves the focus in a pending edit of D5: the
    // button's own handler ends that edit, so a refused amount stops it
    // whether it came by mouse or by its Alt key.
    for (QPushButton* b : {print, settle, close})
        b->setFocusPolicy(Qt::TabFocus);
    connect(print, &QPushButton::clicked, this, [this] {
        if (!finishEdit())
            return;
        printSheet(this, *F1Book1);
    });
    connect(settle, &QPushButton::clicked, this, [this] { this->settle(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The amount received is the one cell the clerk types into.
    connect(F1Book1, &SheetGrid::CellDoubleClicked, this, [this](int row, int col) {
        if (row == 5 && col == 4)
            F1Book1->BeginCellEdit(false, true, true);
    });
    F1Book1->view()->installEventFilter(this);
    // The sheet has the focus from the start, on D5 (build), so that the
    // clerk types the amount first; the buttons are reached by Tab or Alt.
    F1Book1->view()->setFocus(Qt::OtherFocusReason);
    connect(F1Book1, &SheetGrid::CellEditEnded, this, &zybrjz::editEnded);
    connect(F1Book1, &SheetGrid::Validate, this, [this] { F1Book1->FinishCellEdit(); });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool zybrjz::load()
{
    bool admitted = false;
    guarded(nullptr, [&] {
        if (!IsCY(CurrentBY_NBBH())) {
            ui::error(parentWidget(), QStringLiteral("该病人未出院！请出院后再进行此操作！"));
            return;
        }
        if (!requireRight(parentWidget(), state(), Right::Settle))
            return;
        admitted = build();
    });
    return admitted;
}

void zybrjz::AddToCFXX()
{
    db::Database& db = state().database();
    const qint64 patient = CurrentBY_NBBH();
    db::Query q = db.query(QStringLiteral("SELECT * FROM M_BYB_CX WHERE NBBH = ?"), {patient});
    if (q.next()) {
        F1Book1->setCellText(2, 2, q.text(QStringLiteral("NBBH")));
        F1Book1->setCellText(3, 2, q.text(QStringLiteral("BYXM")));
        F1Book1->setCellText(4, 2, q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
        F1Book1->setCellText(5, 2, q.text(QStringLiteral("BYNL")));
        F1Book1->setCellText(6, 2, q.text(QStringLiteral("KSMC")));
    }
    QString hospital;
    callModule<modules::IHospitalBook>(this, [&](modules::IHospitalBook& m) {
        m.setDB(db, 2, state().yhnbbh);
        hospital = m.GetYYMC();
    });
    F1Book1->setCellText(1, 1, hospital + QStringLiteral("住院费用结账清单"));
    F1Book1->setCellText(2, 4, clock::now().toString(QStringLiteral("yyyy年MM月dd日 HH:mm")));
    F1Book1->setCellMoney(3, 4, inpatient::GetSumOfYJJE(db, patient));
    m_due = inpatient::GetSumOfFY(db, patient);
    F1Book1->setCellMoney(4, 4, m_due);
}

bool zybrjz::build()
{
    SheetGrid& s = *F1Book1;
    // The amount received is typed into the template's D5: without the
    // template there is nothing to settle by, and the window does not open.
    if (!loadSheetTemplate(s, QStringLiteral("住院处方_结账.vts"), parentWidget()))
        return false;
    s.setRowCount(8);
    db::Database& db = state().database();
    db::ReadTransaction read(db);
    AddToCFXX();
    const qint64 patient = CurrentBY_NBBH();
    const QString ofPatient = QStringLiteral(" WHERE CF_NBBH IN (SELECT NBBH FROM M_CF WHERE BY_NBBH = ?) ORDER BY NBBH");
    prescription::writePrintableLines(s, db, QStringLiteral("SELECT * FROM M_CF_YPZLB_CX") + ofPatient,
                                      QStringLiteral("SELECT * FROM M_CF_JFXMB_CX") + ofPatient, {patient},
                                      QStringLiteral("非处方交费项目小计："));
    s.setActiveCell(5, 4);
    return true;
}

bool zybrjz::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !F1Book1 || watched != F1Book1->view())
        return BorderlessDialog::eventFilter(watched, e);
    auto* ke = static_cast<QKeyEvent*>(e);
    const int key = ke->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (ke->modifiers() & ~Qt::KeypadModifier)
        return BorderlessDialog::eventFilter(watched, e);
    SheetGrid& s = *F1Book1;
    if (s.isEditing()) {
        // The editor has ended its edit on this Enter already; nothing
        // else (a default button, the print preview) takes it.
        if (enter)
            return true;
        return BorderlessDialog::eventFilter(watched, e);
    }
    if (s.ActiveRow() != 5 || s.ActiveCol() != 4)
        return BorderlessDialog::eventFilter(watched, e);
    const QString text = ke->text();
    const bool starts = text.size() == 1
        && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.') || text.at(0) == QLatin1Char('-'));
    if (key == Qt::Key_F2 || enter) {
        s.BeginCellEdit(false, true, true);
        return true;
    }
    if (starts) {
        // The key typed begins the amount: it replaces what the cell held.
        s.BeginCellEdit(true, true, true);
        QTableView* v = s.view();
        if (auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(v->model()->index(4, 3)))) {
            editor->selectAll();
            QKeyEvent typed(QEvent::KeyPress, key, ke->modifiers(), text);
            QApplication::sendEvent(editor, &typed);
        }
        return true;
    }
    return BorderlessDialog::eventFilter(watched, e);
}

void zybrjz::editEnded(QString& text, bool& cancel)
{
    SheetGrid& s = *F1Book1;
    if (s.ActiveRow() == 5 && s.ActiveCol() == 4) {
        const QString typed = vb::Trim(text);
        const bool numeric = vb::IsNumeric(typed);
        const std::optional<Money> amount = numeric ? vb::CCur(typed) : std::nullopt;
        QString refusal;
        if (!numeric)
            refusal = QStringLiteral("实收金额请输入数字！");
        else if (!amount)  // beyond what an amount can hold, either way
            refusal = typed.startsWith(QLatin1Char('-')) ? QStringLiteral("实收金额应大于零！")
                                                          : QStringLiteral("实收金额应不大于应收金额！");
        else if (amount->raw() < 0)
            refusal = QStringLiteral("实收金额应大于零！");
        else if (*amount > m_due)
            refusal = QStringLiteral("实收金额应不大于应收金额！");
        if (!refusal.isEmpty()) {
            m_editRefused = true;
            ui::error(this, refusal);
            cancel = true;
            return;
        }
        // The cell keeps, shows and prints the amount as it is stored.
        text = amount->toString();
    }
    s.Refresh();
}

bool zybrjz::finishEdit()
{
    m_editRefused = false;
    F1Book1->FinishCellEdit();
    const bool accepted = !m_editRefused;
    m_editRefused = false;
    return accepted;
}

void zybrjz::settle()
{
    SheetGrid& s = *F1Book1;
    // A pending amount that its test refused has been told; nothing settles.
    if (!finishEdit())
        return;
    s.Refresh();
    const Money received = s.CellMoney(5, 4);
    if (received < Money()) {
        ui::error(this, QStringLiteral("实收金额应大于零！"));
        return;
    }
    // The amount due is read again under the lock of the settlement: neither
    // the sheet's own cells nor a prescription saved since it was built
    // decide it, and none is saved to him once he is settled.
    inpatient::Settlement outcome = inpatient::Settlement::Settled;
    Money due;
    if (!guarded(this, [&] {
            outcome = inpatient::settle(state().database(), CurrentBY_NBBH(), received,
                                        state().yhnbbh, clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                        &due);
        }))
        return;
    switch (outcome) {
    case inpatient::Settlement::TooMuch:
        ui::error(this, QStringLiteral("实收金额不应大于应收金额！"));
        return;
    case inpatient::Settlement::AlreadySettled:
        ui::error(this, QStringLiteral("该病人已结账！"));
        accept();
        return;
    case inpatient::Settlement::Settled:
        accept();
        return;
    }
}

}  // namespace his::wardadmit
