/*
 * Edits the registration of the patient in CurrentBY_NBBH() inside a transaction that the caller
 * has begun. load() fills the department list, sets defaults and then lays the stored row over
 * them. Saving runs through examHFX(), UpdateBYB() and the commit, and the form is accepted only
 * after all three succeed. Closing it any other way commits nothing, so the caller's transaction
 * rolls back, including a blank row made for a new patient.
 */
#include "zybrdj.h"

#include "callmodule.h"
#include "clock.h"
#include "datebox.h"
#include "inpatient.h"
#include "messagebox.h"
#include "modaltransaction.h"
#include "module1.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::wardadmit {

namespace {

QLabel* label(QWidget* parent, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(ui::twipsRect(left, top, 1100, 300));
    return l;
}

// A maxLength of 0 sets no limit and leaves Qt's default; the number box uses this.
QLineEdit* box(QWidget* parent, const QString& name, int maxLength, const QRect& at)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    if (maxLength > 0)
        b->setMaxLength(maxLength);
    b->setGeometry(at);
    return b;
}

// Selecting the text lets the next key typed replace the refused input.
void refuse(QWidget* parent, const QString& text, QLineEdit* focus)
{
    ui::error(parent, text);
    focus->setFocus();
    focus->selectAll();
}

}  // namespace

zybrdj::zybrdj(prescription::CfState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("zybrdj"));
    setWindowTitle(QStringLiteral("住院病人登记"));
    if (!owner)
        setWindowFlag(Qt::Tool);
    setFixedSize(ui::twipsSize(6600, 3600));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    // Two columns of label and box, in twips. The left boxes end at 1240 + 1980 = 3220, just
    // before the right labels at 3300; the right boxes end at 6400 within the form's 6600.
    const int left = 120, right = 3300, boxLeft = 1240, boxRight = 4420, w = 1980;
    label(this, QStringLiteral("病人编号："), left, 480);
    m_number = box(this, QStringLiteral("Text1"), 0, ui::twipsRect(boxLeft, 480, w, 300));
    m_number->setReadOnly(true);
    // Shown, never typed in: the form opens in the name, and Tab passes it by.
    m_number->setFocusPolicy(Qt::ClickFocus);
    m_number->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; }"));
    label(this, QStringLiteral("姓名："), left, 880);
    m_name = box(this, QStringLiteral("Text2"), 50, ui::twipsRect(boxLeft, 880, w, 300));
    label(this, QStringLiteral("所住病房："), right, 880);
    m_ward = box(this, QStringLiteral("Text6"), 50, ui::twipsRect(boxRight, 880, w, 300));
    label(this, QStringLiteral("性别："), left, 1280);
    m_sex = new QComboBox(this);
    m_sex->setObjectName(QStringLiteral("Combo1"));
    // The item data, 1 or 0, is what gets stored, and it runs opposite to the index: the first
    // item, index 0, carries 1.
    m_sex->addItem(QStringLiteral("男"), 1);
    m_sex->addItem(QStringLiteral("女"), 0);
    m_sex->setGeometry(ui::twipsRect(boxLeft, 1280, w, 300));
    label(this, QStringLiteral("所属科室："), right, 1280);
    m_department = new QComboBox(this);
    m_department->setObjectName(QStringLiteral("Combo2"));
    m_department->setGeometry(ui::twipsRect(boxRight, 1280, w, 300));
    label(this, QStringLiteral("年龄："), left, 1680);
    m_age = box(this, QStringLiteral("Text3"), 3, ui::twipsRect(boxLeft, 1680, w, 300));
    label(this, QStringLiteral("住院日期："), right, 1680);
    m_date = new ui::DateBox(this);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setGeometry(ui::twipsRect(boxRight, 1680, w, 300));
    label(this, QStringLiteral("家庭住址："), left, 2080);
    // This box spans both columns: 4420 + 1980 - 1240 = 5160 twips.
    m_address = box(this, QStringLiteral("Text4"), 100, ui::twipsRect(boxLeft, 2080, boxRight + w - boxLeft, 300));
    label(this, QStringLiteral("联系方式："), left, 2480);
    m_contact = box(this, QStringLiteral("Text5"), 50, ui::twipsRect(boxLeft, 2480, boxRight + w - boxLeft, 300));

    m_save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("Command1"));
    m_save->setGeometry(ui::twipsRect(3300, 2950, 1300, 435));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    m_cancel->setGeometry(ui::twipsRect(4800, 2950, 1300, 435));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_state.SavedFlag = false;
        reject();
    });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

// False comes back for a refused right and for a failed read alike, so the caller needs one test
// before exec().
bool zybrdj::load()
{
    if (!requireRight(nullptr, *m_state.module, Right::Admit))
        return false;
    return guarded(nullptr, [&] {
        db::ReadTransaction read(m_state.db());
        // The departments must be in the list before AddToForm() looks for the patient's own among
        // them. The values set in between are what remains in the form if no row is found.
        AddToCombo2();
        m_sex->setCurrentIndex(0);
        m_date->setDate(clock::today());
        m_number->clear();
        m_name->clear();
        m_address->clear();
        m_contact->clear();
        m_ward->clear();
        m_age->setText(QStringLiteral("0"));
        AddToForm();
    });
}

void zybrdj::AddToCombo2()
{
    // The list is filled again when a department turns out to be deleted; without the clearing,
    // the others would appear twice.
    m_department->clear();
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"));
    while (q.next())
        m_department->addItem(q.text(QStringLiteral("KSMC")), q.integer(QStringLiteral("NBBH")));
    // A registration takes its department from the selected item, so with an empty list saving is
    // switched off.
    m_save->setEnabled(m_department->count() > 0);
    if (m_department->count() > 0)
        m_department->setCurrentIndex(0);
}

void zybrdj::AddToForm()
{
    db::Query q = m_state.db().query(QStringLiteral("SELECT * FROM M_BYB WHERE NBBH = ?"), {CurrentBY_NBBH()});
    if (!q.next())
        return;
    // UpdateBYB() reads the patient number back from this box, so it decides which row is written.
    m_number->setText(QString::number(q.integer(QStringLiteral("NBBH"))));
    m_name->setText(q.text(QStringLiteral("BYXM")));
    m_address->setText(q.text(QStringLiteral("JTZZ")));
    m_contact->setText(q.text(QStringLiteral("LXFS")));
    m_ward->setText(q.text(QStringLiteral("SZBF")));
    // A null age is shown as 0, because examHFX() refuses an empty age box.
    m_age->setText(q.isNull(QStringLiteral("BYNL")) ? QStringLiteral("0") : q.text(QStringLiteral("BYNL")));
    m_sex->setCurrentIndex(q.integer(QStringLiteral("BYXB")) != 0 ? 0 : 1);
    // findData() gives -1 when the stored department is not in the list; the first department,
    // chosen by AddToCombo2(), then stays selected.
    const int at = m_department->findData(q.integer(QStringLiteral("SSKS_NBBH")));
    if (at >= 0)
        m_department->setCurrentIndex(at);
    // Ten characters cover the date and drop any time after it. Without a valid stored date the
    // box keeps today, as set by load().
    const QDate admitted = QDate::fromString(q.text(QStringLiteral("ZYRQ")).left(10), Qt::ISODate);
    if (admitted.isValid())
        m_date->setDate(admitted);
}

// All five boxes are trimmed before the first test, so blanks alone count as empty and UpdateBYB()
// reads trimmed texts. The tests stop at the first failure and put the focus there. Address,
// contact and ward may stay empty.
bool zybrdj::examHFX()
{
    for (QLineEdit* b : {m_name, m_age, m_address, m_contact, m_ward})
        b->setText(vb::Trim(b->text()));
    if (m_name->text().isEmpty()) {
        refuse(this, QStringLiteral("请输入住院病人姓名！"), m_name);
        return false;
    }
    if (m_age->text().isEmpty()) {
        refuse(this, QStringLiteral("请输入住院病人年龄！"), m_age);
        return false;
    }
    if (!vb::IsNumeric(m_age->text())) {
        refuse(this, QStringLiteral("住院病人年龄请输入数字！"), m_age);
        return false;
    }
    return true;
}

// True only when the row was written; the commit is left to save(). Each refusal shows its own
// message before false is returned.
bool zybrdj::UpdateBYB()
{
    if (!examHFX())
        return false;
    // The age box takes three characters, so any numeric text fits a Long.
    inpatient::Registration r;
    r.patient = m_number->text().toLongLong();
    r.name = m_name->text();
    r.sex = m_sex->currentData().toInt();
    r.age = vb::CLng(m_age->text()).value_or(0);
    r.address = m_address->text();
    r.contact = m_contact->text();
    r.ward = m_ward->text();
    r.department = m_department->currentData().toLongLong();
    r.date = m_date->date().toString(Qt::ISODate);
    r.user = m_state.user();
    switch (inpatient::writeRegistration(m_state.db(), r)) {
    case inpatient::Registered::Written:
        return true;
    case inpatient::Registered::DepartmentGone:
        // Deleted at another desk since the list was filled: the list shows
        // the departments there now.
        ui::error(this, QStringLiteral("该科室已被另一个工作台删除！"));
        // The refill selects the first department, which need not be the one wanted, so the focus
        // moves to the list for a new choice.
        AddToCombo2();
        m_department->setFocus();
        return false;
    case inpatient::Registered::Settled:
        // His registration stays as he was settled with it.
        ui::error(this, QStringLiteral("该病人已结账！不能修改登记信息！"));
        // False alone would leave the form open as for a wrong input; this flag makes save() close
        // it.
        m_settled = true;
        return false;
    }
    // An outcome not named above counts as not written.
    return false;
}

// `written` tells whether the row went in, `ended` whether the transaction is gone. They are
// separate because a refused input leaves the transaction usable, and the user can correct the
// form and save again.
void zybrdj::save()
{
    bool written = false;
    bool ended = false;
    guardedInTransaction(this, QStringLiteral("住院登记"), &ended, [&] { written = UpdateBYB(); });
    // A failed write or commit keeps the form open, still inside the
    // transaction; a write or commit whose transaction the engine ended
    // closes it.
    if (ended || m_settled) {
        reject();
        return;
    }
    // Without a transaction there is nothing to commit, so the form is not accepted either.
    if (!written || !m_state.transaction)
        return;
    // The commit comes before accept(): if it fails while the transaction is still alive, the form
    // keeps its input for another try. Once the transaction has ended, a retry would have nothing
    // to commit, so the form closes as rejected.
    if (!m_state.transaction->save(this)) {
        if (m_state.transaction->ended())
            reject();
        return;
    }
    accept();
}

}  // namespace his::wardadmit
