/*
 * Adds a fee line, made of an item from a list and a typed amount, to the prescription in
 * m_state.CFnbbh. listItems fills the list and stores each item's NBBH as its data, which
 * AddToJFXM later reads back as the key. The confirm button runs CommandButton1_Click, which turns
 * the text into a Money value and hands it to AddToJFXM for writing. The dialog closes itself only
 * when the prescription is gone; after other outcomes it stays open.
 */
#include "mzjfd_zjjf.h"

#include "callmodule.h"
#include "cf.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::prescription {

mzjfd_zjjf::mzjfd_zjjf(CfState& state, std::function<void()> refresh, QWidget* owner)
    : BorderlessDialog(owner), m_state(state), m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("mzjfd_zjjf"));
    setWindowTitle(QStringLiteral("非处方(门诊交费)单_增加交费"));
    setFixedSize(ui::twipsSize(4140, 2115));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    auto* l1 = new QLabel(QStringLiteral("交费项目名称："), this);
    l1->setObjectName(QStringLiteral("Label1"));
    l1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l1->setGeometry(ui::twipsRect(60, 480, 1500, 315));
    m_items = new QComboBox(this);
    m_items->setObjectName(QStringLiteral("Combo1"));
    m_items->setGeometry(ui::twipsRect(1600, 480, 2300, 315));
    auto* l2 = new QLabel(QStringLiteral("金额："), this);
    l2->setObjectName(QStringLiteral("Label2"));
    l2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l2->setGeometry(ui::twipsRect(60, 900, 1500, 315));
    m_amount = new QLineEdit(QStringLiteral("0"), this);
    m_amount->setObjectName(QStringLiteral("Text1"));
    m_amount->setGeometry(ui::twipsRect(1600, 900, 2300, 315));
    m_ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    m_ok->setGeometry(ui::twipsRect(700, 1450, 1170, 435));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2200, 1450, 1170, 435));
    connect(m_ok, &QPushButton::clicked, this, [this] { CommandButton1_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_items->installEventFilter(this);
    m_amount->installEventFilter(this);
    // rect() starts at 0,0, so its centre is half the dialog's size; taking it from the owner's
    // centre gives the top left corner that centres the dialog.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool mzjfd_zjjf::listItems(qint64 CF_NBBH)
{
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, JFMC, (SELECT count(*) FROM M_CF WHERE NBBH = ?) AS THERE "
                                                    "FROM M_MZJFXMB ORDER BY NBBH"),
                                     {CF_NBBH});
    // Stays empty when the query returns no row. THERE comes only with a fee item's row, so
    // without items nothing has been learned about the prescription, and the last line asks for it
    // separately.
    std::optional<bool> there;
    while (q.next()) {
        m_items->addItem(q.text(QStringLiteral("JFMC")), q.integer(QStringLiteral("NBBH")));
        there = q.integer(QStringLiteral("THERE")) != 0;
    }
    if (m_items->count() > 0)
        m_items->setCurrentIndex(0);
    m_ok->setEnabled(m_items->count() > 0);
    return there ? *there : prescriptionExists(m_state.db(), CF_NBBH);
}

// Enter leads from the item to the amount and from there to the confirm button. Returning true
// keeps the key from the dialog, where Enter can press a default button before the amount is
// typed.
bool mzjfd_zjjf::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_items) {
                m_amount->setFocus();
                m_amount->selectAll();
                return true;
            }
            if (watched == m_amount) {
                m_ok->setFocus();
                return true;
            }
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

// Answers for the open prescription whether this fee item already has a line. AddToJFXM asks
// first, and addFeeLine can still report a duplicate afterwards.
bool mzjfd_zjjf::GetSFCZ(qint64 MZJFXM_NBBH)
{
    return m_state.db().exists(QStringLiteral("SELECT 1 FROM M_CF_JFXMB WHERE CF_NBBH = ? AND MZJFXM_NBBH = ?"),
                               {m_state.CFnbbh, MZJFXM_NBBH});
}

void mzjfd_zjjf::CommandButton1_Click()
{
    // CCur is called only for numeric text, so an empty result has two causes, which the message
    // below tells apart by asking IsNumeric again.
    const std::optional<Money> amount = vb::IsNumeric(m_amount->text()) ? vb::CCur(m_amount->text()) : std::nullopt;
    if (!amount) {
        // A number beyond what an amount can hold is told so.
        ui::error(this, vb::IsNumeric(m_amount->text())
                            ? QStringLiteral("金额超出范围！金额最大为922337203685477.5807元。")
                            : QStringLiteral("'金额'一项请填入数字！"));
        m_amount->setFocus();
        m_amount->selectAll();
        return;
    }
    // A zero amount is allowed, but only after a Yes; with another answer the box is selected for
    // a new number.
    if (amount->isZero()) {
        const ui::Answer a = ui::message(this, {QStringLiteral("金额为零，是否继续？"), QString(), ui::Icon::None,
                                                ui::Buttons::YesNo, ui::Answer::No});
        if (a != ui::Answer::Yes) {
            m_amount->setFocus();
            m_amount->selectAll();
            return;
        }
    }
    AddToJFXM(*amount);
}

void mzjfd_zjjf::AddToJFXM(const Money& amount)
{
    // The index is -1 when no item is chosen, and there would be no key to write.
    if (m_items->currentIndex() < 0)
        return;
    const qint64 item = m_items->currentData().toLongLong();
    bool added = false;
    LineChange change = LineChange::Done;
    // If the work throws, change still reads Done. That is why added is kept beside it: it becomes
    // true only after addFeeLine has reported the line written.
    guarded(this, [&] {
        if (GetSFCZ(item)) {
            change = LineChange::Duplicate;
            return;
        }
        change = addFeeLine(m_state.db(), m_state.CFnbbh, item, amount);
        added = change == LineChange::Done;
    });
    if (change == LineChange::Duplicate) {
        // Here before, or added at another desk since the test above.
        ui::error(this, QStringLiteral("已有此项费用发生！"));
        m_items->setFocus();
        return;
    }
    // Nothing more can be added to a prescription that is gone, so the dialog closes after telling
    // the clerk.
    if (change == LineChange::PrescriptionGone) {
        tellGone(this, m_state);
        reject();
        return;
    }
    if (change == LineChange::BeyondRange) {
        ui::error(this, beyondRangeMessage());
        m_amount->setFocus();
        m_amount->selectAll();
        return;
    }
    if (change == LineChange::FeeItemGone) {
        ui::error(this, feeItemGoneText());
        // The list without the item gone; the amount typed stays.
        guarded(this, [&] { listItems(m_state.CFnbbh); });
        m_items->setFocus();
        return;
    }
    if (!added)
        return;
    // Only a written line resets the amount; after a refusal the typed number stays so that it can
    // be corrected.
    m_amount->setText(QStringLiteral("0"));
    m_items->setFocus();
    if (m_refresh)
        m_refresh();
}

}  // namespace his::prescription
