#pragma once

#include "modulestate.h"

#include <QIcon>

class QTreeWidget;
class QWidget;

// The users-and-rights library's module state and shared helpers.
namespace his::userrights {

// The database and the signed-in user, kept by setDB (no system number).
ModuleState& state();

// The user being added or changed: set by the name prompt or by the change
// button, read by the rights window.
qint32& EditedUser();

// The number of the super user, who alone may open the users-and-rights
// window and whose grants never change.
constexpr qint32 SuperUser = 1;

// ImageList1 of the trees: 1 a user, 2 a system, 3 a function.
QIcon treePicture(int index);

// The tree of users, systems and functions both windows show (TreeView1):
// no heading, one column, its pictures, and long names scrolled, not cut.
QTreeWidget* makeRightsTree(QWidget* parent);

}  // namespace his::userrights
