/*
 * Builds the fixed-size dialog in which a receipt's number, date and supplier are entered, and
 * leaves the saving to the derived class. The constructor lays out and connects the controls but
 * leaves the supplier list empty, so AddToCombo1 has to run before a supplier can be chosen. 确定
 * then calls the derived okClicked, which can read chosenSupplier and hand a bad entry to refuse.
 * Both 取消 and the close icon reject the dialog.
 */
#include "jhdxxform.h"

#include "datebox.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::buybook {

namespace {

QLabel* caption(QWidget* parent, const QString& text, int top)
{
    // The label's right edge is at 60 + 1200 = 1260 twips, 40 short of the fields at 1300.
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(ui::twipsRect(60, top, 1200, 300));
    return label;
}

}  // namespace

jhdxxForm::jhdxxForm(BuyState& state, const QString& objectName, const QString& title, QWidget* owner)
    : BorderlessDialog(owner), m_state(state)
{
    setObjectName(objectName);
    setWindowTitle(title);
    if (!owner)
        setWindowFlag(Qt::Tool);
    // The size must be set before the background is made and the dialog centred, since both read
    // it.
    setFixedSize(ui::twipsSize(3525, 2250));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    caption(this, QStringLiteral("进货单编号："), 420);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Text1"));
    m_number->setGeometry(ui::twipsRect(1300, 420, 2000, 300));
    caption(this, QStringLiteral("日期："), 820);
    m_date = new ui::DateBox(this);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setGeometry(ui::twipsRect(1300, 820, 2000, 300));
    caption(this, QStringLiteral("供货商："), 1220);
    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QStringLiteral("Combo1"));
    m_supplier->setEditable(false);
    m_supplier->setGeometry(ui::twipsRect(1300, 1220, 2000, 300));

    m_ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    m_ok->setGeometry(ui::twipsRect(480, 1680, 1170, 400));
    m_ok->setDefault(true);
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(1900, 1680, 1170, 400));
    // The virtual call is resolved at the click, so the derived class's okClicked runs.
    connect(m_ok, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_number, m_date);
    setTabOrder(m_date, m_supplier);
    setTabOrder(m_supplier, m_ok);
    setTabOrder(m_ok, cancel);
    m_number->setFocus();

    // rect() starts at 0,0, so its centre is the offset from corner to middle: screen centre (959,
    // 519) less (117, 74) puts the corner at (842, 445).
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool jhdxxForm::AddToCombo1()
{
    // Clearing first lets the list be loaded again without duplicates.
    m_supplier->clear();
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, MC FROM K_GHSB ORDER BY NBBH"));
    while (q.next())
        m_supplier->addItem(q.text(QStringLiteral("MC")), q.integer(QStringLiteral("NBBH")));
    m_supplier->setCurrentIndex(m_supplier->count() > 0 ? 0 : -1);
    return m_supplier->count() > 0;
}

// With nothing selected the item data is invalid and this gives 0.
qint64 jhdxxForm::chosenSupplier() const { return m_supplier->currentData().toLongLong(); }

void jhdxxForm::refuse(const QString& text)
{
    ui::error(this, text);
    m_number->setFocus();
    m_number->selectAll();
}

}  // namespace his::buybook
