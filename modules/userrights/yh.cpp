/*
 * Shows one user's name, password boxes and a tree of functions to tick, and saves them as a
 * single unit. load() must run before exec(): it decides between a new user (m_newName set, m_user
 * 0) and the one in EditedUser(), and build() fills the tree. save() compares the boxes, hashes
 * the password, opens the transaction and lets write() insert a new user's row and store what
 * rights() collects. Members and EditedUser() keep the new number only when the commit has
 * succeeded.
 */
#include "yh.h"

#include "callmodule.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "module1.h"
#include "password.h"
#include "pictures.h"
#include "qsryhm.h"
#include "twips.h"
#include "users.h"
#include "widgets.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

namespace his::userrights {

namespace {
// KeyRole holds a node's text key, "3_node" for system 3 and "3_12_node" for its function 12.
// FunctionRole holds the function's NBBH, the number a save passes on.
constexpr int KeyRole = Qt::UserRole;
constexpr int FunctionRole = Qt::UserRole + 1;

QLabel* makeLabel(const QString& text, QWidget* parent, const QString& name, const QRect& at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(at);
    return label;
}
}  // namespace

yh::yh(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("yh"));
    setWindowTitle(QStringLiteral("权限"));
    setFixedSize(ui::twipsSize(4230, 6120));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    makeLabel(QStringLiteral("用户名："), this, QStringLiteral("Label1"), ui::twipsRect(120, 450, 1250, 330));
    makeLabel(QStringLiteral("口令："), this, QStringLiteral("Label2"), ui::twipsRect(120, 850, 1250, 330));
    makeLabel(QStringLiteral("确认口令："), this, QStringLiteral("Label3"), ui::twipsRect(120, 1250, 1250, 330));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setEnabled(false);
    // The box is disabled, so the Disabled colour group is the one drawn; it is given the tooltip
    // colours in place of the greyed ones.
    QPalette tip = m_name->palette();
    const QColor tipColour = tip.color(QPalette::ToolTipBase);
    tip.setColor(QPalette::Disabled, QPalette::Base, tipColour);
    tip.setColor(QPalette::Disabled, QPalette::Text, tip.color(QPalette::Active, QPalette::ToolTipText));
    m_name->setPalette(tip);
    m_name->setGeometry(ui::twipsRect(1420, 450, 2550, 330));

    m_password = ui::makePasswordBox(this, QStringLiteral("Text2"));
    m_password->setGeometry(ui::twipsRect(1420, 850, 2550, 330));
    m_confirm = ui::makePasswordBox(this, QStringLiteral("Text3"));
    m_confirm->setGeometry(ui::twipsRect(1420, 1250, 2550, 330));

    m_tree = makeRightsTree(this);
    m_tree->setGeometry(ui::twipsRect(150, 1700, 3930, 3650));

    auto* save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("CommandButton1"));
    save->setGeometry(ui::twipsRect(1480, 5550, 1150, 380));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2820, 5550, 1150, 380));
    connect(save, &QPushButton::clicked, this, &yh::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (owner)
        move(owner->geometry().center() - rect().center());
}

// The other constructor builds the widgets; a set m_newName is what makes load() and write() treat
// the user as new.
yh::yh(const QString& newName, QWidget* owner) : yh(owner)
{
    m_newName = newName;
}

void yh::load()
{
    m_tree->clear();
    m_name->clear();
    m_password->clear();
    m_confirm->clear();
    if (m_newName) {
        // A user of the name prompt: no row yet, no grants.
        m_user = 0;
        // True although there is no row yet, because save() takes a false m_found to mean that
        // there is nobody to write.
        m_found = true;
        m_name->setText(*m_newName);
        build();
        return;
    }
    m_user = EditedUser();
    {
        // Covers the name and the tree together. build() opens another ReadTransaction inside this
        // one, so the class has to allow nesting.
        db::ReadTransaction read(state().database());
        db::Query user = state().database().query(QStringLiteral("SELECT YHM FROM sys_YHB WHERE NBBH = ?"), {m_user});
        m_found = user.next();
        if (m_found) {
            m_name->setText(user.text(QStringLiteral("YHM")));
            build();
        }
    }
    // Shown after the block, so the read transaction does not stay open while the message waits
    // for the clerk.
    if (!m_found)
        ui::error(parentWidget(), QStringLiteral("严重错误！"));
}

void yh::build()
{
    db::Database& db = state().database();
    db::ReadTransaction read(db);
    // The grants as key texts in the same form as the function nodes below: system 2 with function
    // 5 gives "2_5_node". For a new user the set stays empty and every function starts unticked.
    QSet<QString> granted;
    if (m_user != 0) {
        db::Query q = db.query(QStringLiteral("SELECT XTBH, GNBH FROM sys_YH_GN_cx WHERE NBBH = ?"), {m_user});
        while (q.next())
            granted.insert(QStringLiteral("%1_%2_node").arg(q.integer(QStringLiteral("XTBH")))
                               .arg(q.integer(QStringLiteral("GNBH"))));
    }

    // System nodes by number, so that each function row finds its parent directly; value() gives
    // null for a number without a node.
    QHash<qint64, QTreeWidgetItem*> systems;
    {
        db::Query q = db.query(QStringLiteral("SELECT XTBH, XTMC FROM sys_xtb ORDER BY XTBH"));
        while (q.next()) {
            const qint64 system = q.integer(QStringLiteral("XTBH"));
            auto* node = new QTreeWidgetItem(m_tree, {q.text(QStringLiteral("XTMC"))});
            node->setData(0, KeyRole, QStringLiteral("%1_node").arg(system));
            node->setIcon(0, treePicture(2));
            // A system's own tick means nothing and ticks nothing below it.
            node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            node->setCheckState(0, Qt::Unchecked);
            systems.insert(system, node);
        }
    }

    db::Query q = db.query(QStringLiteral("SELECT NBBH, XTBH, GNBH, GNMC FROM sys_GNB ORDER BY XTBH, GNBH"));
    while (q.next()) {
        // A function whose system has no row gets no node, and rights() therefore cannot report it
        // either.
        QTreeWidgetItem* parent = systems.value(q.integer(QStringLiteral("XTBH")));
        if (!parent)
            continue;
        const QString key = QStringLiteral("%1_%2_node").arg(q.integer(QStringLiteral("XTBH")))
                                .arg(q.integer(QStringLiteral("GNBH")));
        auto* node = new QTreeWidgetItem(parent, {q.text(QStringLiteral("GNMC"))});
        node->setData(0, KeyRole, key);
        node->setData(0, FunctionRole, q.integer(QStringLiteral("NBBH")));
        node->setIcon(0, treePicture(3));
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        node->setCheckState(0, granted.contains(key) ? Qt::Checked : Qt::Unchecked);
    }
    m_tree->expandAll();
}

bool yh::examText1() const
{
    // Two empty boxes match as well; rights() then asks for the password to be kept.
    return m_password->text() == m_confirm->text();
}

// Walks the two levels of the tree and counts ticks on functions only, passing over those on
// systems. With 7 and 9 ticked under the first system and 12 under the second, functions becomes
// 7, 9, 12.
users::Rights yh::rights(const QString& typedHash) const
{
    users::Rights r;
    r.kl = typedHash;
    // Empty boxes keep the password; a user who has none yet gets the empty
    // password.
    r.keepPassword = m_password->text().isEmpty();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* system = m_tree->topLevelItem(i);
        for (int j = 0; j < system->childCount(); ++j) {
            QTreeWidgetItem* function = system->child(j);
            if (function->checkState(0) == Qt::Checked)
                r.functions << function->data(0, FunctionRole).toLongLong();
        }
    }
    return r;
}

// Needs the transaction opened by save(). After a false return save() does not commit, so a user
// row inserted here is not kept when saveRights refuses.
bool yh::write(const QString& typedHash)
{
    db::Database& db = state().database();
    // A local copy takes the number of the inserted row; m_user follows only when everything has
    // been written.
    qint32 user = m_user;
    // When the query already finds the name, the || stops before the insert is tried. A refusal
    // from either side counts as a taken name.
    if (m_newName) {
        // The name prompt admitted the name; another desk may have taken it
        // since.
        if (db.exists(QStringLiteral("SELECT 1 FROM sys_YHB WHERE YHM = ?"), {*m_newName})
            || !writeUnlessRepeat(db, QStringLiteral("sys_YHB"), QStringLiteral("YHM"), *m_newName, 0,
                                  [&] { user = qint32(qsryhm::SaveToYHB(*m_newName)); })) {
            m_nameTaken = true;
            return false;
        }
    }
    // False: removed by another desk since the window was filled.
    if (!users::saveRights(db, user, rights(typedHash)))
        return false;
    m_user = user;
    return true;
}

void yh::save()
{
    if (!examText1()) {
        ui::error(this, QStringLiteral("'口令'与'确认口令'不同，\r\n请重新输入口令及确认口令"));
        m_password->clear();
        m_confirm->clear();
        m_password->setFocus();
        return;
    }
    if (!m_found) {
        // No user to write: nothing changes.
        accept();
        return;
    }
    bool written = false;
    // write() changes m_user before the commit, so a failed commit has to put the old number back.
    // For a new user that is 0.
    const qint32 before = m_user;
    QString notSaved;
    const bool saved = guarded(this, [&] {
        // The hash takes a while: made before the data file is taken.
        const QString typedHash = password::hash(m_password->text());
        // Leaving the lambda without a commit, by the return below or by an exception, gives up
        // what write() did.
        db::Transaction t(state().database());
        written = write(typedHash);
        if (!written)
            return;
        try {
            t.commit();
        } catch (const db::DbError& e) {
            // An error that leaves the transaction open goes on to guarded, and the window stays
            // for another try. One that ended it becomes a text, shown once the lambda is done.
            if (!e.transactionEnded())
                throw;
            notSaved = ui::notSavedText(e, QStringLiteral("用户"));
        }
    });
    if (!notSaved.isEmpty()) {
        // The engine ended the transaction: nothing of the user was kept,
        // and the window closes.
        m_user = before;
        ui::error(this, notSaved, QStringLiteral("错误"));
        reject();
        return;
    }
    if (!saved) {
        m_user = before;  // a new user's row went with the rollback
        // Cleared so that a failed attempt does not make the name prompt report a taken name.
        m_nameTaken = false;
        return;
    }
    if (written) {
        // Reached only after the commit, so the number belongs to a row that was kept.
        EditedUser() = m_user;
        accept();
        return;
    }
    // A taken name is left to the prompt, which shows its own refusal once this window closes. The
    // message here is for a user whose row has gone.
    if (!m_nameTaken)
        ui::error(this, QStringLiteral("严重错误！"));
    reject();
}

}  // namespace his::userrights
