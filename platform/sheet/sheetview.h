#pragma once

// The grid's state and its view, inside the sheet library: the view takes
// the clerk's keys and mouse and moves the active cell and the block; the
// delegate opens the cell editor and paints texts that run on into empty
// cells.

#include "keptitems.h"
#include "sheetgrid.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace his {

class SheetHeadings;
class SheetModel;

struct SheetPrivate {
    SheetModel* model = nullptr;
    SheetView* view = nullptr;
    int activeRow = 1, activeCol = 1;
    bool block = false;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool editing = false;
    bool committing = false;
    bool aborted = false;
    int editRow = 0, editCol = 0;
    bool syncing = false;
    bool blocked = false;
    bool keepHeadings = false;
    QPointer<SheetHeadings> headings;
    mutable bool syncPending = false;
    mutable bool fitPending = false;
    QMetaObject::Connection awaitContent[2];
    QString error;
};

// The view: the active cell moves before the click events are emitted; Enter
// and Esc pass to the window unless an edit is open; Tab leaves the grid.
class SheetView : public QTableView {
public:
    explicit SheetView(SheetGrid* grid);

    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    QWidget* editorOf(const QModelIndex& i) const { return indexWidget(i); }

    void finishEditor(QWidget* editor)
    {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    void abortEditor(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::RevertModelCache); }

    void keyboardSearch(const QString&) override {}

    // A row shown is never one under the kept headings.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    // Under a text that runs on into the empty cells to its right, the grid
    // lines it crosses are hidden, as in a cell as wide as the text's room.
    void paintEvent(QPaintEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void hideLinesUnderRunningTexts(const QRect& dirty);
    struct Snap { int row, col; bool block; int r1, c1, r2, c2; };
    Snap snapshot() const;
    // A key that moves the active cell moves it from a cell of a hidden
    // column (a list's key column) as from the nearest column shown, to
    // its right if there is one: the keys never stay stuck where nothing
    // shows.
    void leaveHiddenColumn();
    // Takes the active cell and the block from the view after the user acted.
    void afterUserAction(const Snap& before);

    SheetGrid* g;
    QPersistentModelIndex pressed;
};

// The editor of an open cell: a line edit; its commit goes through the grid,
// which raises CellEditEnded before anything is stored.
class SheetDelegate : public ui::KeptItemDelegate {
public:
    explicit SheetDelegate(SheetGrid* grid) : KeptItemDelegate(grid), g(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override;
    // Each cell through its kept picture, which paintItem makes. A
    // left-aligned text wider than its cell runs on into the empty cells to
    // its right, as in a spreadsheet: each empty cell paints the part of
    // the text from its left that reaches into it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The cell itself, which its kept picture holds: a cell of one line of
    // text, neither chosen nor focused, with its text laid out once, as
    // Fusion paints a view's item; others by the style.
    void paintItem(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SheetGrid* g;
};

}  // namespace his
