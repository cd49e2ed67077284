/*
 * Shows the sheet as a table and turns keys and mouse into the grid's state and signals. The key,
 * press, move and double-click handlers take a snapshot, let QTableView act, and then
 * afterUserAction copies the current cell and selection into SheetPrivate and reports a change.
 * Long texts are painted in two passes: the delegate continues a text through the empty cells to
 * its right, then the view covers the grid lines it crosses. Both passes must keep the same
 * margin, reach of 16 columns and stopping rules. SheetModel's own calls count rows and columns
 * from 1, view indexes from 0.
 */
#include "sheetview.h"

#include "sheetheadings.h"
#include "sheetmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QApplication>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <optional>

namespace his {

SheetView::SheetView(SheetGrid* grid) : QTableView(grid), g(grid)
{
    setTabKeyNavigation(false);
    // No key or click opens an editor by itself; an edit has to be started by a call.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header's default minimum would otherwise limit how low a row or a column can be made.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
}

void SheetView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    const SheetHeadings* headings = g->d->headings;
    // The heading rows themselves need no correction. The index counts from 0, so with headingRows
    // 2 the rows 0 and 1 return here.
    if (!headings || !index.isValid() || index.row() < g->d->model->headingRows)
        return;
    QScrollBar* bar = verticalScrollBar();
    // The base class counts a row as visible even when the headings lie over it. The bar goes back
    // step by step until the row starts below them or the bar is at 0; the covered height is asked
    // anew each time, as it may change on the way.
    while (bar->value() > 0 && rowViewportPosition(index.row()) < headings->coveredHeight())
        bar->setValue(bar->value() - 1);
}

void SheetView::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (showGrid())
        hideLinesUnderRunningTexts(e->rect());
}

// The texts run on by the delegate (SheetDelegate::paint) stop short of the
// grid lines, which the table draws after its cells: each line a text
// crosses gets the background of the cell after it and the text's pixels
// over it.
void SheetView::hideLinesUnderRunningTexts(const QRect& dirty)
{
    const SheetModel* m = g->d->model;
    const int rows = m->rowCount(), cols = m->columnCount();
    // With a single column there is no cell for a text to run on to.
    if (rows == 0 || cols < 2)
        return;
    int firstRow = rowAt(dirty.top());
    int lastRow = rowAt(dirty.bottom());
    // rowAt gives -1 below the last row. At the top of the area this means there is no row to
    // treat; at the bottom, that the rows end inside it.
    if (firstRow < 0)
        return;
    if (lastRow < 0)
        lastRow = rows - 1;
    int lastCol = columnAt(dirty.right());
    if (lastCol < 0)
        lastCol = cols - 1;
    // A text may start as far left as the delegate looks for one.
    const int firstCol = std::max(0, std::max(columnAt(dirty.left()), 0) - 16);
    // Must equal the margin in SheetDelegate::paint, or the pixels put over the line would not
    // meet the text on both sides of it.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QItemSelectionModel* chosen = selectionModel();
    const QModelIndex current = currentIndex();
    const QPalette::ColorGroup group = isEnabled() ? (isActiveWindow() ? QPalette::Active : QPalette::Inactive)
                                                   : QPalette::Disabled;
    // Created at the first line that needs covering, so a repaint without running texts opens no
    // second painter.
    std::optional<QPainter> p;
    for (int r = firstRow; r <= lastRow; ++r) {
        if (isRowHidden(r))
            continue;
        const int row = r + 1;
        const int top = rowViewportPosition(r);
        // One less than the row, which leaves the horizontal grid line at its bottom alone.
        const int height = rowHeight(r) - 1;
        if (height <= 0)
            continue;
        for (int c = firstCol; c <= lastCol && c < cols - 1; ++c) {
            const int col = c + 1;
            if (isColumnHidden(c) || m->kind(row, col) != SheetModel::Kind::Text || m->spanAt(row, col) != QSize(1, 1))
                continue;
            const QModelIndex from = m->index(r, c);
            if (!(m->data(from, Qt::TextAlignmentRole).toInt() & Qt::AlignLeft))
                continue;
            // The next shown cell must be empty before anything is measured.
            int next = c + 1;
            while (next < cols && isColumnHidden(next))
                ++next;
            if (next >= cols || m->kind(row, next + 1) != SheetModel::Kind::Empty)
                continue;
            const QVariant fv = m->data(from, Qt::FontRole);
            const QFont font = fv.isValid() ? fv.value<QFont>() : this->font();
            const QString text = m->text(row, col);
            const int x0 = columnViewportPosition(c) + margin;
            const int width = QFontMetrics(font).horizontalAdvance(text);
            const QVariant fg = m->data(from, Qt::ForegroundRole);
            int before = c;  // the shown column left of the line
            for (int cc = next; cc < cols && cc - c <= 16; ++cc) {
                if (isColumnHidden(cc))
                    continue;
                // The text ends at the first shown cell that has content or is merged, as it does
                // in the delegate.
                if (m->kind(row, cc + 1) != SheetModel::Kind::Empty || m->spanAt(row, cc + 1) != QSize(1, 1))
                    break;
                // The grid line is the last pixel of the shown column before it: a column at 100
                // that is 80 wide has its line at 179. A text ending at 179 or earlier does not
                // cross it, nor any line further right.
                const int line = columnViewportPosition(before) + columnWidth(before) - 1;
                if (x0 + width <= line)
                    break;
                const QModelIndex after = m->index(r, cc);
                const QModelIndex left = m->index(r, before);
                // Next to a selected or the current cell the line stays, since the colours used
                // below are those of plain cells. The walk still goes on to the next line.
                if (!chosen->isSelected(left) && !chosen->isSelected(after) && left != current && after != current) {
                    if (!p) {
                        p.emplace(viewport());
                        p->setRenderHint(QPainter::TextAntialiasing);
                    }
                    const QRect pixels(line, top, 1, height);
                    p->save();
                    // The whole text is drawn again from its own start, and the clip lets through
                    // only the one pixel column of the line.
                    p->setClipRect(pixels);
                    const QVariant bg = m->data(after, Qt::BackgroundRole);
                    p->fillRect(pixels, bg.isValid() ? bg.value<QBrush>() : palette().brush(group, QPalette::Base));
                    p->setFont(font);
                    p->setPen(fg.isValid() ? fg.value<QColor>() : palette().color(group, QPalette::Text));
                    p->drawText(QRect(x0, top, width + 1, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                text);
                    p->restore();
                }
                // Hidden columns were skipped above, so this may be further back than cc - 1.
                before = cc;
            }
        }
    }
}

void SheetView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // An edit that ends while its window is not active (a message box over
    // it tells why the text was refused) leaves the window's focus with the
    // editor, which goes: the sheet takes it back, so that the window,
    // active again, has the clerk on the cell and not on its first button.
    const bool windowsFocus = editor && !editor->hasFocus() && window()->focusWidget() == editor;
    // The focus is read before this call, because the editor is let go in it.
    QTableView::closeEditor(editor, hint);
    if (windowsFocus) setFocus(Qt::OtherFocusReason);
    if (g->d->editing && !g->d->committing) {
        // Closed without a commit (Esc): the typed text is dropped.
        g->d->editing = false;
        // Rows and columns count from 1, so 0, 0 names no cell and none stays editable.
        g->d->model->setEditableCell(0, 0);
    }
}

void SheetView::keyPressEvent(QKeyEvent* e)
{
    // Ignored rather than swallowed, so the key goes on to the parent widget. An open editor is
    // not held up by blocked.
    if (g->d->blocked && !isEditing()) {
        e->ignore();
        return;
    }
    if (!isEditing()) {
        // Without an editor these keys belong to the window around the sheet, for instance to a
        // dialog's default button, and must not end in the table.
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            e->ignore();
            return;
        default:
            break;
        }
    }
    g->syncView();
    // Taken before the table handles the key, as afterUserAction needs the old state to tell
    // whether anything changed.
    const auto before = snapshot();
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        leaveHiddenColumn();
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(e);
    afterUserAction(before);
}

// Moves the current cell out of a hidden column before a moving key is handled. The nearest shown
// column to the right is taken; the second loop runs only if there is none and looks to the left.
// If all are hidden, the current cell stays.
void SheetView::leaveHiddenColumn()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || !isColumnHidden(cur.column()))
        return;
    const int cols = model()->columnCount();
    int col = -1;
    for (int c = cur.column() + 1; c < cols && col < 0; ++c)
        if (!isColumnHidden(c)) col = c;
    for (int c = cur.column() - 1; c >= 0 && col < 0; --c)
        if (!isColumnHidden(c)) col = c;
    if (col >= 0)
        selectionModel()->setCurrentIndex(model()->index(cur.row(), col), QItemSelectionModel::NoUpdate);
}

void SheetView::mousePressEvent(QMouseEvent* e)
{
    if (g->d->blocked) return;
    g->syncView();
    // Looked up before the table handles the press, which may scroll and put another cell under
    // the same point.
    const QModelIndex at = indexAt(e->position().toPoint());
    const auto before = snapshot();
    QTableView::mousePressEvent(e);
    pressed = at;
    // Has to come before the signal below, which reports the active cell this call sets.
    afterUserAction(before);
    if (at.isValid() && e->button() == Qt::RightButton)
        Q_EMIT g->CellRightClicked(g->d->activeRow, g->d->activeCol);
}

void SheetView::mouseMoveEvent(QMouseEvent* e)
{
    if (g->d->blocked) return;
    // While the mouse is dragged this runs for each move, but a signal goes out only when the cell
    // or the block differs from the snapshot.
    const auto before = snapshot();
    QTableView::mouseMoveEvent(e);
    afterUserAction(before);
}

void SheetView::mouseReleaseEvent(QMouseEvent* e)
{
    if (g->d->blocked) {
        // Forgotten, so that a press made before the block is not completed as a click later.
        pressed = QModelIndex();
        return;
    }
    QTableView::mouseReleaseEvent(e);
    const QModelIndex at = indexAt(e->position().toPoint());
    // A click is a left press and release on the same cell. After a drag to another cell the
    // indexes differ and no CellClicked is sent.
    if (e->button() == Qt::LeftButton && at.isValid() && at == pressed)
        Q_EMIT g->CellClicked(g->d->activeRow, g->d->activeCol);
    pressed = QModelIndex();
}

void SheetView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (g->d->blocked) return;
    // The cell is only tested for validity; the signal reports the active cell, which
    // afterUserAction has just set.
    const QModelIndex at = indexAt(e->position().toPoint());
    const auto before = snapshot();
    QTableView::mouseDoubleClickEvent(e);
    afterUserAction(before);
    if (at.isValid() && e->button() == Qt::LeftButton)
        Q_EMIT g->CellDoubleClicked(g->d->activeRow, g->d->activeCol);
}

SheetView::Snap SheetView::snapshot() const
{
    const SheetPrivate& p = *g->d;
    // The values must stand in the order of Snap's fields, as they are matched by position.
    return {p.activeRow, p.activeCol, p.block, p.r1, p.c1, p.r2, p.c2};
}

void SheetView::afterUserAction(const Snap& before)
{
    SheetPrivate& p = *g->d;
    const QModelIndex cur = currentIndex();
    // Without a valid current index the active cell keeps its last values.
    if (cur.isValid()) {
        p.activeRow = cur.row() + 1;
        p.activeCol = cur.column() + 1;
    }
    p.block = false;
    const QItemSelection sel = selectionModel()->selection();
    if (!sel.isEmpty()) {
        // Several ranges become the one rectangle around them: rows 2 to 4 of column 2 and rows 2
        // to 4 of column 3 give 2, 2 to 4, 3. The start values let the first range set all four
        // bounds.
        int r1 = INT_MAX, c1 = INT_MAX, r2 = 0, c2 = 0;
        for (const QItemSelectionRange& r : sel) {
            r1 = std::min(r1, r.top() + 1);
            c1 = std::min(c1, r.left() + 1);
            r2 = std::max(r2, r.bottom() + 1);
            c2 = std::max(c2, r.right() + 1);
        }
        // A single selected cell is no block. The corners then keep their old values, which is why
        // they are compared below only while block is set.
        if (r1 != r2 || c1 != c2) {
            p.block = true;
            p.r1 = r1; p.c1 = c1; p.r2 = r2; p.c2 = c2;
        }
    }
    const Snap now = snapshot();
    const bool blockSame = now.block == before.block
        && (!now.block || (now.r1 == before.r1 && now.c1 == before.c1 && now.r2 == before.r2 && now.c2 == before.c2));
    if (now.row != before.row || now.col != before.col || !blockSame)
        Q_EMIT g->SelectionChanged();
}

QWidget* SheetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
}

void SheetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = static_cast<QLineEdit*>(editor);
    const SheetModel* m = g->d->model;
    const int row = index.row() + 1, col = index.column() + 1;
    // A formula is edited as its source, any other cell as its text.
    e->setText(m->kind(row, col) == SheetModel::Kind::Formula ? m->source(row, col) : m->text(row, col));
    e->selectAll();
}

// Writes nothing to the model handed in; the typed text goes to the grid's commitEdit, which takes
// over from here.
void SheetDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    g->commitEdit(static_cast<QLineEdit*>(editor)->text());
}

namespace {

// A cell of one line of text, neither chosen nor focused, as Fusion draws
// a view's item (its background, then its text where the common style
// places it): the text laid out once instead of the style's three times
// (to size it, to see whether it needs eliding, to draw it). False, and
// nothing painted, for any other cell or style, which the style paints.
bool paintPlainText(QPainter* p, const QStyleOptionViewItem& opt, const QStyle* style)
{
    const QWidget* w = opt.widget;
    // Compared by exact class name, so a derived style, or the one Qt puts around it for a style
    // sheet, paints the cell itself.
    if (!style || qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0)
        return false;
    if (opt.text.isEmpty() || opt.text.contains(QChar::LineSeparator) || opt.text.contains(u'\n'))
        return false;
    if (opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator
                        | QStyleOptionViewItem::HasDecoration) || !(opt.features & QStyleOptionViewItem::HasDisplay))
        return false;
    if (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing))
        return false;
    if (opt.textElideMode != Qt::ElideNone || opt.direction != Qt::LeftToRight
        || opt.decorationPosition != QStyleOptionViewItem::Left || opt.rect.height() <= 0)
        return false;
    QTextOption textOption;
    // Breaks lines only where the text asks for it, so a text wider than its cell stays on one
    // line.
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLineWidth(opt.rect.width());
    const qreal natural = line.naturalTextWidth();
    // The text's place: the item's rectangle, or (when the style does not
    // show the decoration chosen) the text's own size aligned in it, less
    // the text's margins.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, w) + 1;
    QRect textRect = opt.rect;
    // With a natural width of 40.2 and a margin of 3 the text asks for 41 + 6 = 47 pixels, but
    // never for more than the cell has.
    if (!opt.showDecorationSelected)
        textRect = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                       QSize(qCeil(natural) + 2 * margin, qCeil(line.height())).boundedTo(opt.rect.size()),
                                       opt.rect);
    const int drawMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QRect drawn = textRect.adjusted(drawMargin, 0, -drawMargin, 0);
    // A second line means the text does not fit this short way. Nothing has been painted yet, so
    // the style can still draw the whole cell.
    if (drawn.width() <= 0 || layout.createLine().isValid()) {
        layout.endLayout();
        return false;
    }
    // Set again to the final width, because the layout aligns a right or centred text within the
    // width of its line.
    line.setLineWidth(drawn.width());
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    // Only the top of this rectangle is used; sideways the text is placed by the alignment inside
    // the layout.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                             layout.boundingRect().size().toSize(), drawn);

    p->save();
    // Joined with the clip already set, so that a partial repaint does not paint outside its area.
    p->setClipRegion(p->hasClipping() ? (p->clipRegion() & opt.rect) : QRegion(opt.rect));
    // The background comes first, or it would cover the text.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
    QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
        cg = QPalette::Inactive;
    p->setPen(opt.palette.color(cg, QPalette::Text));
    layout.draw(p, QPointF(drawn.x(), placed.top()));
    p->restore();
    return true;
}

}  // namespace

void SheetDelegate::paintItem(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works on a copy, since initStyleOption fills in the text, font and colours of the cell.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    if (!paintPlainText(p, opt, style))
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
}

// Paints the cell itself, then, if it is empty, the piece of a text that runs through it from the
// left. Each empty cell draws its own piece, so any cell can be repainted alone.
void SheetDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    KeptItemDelegate::paint(p, option, index);
    const SheetModel* m = g->d->model;
    const int row = index.row() + 1, col = index.column() + 1;
    if (m->kind(row, col) != SheetModel::Kind::Empty || m->spanAt(row, col) != QSize(1, 1)) return;
    QTableView* v = g->d->view;
    // Looks left for the first shown cell with content. For column 5 with 4 and 3 empty and a text
    // in 2, that text is used; a number, a formula or a merged cell on the way ends the search.
    for (int c = col - 1; c >= 1 && c >= col - 16; --c) {
        if (v->isColumnHidden(c - 1)) continue;
        if (m->kind(row, c) == SheetModel::Kind::Empty) {
            if (m->spanAt(row, c) != QSize(1, 1)) return;
            continue;
        }
        if (m->kind(row, c) != SheetModel::Kind::Text || m->spanAt(row, c) != QSize(1, 1)) return;
        const QModelIndex from = m->index(row - 1, c - 1);
        const int align = m->data(from, Qt::TextAlignmentRole).toInt();
        // Only a left-aligned text runs on to the right.
        if (!(align & Qt::AlignLeft)) return;
        const QVariant fv = m->data(from, Qt::FontRole);
        const QFont font = fv.isValid() ? fv.value<QFont>() : option.font;
        const QString text = m->text(row, c);
        const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
        const int x0 = v->columnViewportPosition(c - 1) + margin;
        const int width = QFontMetrics(font).horizontalAdvance(text);
        // The text ends before this cell: from 105 with a width of 60 it reaches 165, and a cell
        // starting at 180 gets nothing.
        if (x0 + width <= option.rect.left()) return;
        p->save();
        p->setClipRect(option.rect);
        p->setFont(font);
        const QVariant fg = m->data(from, Qt::ForegroundRole);
        // In a selected cell the piece takes the highlight's text colour, as the source cell's own
        // colour might not show on it.
        if (option.state & QStyle::State_Selected)
            p->setPen(option.palette.color(QPalette::HighlightedText));
        else
            p->setPen(fg.isValid() ? fg.value<QColor>() : option.palette.color(QPalette::Text));
        // Drawn from the start of the source cell, so the pieces join up from cell to cell; the
        // clip keeps the part that lies in this one.
        p->drawText(QRect(x0, option.rect.top(), width + 1, option.rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p->restore();
        return;
    }
}

}  // namespace his
