/*
 * Builds the database desk's window from a table of picture buttons and sends each press to a
 * component through callModule(). The table's picture numbers and control names tie the parts
 * together: hovering and activation light a button by its number plus one, and clicked() chooses
 * the action by control name. The location label is written on first showing from a value read
 * beforehand on another thread, and later by asking the component anew. Coming back from another
 * program lights the first button and rewrites the label, while closing one of the desk's own
 * boxes does not.
 */
#include "datamanager.h"

#include "callmodule.h"
#include "deskconfig.h"
#include "modules.h"
#include "pictures.h"
#include "registry.h"
#include "twips.h"
#include "widgets.h"

#include "manager.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <system_error>

namespace his::datadesk {

namespace {

constexpr int kButtonWidth = 170;

// `bitmap` is the normal picture and `bitmap` + 1 the lit one, so numbers go up by two: 101 is
// Picture1 at rest, 102 is Picture1 lit. `control` must match the names that clicked() and
// activated() compare with.
struct Place {
    const char* control;
    int bitmap;
    const char* caption;
    int left, top;  // twips
    int block, row, column;  // on the grid the arrow keys move on
};

// This order becomes that of m_buttons, which is handed to setFocusOrder().
const Place kButtons[] = {
    {"Picture1", 101, "选择数据库", 750, 1050, 0, 0, 0},
    {"Picture2", 103, "数据库升级", 3600, 1050, 0, 0, 1},
    {"Picture3", 105, "新建数据库", 750, 1950, 0, 1, 0},
    {"Picture5", 109, "整理数据库", 3600, 1950, 0, 1, 1},
    {"Picture4", 107, "退出系统", 3600, 3150, 1, 0, 1},
};

}  // namespace

Manager::Manager(QWidget* parent) : ui::BorderlessDialog(parent)
{
    setObjectName(QStringLiteral("Manager"));
    setWindowTitle(QStringLiteral("数据库管理"));
    setModal(false);
    setFixedSize(ui::twipsSize(6900, 4500));
    setCloseIcon(true);
    connect(this, &ui::BorderlessDialog::closeIconClicked, this, &QWidget::close);

    m_block = new QFrame(this);
    m_block->setObjectName(QStringLiteral("Shape1"));
    m_block->setStyleSheet(QStringLiteral(
        "QFrame { border: 2px solid #1f4e9c; border-radius: 14px; background: rgba(255,255,255,110); }"));
    m_block->setGeometry(ui::twipsRect(450, 750, 6000, 1950));

    for (const Place& p : kButtons) {
        desk::MenuButton plan;
        plan.control = QString::fromLatin1(p.control);
        plan.bitmap = p.bitmap;
        plan.caption = QString::fromUtf8(p.caption);
        plan.block = p.block;
        plan.row = p.row;
        plan.column = p.column;
        plan.width = kButtonWidth;
        auto* b = new desk::PictureButton(plan, this);
        m_buttons << b;
        b->setBitmap(p.bitmap, picture(p.bitmap));
        b->move(ui::twips(p.left), ui::twips(p.top));
        b->raise();
        connect(b, &desk::PictureButton::hovered, this,
                [this](desk::PictureButton* self) { SetImagePicture(self, self->plan().bitmap + 1); });
        connect(b, &desk::PictureButton::clicked, this, &Manager::clicked);
    }
    desk::PictureButton::setFocusOrder(m_buttons);

    m_location = new QLabel(QStringLiteral("当前数据库位置："), this);
    m_location->setObjectName(QStringLiteral("Label1"));
    m_location->setFont(ui::systemFont(8.25));
    m_location->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    m_location->setGeometry(ui::twipsRect(300, 4500 - 300 - 330, 6900 - 600, 330));

    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Manager::SetImagePicture(desk::PictureButton* button, int id)
{
    desk::PictureButton::light(m_buttons, m_pictures, button, id);
}

QPixmap Manager::picture(int id) { return desk::PictureButton::picture(m_buttons, m_pictures, id); }

// There are two ways of having nothing: a future that is not valid when no thread could be
// started, and a nullopt when the read itself failed. A future from std::async waits for its
// thread when destroyed, so dropping it unread still takes as long as the read.
std::future<std::optional<QString>> readLocationAhead()
{
    try {
        return std::async(std::launch::async, []() -> std::optional<QString> {
            try {
                // An exception that left this lambda would be thrown again by get() in
                // ShowDQSJKWZ(), so failures end here and the window repeats the read.
                auto keeper =
                    registry::create<modules::IDataKeeper>(QString::fromLatin1(modules::IDataKeeper::ClassId));
                if (keeper)
                    return keeper->GetCurrentDatabasePath();
            } catch (...) {
                // Read again, and reported, where the window shows it.
            }
            return std::nullopt;
        });
    } catch (const std::system_error&) {
        return {};
    }
}

// Must come before the window is shown, since the first showEvent already uses the value.
void Manager::takeLocationReadAhead(std::future<std::optional<QString>> location)
{
    m_locationAhead = std::move(location);
}

void Manager::ShowDQSJKWZ()
{
    QString path;
    std::optional<QString> ahead;
    // get() waits if the thread is still reading and leaves the future invalid, so this branch is
    // taken once at most.
    if (m_locationAhead.valid())
        ahead = m_locationAhead.get();  // once: every later showing reads it anew
    // Without a value read ahead the component is asked here; if that call fails, the label keeps
    // its former text.
    if (ahead)
        path = *ahead;
    else if (!callModule<modules::IDataKeeper>(this, [&](modules::IDataKeeper& m) { path = m.GetCurrentDatabasePath(); }))
        return;
    // The component answers with the literal text "Null" when no data file is set.
    if (path == QLatin1String("Null"))
        m_location->setText(QStringLiteral("没有指定当前数据库！"));
    else
        m_location->setText(QStringLiteral("当前数据库位置：") + path);
}

// Null for an unknown name; activated() uses the result unchecked and so needs Picture1 in
// kButtons.
desk::PictureButton* Manager::button(const QString& control) const
{
    for (desk::PictureButton* b : m_buttons) {
        if (b->plan().control == control)
            return b;
    }
    return nullptr;
}

// Lit is not stored separately but read from the picture shown: number + 1. Null when no button is
// lit.
desk::PictureButton* Manager::litButton() const
{
    for (desk::PictureButton* b : m_buttons) {
        if (b->bitmap() == b->plan().bitmap + 1)
            return b;
    }
    return nullptr;
}

void Manager::activated()
{
    SetImagePicture(button(QStringLiteral("Picture1")), 102);
    // Enter presses what is lit.
    button(QStringLiteral("Picture1"))->setFocus(Qt::ActiveWindowFocusReason);
    ShowDQSJKWZ();
}

// Only the first showing counts as an activation here; later ones are left to event().
void Manager::showEvent(QShowEvent* e)
{
    ui::BorderlessDialog::showEvent(e);
    if (!m_shownOnce) {
        m_shownOnce = true;
        activated();
    }
}

bool Manager::event(QEvent* e)
{
    // The window becomes active again when the clerk comes back from another
    // program; the desk's own message boxes and file dialogs do not count.
    if (e->type() == QEvent::WindowDeactivate) {
        // When one of the desk's own boxes takes over, activeWindow() is that box and m_away stays
        // false. It is null only when the focus went to another program.
        m_away = QApplication::activeWindow() == nullptr;
    } else if (e->type() == QEvent::WindowActivate && m_away) {
        m_away = false;
        // Before the first showing nothing is done, as showEvent() will do it.
        if (m_shownOnce)
            activated();
    }
    return ui::BorderlessDialog::event(e);
}

// Esc is accepted here so that the base class does not get to act on it.
void Manager::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    ui::BorderlessDialog::keyPressEvent(e);
}

// The label is rewritten after Picture1 and Picture3 only; the other actions leave it alone. A
// control name not listed here does nothing.
void Manager::clicked(desk::PictureButton* b)
{
    const QString control = b->plan().control;
    if (control == QLatin1String("Picture1")) {
        callModule<modules::IDataKeeper>(this, [](modules::IDataKeeper& m) { m.ShowXZSJK(); });
        ShowDQSJKWZ();
    } else if (control == QLatin1String("Picture2")) {
        callModule<modules::IDatabaseUpgrade>(this, [](modules::IDatabaseUpgrade& m) { m.ShowSJKSJ(); });
    } else if (control == QLatin1String("Picture3")) {
        callModule<modules::IDataKeeper>(this, [](modules::IDataKeeper& m) { m.ShowXJSJK(); });
        ShowDQSJKWZ();
    } else if (control == QLatin1String("Picture5")) {
        callModule<modules::IDataKeeper>(this, [](modules::IDataKeeper& m) { m.ShowZLSJK(); });
    } else if (control == QLatin1String("Picture4")) {
        close();
    }
}

}  // namespace his::datadesk
