#pragma once

#include "borderlessdialog.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace his::userrights {

// 用户及权限: every user with the four systems and the functions granted in
// each; adds, changes and deletes users. The super user alone may use it.
class yhjqx : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit yhjqx(QWidget* owner = nullptr);

    // The admission check and the first fill; false when the window must not
    // show (not the super user, or the data file cannot be read).
    bool load();

    // Rebuilds the tree from the data file and selects the first user.
    void Form_Activate();

    // The root above a node (the node itself when it has no parent).
    static QTreeWidgetItem* GetTreeviewRoot(QTreeWidgetItem* node);
    // The user of the selected node's root; 0 when nothing is selected.
    qint32 selectedUser() const;

    // Whether a user is named by a row of another table.
    static bool UsedInCF(qint32 user);
    static bool UsedInJHJLB(qint32 user);
    static bool UsedInBYB_CJ(qint32 user);
    static bool UsedInBYB_JZ(qint32 user);
    static bool UsedInBY_YJB(qint32 user);

protected:
    // Coming back to the window (from another desk's window or one of its
    // own) rebuilds the tree, keeping the selected node where it still is.
    bool event(QEvent* e) override;

private:
    void add();
    void change();
    void remove();
    void refill();
    void refillKeepingSelection();
    // Whether `user` still has its row; tells the clerk and rebuilds the tree
    // when another desk has deleted it.
    bool stillThere(qint32 user);

    QTreeWidget* m_tree = nullptr;
    bool m_refilling = false;
};

}  // namespace his::userrights
