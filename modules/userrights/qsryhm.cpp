/*
 * Asks for a new user's name, admits it and hands it to the rights window, which does all the
 * writing. save() runs examText1, then opens yh over the prompt with the admitted name; yh calls
 * SaveToYHB back from inside its own transaction. A name found taken only at that point is
 * reported through nameTaken(), and the prompt stays open for another one.
 */
#include "qsryhm.h"

#include "callmodule.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "twips.h"
#include "typedtext.h"
#include "vb.h"
#include "widgets.h"
#include "yh.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::userrights {

qsryhm::qsryhm(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("qsryhm"));
    setWindowTitle(QStringLiteral("请输入用户名"));
    setFixedSize(ui::twipsSize(3960, 1620));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    auto* label = new QLabel(QStringLiteral("用户名："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(ui::twipsRect(150, 480, 1000, 330));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(ui::twipsRect(1200, 480, 2550, 330));

    auto* save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("CommandButton1"));
    save->setGeometry(ui::twipsRect(1200, 1020, 1150, 380));
    // Enter in the box saves.
    save->setDefault(true);
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2600, 1020, 1150, 380));
    connect(save, &QPushButton::clicked, this, &qsryhm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (owner)
        move(owner->geometry().center() - rect().center());
}

qsryhm::~qsryhm() = default;

bool qsryhm::examText1()
{
    if (typedtext::hasHiddenCharacters(m_name->text())) {
        ui::error(this, typedtext::hiddenCharactersRefusal(QStringLiteral("用户名")));
        m_name->setFocus();
        m_name->selectAll();
        return false;
    }
    const QString name = typedtext::trimmed(m_name->text());
    // The box gets the trimmed text back because save() reads the name from the box, not from this
    // function.
    m_name->setText(name);
    if (name.isEmpty()) {
        ui::error(this, QStringLiteral("请输入用户名！"));
        m_name->setFocus();
        m_name->selectAll();
        return false;
    }
    // The answer can be out of date by the time the rights window saves, so yh::write asks again
    // inside its transaction.
    if (state().database().exists(QStringLiteral("SELECT 1 FROM sys_YHB WHERE YHM = ?"), {name})) {
        refuseTakenName();
        return false;
    }
    return true;
}

void qsryhm::refuseTakenName()
{
    ui::error(this, QStringLiteral("已存在此用户！"));
    m_name->setFocus();
    // Unlike the refusals in examText1, this one leaves the name unselected, so typing edits it
    // instead of replacing it.
    m_name->deselect();
}

qint64 qsryhm::SaveToYHB(const QString& name)
{
    return state().database().insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), name}});
}

void qsryhm::save()
{
    // guarded tells whether the check ran through, admitted what it decided; either one being
    // false keeps the prompt open.
    bool admitted = false;
    if (!guarded(this, [&] { admitted = examText1(); }) || !admitted)
        return;
    yh window(m_name->text(), this);
    if (!guarded(this, [&] { window.load(); }))
        return;
    window.exec();
    // The result of exec() is not looked at: a cancelled rights window closes the prompt too, and
    // only a taken name keeps it open.
    if (window.nameTaken()) {
        refuseTakenName();
        return;
    }
    accept();
}

}  // namespace his::userrights
