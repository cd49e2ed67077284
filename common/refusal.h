#pragma once

#include "modulestate.h"
#include "rights.h"

class QDialog;
class QWidget;

// How a window or a delete button refuses a user without the right.
namespace his {

// "该用户无此权限！", error icon, title "提示".
void showNoRight(QWidget* parent);

// The rights test of a window's load or a button's click: true when the user
// holds (system, function); otherwise shows the refusal and returns false.
bool requireRight(QWidget* parent, db::Database& db, qint32 YH, qint32 XT, qint32 GNBH);
// The same under the library's own user and system number.
bool requireRight(QWidget* parent, const ModuleState& state, Right function);
// The same under the library's user and a fixed system number.
bool requireRight(QWidget* parent, const ModuleState& state, qint32 XT, Right function);

// A window's load check runs before it shows: a window whose load refused is
// never shown and its caller returns at once. Returns exec()'s result, or
// QDialog::Rejected for a refused window.
int execIfAdmitted(QDialog& window, bool admitted);

}  // namespace his
