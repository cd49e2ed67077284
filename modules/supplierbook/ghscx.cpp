/*
 * Asks for the beginning of a supplier's code or name and opens the list of matches. The caller
 * runs load(), the rights test, before exec(). The query button then runs a ghscx_xs that keeps a
 * reference to this window and calls MakeSearchString() at its fills, so the typed text and the
 * chosen option are what the two windows share.
 */
#include "ghscx.h"

#include "callmodule.h"
#include "ghscx_xs.h"
#include "module1.h"
#include "pictures.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "widgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace his::supplierbook {

ghscx::ghscx(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("ghscx"));
    setWindowTitle(QStringLiteral("供货商查询"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    setFixedSize(ui::twipsSize(3390, 2400));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_byCode = new QRadioButton(QStringLiteral("拼音码"), this);
    m_byCode->setObjectName(QStringLiteral("Option1"));
    m_byCode->setGeometry(ui::twipsRect(300, 520, 1200, 330));
    m_byCode->setChecked(true);
    m_byName = new QRadioButton(QStringLiteral("供货商名称"), this);
    m_byName->setObjectName(QStringLiteral("Option2"));
    m_byName->setGeometry(ui::twipsRect(1600, 520, 1600, 330));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setMaxLength(50);
    m_text->setGeometry(ui::twipsRect(300, 1000, 2790, 360));

    auto* find = ui::makeButton(QStringLiteral("查询(F)"), this, QStringLiteral("Command1"));
    find->setGeometry(ui::twipsRect(300, 1650, 1300, 400));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    cancel->setGeometry(ui::twipsRect(1790, 1650, 1300, 400));
    connect(find, &QPushButton::clicked, this, &ghscx::query);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_byCode, m_byName);
    setTabOrder(m_byName, m_text);
    setTabOrder(m_text, find);
    setTabOrder(find, cancel);
    // The clerk types the beginning of a code at once; the options are a
    // Shift+Tab away.
    m_text->setFocus();

    // move() takes the top left corner, so the offset of this window's own middle comes off the
    // owner's centre.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool ghscx::load()
{
    // Stays false until requireRight answers, so a test that does not complete also keeps the
    // window shut. Messages go to the parent, as this window is not on screen yet.
    bool admitted = false;
    guarded(parentWidget(), [&] { admitted = requireRight(parentWidget(), state(), kSystem, Right::QuerySuppliers); });
    return admitted;
}

SearchCondition ghscx::MakeSearchString() const
{
    const QString typed = m_text->text();
    // An empty box gives an empty condition, and ghscx_xs::fillSheet then adds no WHERE at all.
    if (typed.isEmpty())
        return {};
    const QString column = m_byCode->isChecked() ? QStringLiteral("PYM") : QStringLiteral("MC");
    const db::PrefixMatch match = db::prefixMatch(column, typed);
    return {match.sql, match.params};
}

void ghscx::query()
{
    {
        // The list reads its condition from this window, so it runs modally and is destroyed at
        // the end of this block, before accept() closes the window.
        ghscx_xs list(*this, this);
        list.exec();
    }
    accept();
}

}  // namespace his::supplierbook
