/*
 * Runs a dialog that shows a filled sheet under a row of buttons. The first showEvent() queues
 * refill(), which calls fillSheet() under a guard; runFill() passes a plan to the SheetFill
 * object, which works on the sheet and the progress panel. While filling() is true, the button
 * handlers, double click, context menu, Esc and closing do nothing, so that the sheet is not used
 * or closed in the middle of a fill. Child dialogs opened through execChild() or afterChild() are
 * followed by another refill.
 */
#include "resultsheet.h"

#include "callmodule.h"
#include "printsheet.h"
#include "progresspanel.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <cmath>

namespace his {

namespace {
constexpr int kSheetTop = 630;      // twips
constexpr int kButtonTop = 120;
constexpr int kButtonLeft = 120;
constexpr int kButtonWidth = 1455;
constexpr int kButtonHeight = 375;
constexpr int kButtonGap = 60;

// The object names used where the setup gives none for a role. Qt compares object names by case,
// so the lower-case "command4" has to be looked up as it is spelt here.
QString defaultName(ResultSheet::Button b)
{
    switch (b) {
    case ResultSheet::Button::Change: return QStringLiteral("command4");
    case ResultSheet::Button::Delete: return QStringLiteral("Command5");
    case ResultSheet::Button::Add: return QStringLiteral("Command6");
    case ResultSheet::Button::Print: return QStringLiteral("Command1");
    case ResultSheet::Button::Close: return QStringLiteral("Command2");
    }
    return {};
}
}  // namespace

// The order here is the order on the screen: the constructor places the buttons from left to right
// as it reads the list.
QList<std::pair<ResultSheet::Button, QString>> ResultSheet::Setup::changeFirst()
{
    return {
        {Button::Change, QStringLiteral("修改(&E)")},
        {Button::Delete, QStringLiteral("删除(&R)")},
        {Button::Add, QStringLiteral("增加(&A)")},
        {Button::Print, QStringLiteral("打印(预览)(&P)")},
        {Button::Close, QStringLiteral("关闭(&ESC)")},
    };
}

ResultSheet::Setup ResultSheet::Setup::statistics(const QString& caption)
{
    Setup s;
    s.caption = caption;
    s.buttons = {
        {Button::Print, QStringLiteral("打印(预览)(&P)")},
        {Button::Close, QStringLiteral("关闭(&ESC)")},
    };
    s.defaultButton = Button::Print;
    s.cancelCaption = QStringLiteral("取消");
    return s;
}

ResultSheet::ResultSheet(const Setup& setup, QWidget* parent) : QDialog(parent), m_setup(setup)
{
    // An ordinary border without control box: a title, no system menu, no
    // minimise, maximise or close buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(setup.caption);
    // The normal size first: a resize drops the maximised state.
    resize(ui::twipsSize(12000, 8000));
    setWindowState(windowState() | Qt::WindowMaximized);

    int x = kButtonLeft;
    for (const auto& [role, caption] : setup.buttons) {
        const QString name = setup.objectNames.value(role, defaultName(role));
        QPushButton* b = ui::makeButton(caption, this, name);
        b->setGeometry(ui::twipsRect(x, kButtonTop, kButtonWidth, kButtonHeight));
        // Each button starts 1515 twips after the one before: 120, 1635, 3150 and so on.
        x += kButtonWidth + kButtonGap;
        m_buttons.insert(role, b);
        switch (role) {
        case Button::Add: connect(b, &QPushButton::clicked, this, &ResultSheet::addClicked); break;
        case Button::Delete: connect(b, &QPushButton::clicked, this, &ResultSheet::deleteClicked); break;
        case Button::Change: connect(b, &QPushButton::clicked, this, &ResultSheet::changeClicked); break;
        case Button::Print: connect(b, &QPushButton::clicked, this, &ResultSheet::printClicked); break;
        case Button::Close: connect(b, &QPushButton::clicked, this, &ResultSheet::closeClicked); break;
        }
    }
    // A default role without a button in the setup gives a null pointer here and is passed over.
    if (setup.defaultButton)
        if (QPushButton* b = m_buttons.value(*setup.defaultButton)) b->setDefault(true);

    F1Book1 = new SheetGrid(this);
    F1Book1->setObjectName(QStringLiteral("F1Book1"));
    // However far the clerk scrolls, the columns keep their headings.
    F1Book1->keepHeadingsInView();
    // 630 twips from the top, as wide as the window; a list whose sheets stay
    // in fixed places (resizeSheet false) moves it where it wants.
    F1Book1->setGeometry(0, ui::twips(kSheetTop), width(), std::max(1, height() - ui::twips(kSheetTop)));
    Picture1 = new ProgressPanel(this, setup.cancelCaption, setup.progressBar);
    if (setup.cancelIsDefault) Picture1->cancelButton()->setDefault(true);
    m_fill = new SheetFill(*F1Book1, Picture1, this);
    m_fill->setCommandEnabled([this](bool on) { CommandEnabled(on); });
    // The sheet takes no input between these two signals; refill() lifts the block once more
    // itself.
    connect(m_fill, &SheetFill::started, this, [this] { F1Book1->setUserInputBlocked(true); });
    connect(m_fill, &SheetFill::finished, this, [this] { F1Book1->setUserInputBlocked(false); });

    connect(F1Book1, &SheetGrid::CellDoubleClicked, this, [this](int row, int col) {
        if (!filling()) onDoubleClick(row, col);
    });
    if (setup.popupMenu) {
        m_menu = new QMenu(QStringLiteral("文件"), this);
        m_menu->setObjectName(QStringLiteral("file"));
        QAction* edit = m_menu->addAction(QStringLiteral("修改"));
        edit->setObjectName(QStringLiteral("edit"));
        QAction* remove = m_menu->addAction(QStringLiteral("删除"));
        remove->setObjectName(QStringLiteral("remove"));
        connect(edit, &QAction::triggered, this, &ResultSheet::changeClicked);
        connect(remove, &QAction::triggered, this, &ResultSheet::deleteClicked);
        connect(F1Book1, &SheetGrid::CellRightClicked, this, &ResultSheet::popup);
    }
    layoutSheet();
}

ResultSheet::~ResultSheet() = default;

// Null for a role that the setup gave no button.
QPushButton* ResultSheet::button(Button b) const { return m_buttons.value(b); }

void ResultSheet::CommandEnabled(bool enabled)
{
    for (QPushButton* b : std::as_const(m_buttons)) b->setEnabled(enabled);
}

bool ResultSheet::selectedRecord(qint32* key) const
{
    const int row = F1Book1->ActiveRow();
    // The first and last rows are not records: with 10 rows only rows 2 to 9 give a key. On false
    // `key` is left as it was.
    if (!(1 < row && row < F1Book1->RowCount())) return false;
    // Column 1 must hold the record's number. The cell gives it as a floating value, so it is
    // rounded before the cast: 41.9999999 gives 42 and not 41.
    if (key) *key = qint32(std::nearbyint(F1Book1->CellNumber(row, 1)));
    return true;
}

// m_inFill covers the whole of fillSheet(), with whatever it does before and after the run;
// running() covers a run that was not started by refill().
bool ResultSheet::filling() const { return m_fill->running() || m_inFill; }
bool ResultSheet::zd() const { return m_fill->zd(); }

void ResultSheet::refill()
{
    // A call during a fill is dropped and not queued, so the running fill is the one whose rows
    // remain.
    if (filling()) return;
    m_inFill = true;
    // The destructor clears the flag on every way out, an exception included; a flag left set
    // would keep the dialog from closing.
    struct Done {
        ResultSheet* w;
        ~Done() { w->m_inFill = false; }
    } done{this};
    guarded(this, [this] { fillSheet(); });
    // Lifted here too, for a fill that failed after it started and did not reach the finished
    // signal.
    F1Book1->setUserInputBlocked(false);
    m_filledOnce = true;
    // The fill leaves the active cell on the totals row, out of sight: a
    // sheet that holds the window's focus shows it where a Tab into it
    // would.
    if (QWidget* f = focusWidget(); f && (f == F1Book1 || F1Book1->isAncestorOf(f)))
        showFocusInSheet();
}

int ResultSheet::runFill(db::Database& db, const SheetFillPlan& plan)
{
    // Sizes the sheet and centres the progress panel for the window as it is now, before the fill
    // begins.
    layoutSheet();
    const int rows = m_fill->run(db, plan);
    // Installing the same filter again only moves it to the front in Qt, so repeated fills do not
    // handle an event twice.
    F1Book1->view()->installEventFilter(this);
    return rows;
}

bool ResultSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == F1Book1->view()) {
        // Only focus gained by Tab or Shift+Tab moves the active cell; a mouse click keeps the
        // cell that was clicked.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !filling())
            showFocusInSheet();
    }
    return QDialog::eventFilter(watched, event);
}

void ResultSheet::showFocusInSheet()
{
    QTableView* v = F1Book1->view();
    const int cols = F1Book1->ColCount();
    if (F1Book1->RowCount() < 1 || cols < 1)
        return;
    int row = F1Book1->ActiveRow(), col = F1Book1->ActiveCol();
    // The active cell is kept on a record; from any other row, such as the totals row, it goes to
    // row 1.
    if (!selectedRecord())
        row = 1;
    // The grid counts columns from 1 and the view from 0. The range is tested first, so the view
    // is not asked about a column past the last. With columns 1 and 2 hidden the search stops at
    // 3; with all hidden it stops at the last column.
    if (col > cols || v->isColumnHidden(col - 1)) {
        col = 1;
        while (col < cols && v->isColumnHidden(col - 1)) ++col;
    }
    if (row != F1Book1->ActiveRow() || col != F1Book1->ActiveCol())
        F1Book1->setActiveCell(row, col);
    F1Book1->Refresh();
    v->scrollTo(v->currentIndex());
}

int ResultSheet::execChild(QDialog& child)
{
    const int r = child.exec();
    // The list is read again whatever the child returned, a cancelled one included.
    refill();
    return r;
}

void ResultSheet::afterChild(const std::function<void()>& child)
{
    child();
    // Not reached when `child` throws; the exception goes to the caller and the sheet stays as it
    // was.
    refill();
}

void ResultSheet::changeClicked()
{
    if (filling()) return;
    guarded(this, [this] { onChange(); });
}

void ResultSheet::deleteClicked()
{
    if (filling()) return;
    guarded(this, [this] { onDelete(); });
}

void ResultSheet::addClicked()
{
    if (filling()) return;
    guarded(this, [this] { onAdd(); });
}

void ResultSheet::printClicked()
{
    if (filling()) return;
    onPrint();
}

void ResultSheet::closeClicked()
{
    if (filling()) return;
    done(QDialog::Rejected);
}

void ResultSheet::onChange()
{
    qint32 key = 0;
    // Without a selected record the click does nothing.
    if (selectedRecord(&key)) changeRecord(key);
}

void ResultSheet::onPrint() { printSheet(this, *F1Book1); }

// Goes through changeClicked() and so gets its filling test and its guard.
void ResultSheet::onDoubleClick(int, int) { changeClicked(); }

void ResultSheet::popup(int, int)
{
    if (filling() || !m_menu) return;
    // The menu opens at the mouse pointer, so the cell's row and column are not needed. popup()
    // returns at once; the choice arrives later through the actions' signals.
    m_menu->popup(QCursor::pos());
}

void ResultSheet::showEvent(QShowEvent* e)
{
    // Maximised: where no window manager maximises, as large as the screen
    // leaves for windows, so that every button lies inside it.
    if (windowState() & Qt::WindowMaximized)
        if (QScreen* s = screen())
            setGeometry(s->availableGeometry());
    QDialog::showEvent(e);
    layoutSheet();
    if (!m_shownOnce) {
        // Set at the first showing, so showing the dialog again does not start a fill by itself.
        m_shownOnce = true;
        // The keys start in the sheet, whenever the window manager makes
        // the window active: held from now on, the focus does not go to the
        // first button when the window becomes active after its fill.
        if (!focusWidget())
            F1Book1->setFocus(Qt::OtherFocusReason);
        // The first activation: fill once the window is on the screen.
        m_refillQueued = true;
        // A timer of 0 runs after control is back in the event loop, so showEvent() has ended by
        // then. With `this` as its context the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_refillQueued = false;
            refill();
        });
    }
}

void ResultSheet::layoutSheet()
{
    const int top = ui::twips(kSheetTop);
    if (m_setup.resizeSheet) {
        const int h = height() - top;
        // In a window no taller than 630 twips nothing is left below the buttons; the sheet then
        // keeps its former height and does not get a zero or negative one.
        F1Book1->setGeometry(0, top, width(), h > 0 ? h : F1Book1->height());
    }
    // Centred even when the sheet keeps a fixed place, since the panel's position depends on the
    // window's size.
    Picture1->centre();
}

void ResultSheet::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    layoutSheet();
}

void ResultSheet::closeEvent(QCloseEvent* e)
{
    if (filling()) {
        // The fill is still using the sheet and the panel further up the call stack, so the window
        // has to stay open.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void ResultSheet::keyPressEvent(QKeyEvent* e)
{
    // QDialog would answer Esc with reject(). Accepting the key here ends it, so it does not pass
    // on to a parent either.
    if (e->key() == Qt::Key_Escape && (!m_setup.closeOnEsc || filling())) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ResultSheet::reject()
{
    // Tested here as well because QDialog calls reject() itself, from its Esc handling and from
    // its close event.
    if (filling()) return;
    QDialog::reject();
}

}  // namespace his
