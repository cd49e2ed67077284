/*
 * Lists users, systems and granted functions as a three-level tree and starts adding, changing and
 * deleting users from it. load() has to succeed before the window is shown. Form_Activate()
 * rebuilds the whole tree; the button handlers reach it through refill(), and a window activation
 * through refillKeepingSelection(). The text key on each node links these parts: it places grants,
 * gives the selected user's number and finds the selection again after a rebuild.
 */
#include "yhjqx.h"

#include "callmodule.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "qsryhm.h"
#include "twips.h"
#include "widgets.h"
#include "users.h"
#include "yh.h"

#include <QGuiApplication>
#include <QHash>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

namespace his::userrights {

namespace {
constexpr int KeyRole = Qt::UserRole;

// Keys spell the path from the root: user 7 is "7_node", system 2 below it "7_2_node", function 5
// below that "7_2_5_node". selectedUser() cuts the number out of the root's key, so a change of
// form has to be made there too.
QString rootKey(qint64 user) { return QStringLiteral("%1_node").arg(user); }
QString systemKey(qint64 user, qint64 system) { return QStringLiteral("%1_%2_node").arg(user).arg(system); }

// `sql` must be plain Latin-1 text with exactly one ? for the user's number.
bool usedIn(const char* sql, qint32 user)
{
    return state().database().exists(QString::fromLatin1(sql), {user});
}
}  // namespace

yhjqx::yhjqx(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("yhjqx"));
    setWindowTitle(QStringLiteral("用户及权限"));
    setFixedSize(ui::twipsSize(5385, 5535));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_tree = makeRightsTree(this);
    m_tree->setGeometry(ui::twipsRect(150, 420, 3650, 4950));
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { change(); });

    struct ButtonInfo {
        const char* caption;
        const char* name;
        int top;
        void (yhjqx::*handler)();
    };
    const ButtonInfo buttons[] = {
        {"增加(A)", "CommandButton1", 600, &yhjqx::add},
        {"修改(E)", "CommandButton2", 1150, &yhjqx::change},
        {"删除(R)", "CommandButton3", 1700, &yhjqx::remove},
    };
    for (const ButtonInfo& b0 : buttons) {
        // The captions hold Chinese text and are read as UTF-8; the object names are plain ASCII.
        auto* b = ui::makeButton(QString::fromUtf8(b0.caption), this, QString::fromLatin1(b0.name));
        b->setGeometry(ui::twipsRect(3950, b0.top, 1250, 400));
        connect(b, &QPushButton::clicked, this, b0.handler);
    }
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton4"));
    close->setGeometry(ui::twipsRect(3950, 4970, 1250, 400));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Centred on the primary screen's free area, since the owner may be null.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.center() - rect().center());
}

bool yhjqx::load()
{
    // Checked before anything is read. The messages get no parent because this window is not
    // showing yet.
    if (state().yhnbbh != SuperUser) {
        ui::error(nullptr, QStringLiteral("该用户无此权限！只有超级用户才能进行此操作！"));
        return false;
    }
    return guarded(nullptr, [&] { Form_Activate(); });
}

// Lets a database error through to its caller: load() and refill() run it under guarded,
// refillKeepingSelection() catches it.
void yhjqx::Form_Activate()
{
    db::Database& db = state().database();
    db::ReadTransaction read(db);
    // Cleared only once the read transaction is open, so a failure to open it leaves the old tree
    // standing.
    m_tree->clear();

    // Read once into a list, because every user gets a node for each system, with or without
    // grants in it.
    QList<QPair<qint64, QString>> systems;
    {
        db::Query q = db.query(QStringLiteral("SELECT XTBH, XTMC FROM sys_xtb ORDER BY XTBH"));
        while (q.next())
            systems.append({q.integer(QStringLiteral("XTBH")), q.text(QStringLiteral("XTMC"))});
    }

    // Finds the system node a grant belongs under. The grants query has no ORDER BY, and with this
    // lookup their order does not matter for placing them.
    QHash<QString, QTreeWidgetItem*> byKey;
    db::Query users = db.query(QStringLiteral("SELECT NBBH, YHM FROM sys_YHB ORDER BY NBBH"));
    while (users.next()) {
        const qint64 user = users.integer(QStringLiteral("NBBH"));
        auto* root = new QTreeWidgetItem(m_tree, {users.text(QStringLiteral("YHM"))});
        root->setData(0, KeyRole, rootKey(user));
        root->setIcon(0, treePicture(1));
        for (const auto& [system, name] : systems) {
            auto* node = new QTreeWidgetItem(root, {name});
            node->setData(0, KeyRole, systemKey(user, system));
            node->setIcon(0, treePicture(2));
            byKey.insert(systemKey(user, system), node);
        }
    }

    db::Query grants = db.query(QStringLiteral("SELECT NBBH, XTBH, GNBH, GNMC FROM sys_YH_GN_cx"));
    while (grants.next()) {
        const qint64 user = grants.integer(QStringLiteral("NBBH"));
        const qint64 system = grants.integer(QStringLiteral("XTBH"));
        QTreeWidgetItem* parent = byKey.value(systemKey(user, system));
        if (!parent)
            continue;  // a grant of a user or system without its row
        auto* node = new QTreeWidgetItem(parent, {grants.text(QStringLiteral("GNMC"))});
        node->setData(0, KeyRole, QStringLiteral("%1_%2_%3_node").arg(user).arg(system)
                                      .arg(grants.integer(QStringLiteral("GNBH"))));
        node->setIcon(0, treePicture(3));
    }

    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

QTreeWidgetItem* yhjqx::GetTreeviewRoot(QTreeWidgetItem* node)
{
    while (node && node->parent())
        node = node->parent();
    return node;
}

qint32 yhjqx::selectedUser() const
{
    QTreeWidgetItem* root = GetTreeviewRoot(m_tree->currentItem());
    if (!root)
        return 0;
    // The root's key "12_node" loses its last five characters and leaves "12", so the result is
    // 12. This works from a function or system node as well, since the root is looked up first.
    QString key = root->data(0, KeyRole).toString();
    key.chop(5);  // "_node"
    return key.toInt();
}

bool yhjqx::UsedInCF(qint32 user)
{
    return usedIn("SELECT 1 FROM M_CF WHERE YH_NBBH = ?", user);
}

bool yhjqx::UsedInJHJLB(qint32 user)
{
    return usedIn("SELECT 1 FROM K_JHJLB WHERE YH_NBBH = ?", user);
}

// Only rows with SFZY = 1 count here and in UsedInBYB_JZ. The two differ in the column compared:
// YH_NBBH here, JZYH_NBBH there.
bool yhjqx::UsedInBYB_CJ(qint32 user)
{
    return usedIn("SELECT 1 FROM M_BYB WHERE SFZY = 1 AND YH_NBBH = ?", user);
}

bool yhjqx::UsedInBYB_JZ(qint32 user)
{
    return usedIn("SELECT 1 FROM M_BYB WHERE SFZY = 1 AND JZYH_NBBH = ?", user);
}

bool yhjqx::UsedInBY_YJB(qint32 user)
{
    return usedIn("SELECT 1 FROM M_BY_YJB WHERE YH_NBBH = ?", user);
}

// The selection goes back to the first user, and an error is handled by guarded instead of being
// passed over.
void yhjqx::refill()
{
    guarded(this, [&] { Form_Activate(); });
}

bool yhjqx::event(QEvent* e)
{
    // An activation while the window is hidden causes no refill; the base class gets the event in
    // every case.
    if (e->type() == QEvent::WindowActivate && isVisible())
        refillKeepingSelection();
    return BorderlessDialog::event(e);
}

void yhjqx::refillKeepingSelection()
{
    // An activation can arrive at almost any moment, so nothing is done during a running refill,
    // without a database or while a transaction is open on it.
    if (m_refilling || !state().db || state().db->inTransaction())
        return;
    m_refilling = true;
    QTreeWidgetItem* current = m_tree->currentItem();
    // Texts are kept, not item pointers, because Form_Activate() clears the tree and deletes its
    // items.
    const QString key = current ? current->data(0, KeyRole).toString() : QString();
    const QString root = current ? GetTreeviewRoot(current)->data(0, KeyRole).toString() : QString();
    try {
        Form_Activate();
    } catch (const db::DbError&) {
        // The file is busy for a moment: the tree waits for the next time.
    }
    // Tries the node itself, then its user: when "7_2_5_node" has gone, "7_node" is selected. If
    // neither is found, the selection made by Form_Activate() stays.
    for (const QString& wanted : {key, root}) {
        if (wanted.isEmpty())
            continue;
        QTreeWidgetItemIterator it(m_tree);
        while (*it && (*it)->data(0, KeyRole).toString() != wanted)
            ++it;
        if (*it) {
            m_tree->setCurrentItem(*it);
            break;
        }
    }
    m_refilling = false;
}

// Also false when the query itself fails; then there is no talk of a deleted user and no refill.
bool yhjqx::stillThere(qint32 user)
{
    bool there = true;
    if (!guarded(this, [&] {
            there = state().database().exists(QStringLiteral("SELECT 1 FROM sys_YHB WHERE NBBH = ?"), {user});
        }))
        return false;
    if (!there) {
        ui::error(this, QStringLiteral("该用户已被另一个工作台删除！"));
        refill();
    }
    return there;
}

void yhjqx::add()
{
    {
        // The inner block destroys the prompt before the tree is rebuilt.
        qsryhm prompt(this);
        prompt.exec();
    }
    refill();
}

void yhjqx::change()
{
    const qint32 user = selectedUser();
    if (user == 0 || !stillThere(user))
        return;
    // Has to be set before window.load(), which takes the user to open from it.
    EditedUser() = user;
    {
        // The rights window writes only when saved.
        yh window(this);
        if (guarded(this, [&] { window.load(); }))
            window.exec();
    }
    refill();
}

void yhjqx::remove()
{
    const qint32 user = selectedUser();
    if (user == 0)
        return;
    if (user == SuperUser) {
        ui::error(this, QStringLiteral("‘超级用户’不能删除！"));
        return;
    }
    QString refusal;
    // Starts as Removed, so the value means something only together with done: after an error it
    // still says Removed.
    users::Removal outcome = users::Removal::Removed;
    const bool done = guarded(this, [&] {
        outcome = users::remove(state().database(), user);
        refusal = users::refusal(outcome);
    });
    // Handled ahead of the other refusals because the tree still shows the deleted user and has to
    // be rebuilt.
    if (done && outcome == users::Removal::Gone) {
        ui::error(this, QStringLiteral("该用户已被另一个工作台删除！"));
        refill();
        return;
    }
    if (!refusal.isEmpty()) {
        ui::error(this, refusal);
        return;
    }
    if (done)
        refill();
}

}  // namespace his::userrights
