#pragma once

// ResultSheet: the maximised result-list window of a query, with
// an ordinary border and no control box; five buttons along the top (add,
// delete, change, "打印(预览)(&P)", "关闭(&ESC)", captions and order given by
// each list); the sheet F1Book1 630 twips from the top, as wide as the window
// and down to its bottom; the hidden ProgressPanel Picture1 in the middle.
//
// A list derives from it, builds its SheetFillPlan in fillSheet() and calls
// runFill(db, plan), and overrides the handlers it has:
//
//   class ghscx_xs : public ResultSheet {
//       void fillSheet() override { runFill(db(), plan()); }
//       void changeRecord(qint32 key) override { ...; execChild(ghsxg); }
//       void onDelete() override { if (!rightHeld()) ...; qint32 key;
//                                  if (!selectedRecord(&key)) return; ...; refill(); }
//       void onAdd() override { execChild(ghszj); }
//   };
//
// The fill runs on first show and after each child window that the list
// opened returns (execChild / afterChild), never on every activation; the
// delete handlers call refill() directly. While a fill runs: no second fill
// starts, the window cannot close (Esc, close button and the window system's
// close request are ignored), and the sheet's clicks, double clicks and right
// clicks are ignored.
//
// The keys choose rows as clicks do. The window opens with its focus in the
// sheet. When Tab or Shift+Tab brings the focus into the sheet, or a fill
// ends with the focus in it, and no record is chosen (the fill leaves the
// active cell on the totals row), the active cell goes to the heading row,
// at the top, in its first column shown, so that Down chooses the first
// record; a record chosen before stays chosen and is brought into sight.
// Nothing is chosen by the focus alone (no SelectionChanged).

#include "sheetfill.h"

#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

class QMenu;
class QPushButton;

namespace his {

class ProgressPanel;
class SheetGrid;

class ResultSheet : public QDialog {
    Q_OBJECT
    // True once the list has been filled and no fill is running: what a
    // clerk (or a test acting as one) waits for before reading the rows.
    Q_PROPERTY(bool listReady READ listReady)
public:
    enum class Button { Add, Delete, Change, Print, Close };

    struct Setup {
        QString caption;                          // the window title
        // The top buttons from left to right with their captions.
        QList<std::pair<Button, QString>> buttons = {
            {Button::Add, QStringLiteral("增加(&A)")},
            {Button::Delete, QStringLiteral("删除(&R)")},
            {Button::Change, QStringLiteral("修改(&E)")},
            {Button::Print, QStringLiteral("打印(预览)(&P)")},
            {Button::Close, QStringLiteral("关闭(&ESC)")},
        };
        // Object names; by default command4 change, Command5 delete,
        // Command6 add, Command1 print, Command2 close (the original's).
        QHash<Button, QString> objectNames;
        std::optional<Button> defaultButton;      // e.g. Change on the supplier list
        QString cancelCaption = QStringLiteral("取消(&Q)");
        bool progressBar = true;
        bool cancelIsDefault = false;             // the panel's cancel is the default button
        bool popupMenu = false;                   // right click pops up "文件": "修改", "删除"
        bool closeOnEsc = true;                   // "关闭" lists do not answer Esc
        bool resizeSheet = true;                  // the sheet follows the window's size

        // The top buttons of a list whose rows are changed in place:
        // 修改(&E), 删除(&R), 增加(&A), 打印(预览)(&P), 关闭(&ESC).
        static QList<std::pair<Button, QString>> changeFirst();
        // A statistics sheet: 打印(预览)(&P), the default button, and
        // 关闭(&ESC); the panel's cancel "取消".
        static Setup statistics(const QString& caption);
    };

    explicit ResultSheet(const Setup& setup, QWidget* parent = nullptr);
    ~ResultSheet() override;

    SheetGrid* F1Book1 = nullptr;
    ProgressPanel* Picture1 = nullptr;
    QPushButton* button(Button b) const;
    QMenu* fileMenu() const { return m_menu; }    // null without popupMenu
    SheetFill& fill() { return *m_fill; }

    // Enables or disables the five top buttons together.
    void CommandEnabled(bool enabled);

    // The selected record: true only when 1 < ActiveRow < RowCount (not the
    // heading, not the totals row); *key := CellNumber(ActiveRow, 1) rounded.
    bool selectedRecord(qint32* key = nullptr) const;

    // Runs the list's fill unless one runs already.
    void refill();
    bool filling() const;
    // The stop flag `zd` of the running fill.
    bool zd() const;
    // Whether the first fill has run (the list is ready).
    bool filledOnce() const { return m_filledOnce; }
    bool listReady() const { return m_filledOnce && !filling(); }

    // Shows a child window modally and refills when it returns.
    int execChild(QDialog& child);
    // Runs a child (a module call that shows a window) and refills after it.
    void afterChild(const std::function<void()>& child);

    // The handlers (buttons, double click, popup entries).
    void changeClicked();
    void deleteClicked();
    void addClicked();
    void printClicked();
    void closeClicked();

protected:
    // The list's fill: build the plan and call runFill.
    virtual void fillSheet() = 0;
    int runFill(db::Database& db, const SheetFillPlan& plan);

    virtual void onAdd() {}
    // Default: changeRecord with the selected record's key, else nothing.
    virtual void onChange();
    virtual void changeRecord(qint32 /*key*/) {}
    // The list's own (it tests its right first, then selectedRecord).
    virtual void onDelete() {}
    // Default: his::printSheet of F1Book1.
    virtual void onPrint();
    // A double click on the sheet; default: the change handler.
    virtual void onDoubleClick(int row, int col);

    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void reject() override;

private:
    void layoutSheet();
    void showFocusInSheet();
    void popup(int row, int col);

    Setup m_setup;
    QHash<Button, QPushButton*> m_buttons;
    SheetFill* m_fill = nullptr;
    QMenu* m_menu = nullptr;
    bool m_shownOnce = false;
    bool m_filledOnce = false;
    bool m_refillQueued = false;
    bool m_inFill = false;
};

}  // namespace his
