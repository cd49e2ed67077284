#pragma once

#include "deskstate.h"
#include "driver.h"
#include "frmlogin.h"
#include "mdiform.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace his::test {

inline void setSetupFlag(ProgramFolder& home, const QVariant& value)
{
    home.open()->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = ?"), {value});
}

// Answers the next sign-in window: picks the user by name, types the
// password and presses Enter, or presses Esc when `password` is null.
inline void signInWhenAsked(const QString& user, const QString& password)
{
    onModal([user, password](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>(QStringLiteral("Combo1"));
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        QVERIFY(combo && box);
        if (password.isNull()) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        combo->setCurrentIndex(combo->findText(user));
        box->setText(password);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

inline void endDesk() { desk::CloseDB(); desk::state().YH = 0; }

}  // namespace his::test
