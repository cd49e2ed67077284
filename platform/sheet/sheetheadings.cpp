/*
 * Lays a second table view over the top of the sheet's viewport and copies the look of the heading
 * rows into it. The model, selection model and delegate are shared with the sheet, so cell
 * contents need no copying, while widths, heights, spans and font are taken again by follow(). A
 * vertical scroll calls follow() at once; resizes, resets, layout and font changes go through
 * followLater(), which gathers them into one queued pass. Horizontal scrolling passes straight
 * from one scroll bar to the other.
 */
#include "sheetheadings.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace his {

SheetHeadings::SheetHeadings(QTableView* sheet, int rows) : QTableView(sheet), m_sheet(sheet), m_rows(rows)
{
    setObjectName(QStringLiteral("sheetHeadings"));
    setModel(sheet->model());
    setSelectionModel(sheet->selectionModel());
    setItemDelegate(sheet->itemDelegate());
    setFocusPolicy(Qt::NoFocus);
    setAutoScroll(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar values are copied from the sheet unchanged, so both views must count them in
    // the same unit, items or pixels.
    setHorizontalScrollMode(sheet->horizontalScrollMode());
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    hide();
    connect(sheet->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
    connect(sheet->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { follow(); });
    connect(sheet->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { followLater(); });
    connect(sheet->verticalHeader(), &QHeaderView::sectionResized, this, [this] { followLater(); });
    connect(sheet->model(), &QAbstractItemModel::modelReset, this, [this] { followLater(); });
    connect(sheet->model(), &QAbstractItemModel::layoutChanged, this, [this] { followLater(); });
    sheet->installEventFilter(this);
    followLater();
}

// Stops at the model's last row when the sheet has fewer rows than headings. Two heading rows of
// 24 and 20 pixels give 44.
int SheetHeadings::headingHeight() const
{
    int h = 0;
    for (int r = 0; r < m_rows && r < m_sheet->model()->rowCount(); ++r)
        h += m_sheet->rowHeight(r);
    return h;
}

int SheetHeadings::coveredHeight() const { return isVisible() ? height() : 0; }

void SheetHeadings::follow()
{
    m_pending = false;
    const bool scrolled = m_sheet->verticalScrollBar()->value() > 0 && m_sheet->model()->rowCount() > m_rows;
    if (!scrolled) {
        hide();
        return;
    }
    setFont(m_sheet->font());
    setShowGrid(m_sheet->showGrid());
    const int cols = m_sheet->model()->columnCount();
    for (int c = 0; c < cols; ++c) {
        setColumnHidden(c, m_sheet->isColumnHidden(c));
        setColumnWidth(c, m_sheet->columnWidth(c));
    }
    // Spans of the former layout would otherwise remain beside the new ones.
    clearSpans();
    for (int r = 0; r < m_rows; ++r) {
        setRowHeight(r, m_sheet->rowHeight(r));
        for (int c = 0; c < cols; ++c) {
            const int rs = m_sheet->rowSpan(r, c), cs = m_sheet->columnSpan(r, c);
            if (rs > 1 || cs > 1)
                setSpan(r, c, rs, cs);
        }
    }
    const QRect area = m_sheet->viewport()->geometry();
    // In a viewport lower than the heading rows the overlay is cut to the viewport's height.
    setGeometry(area.left(), area.top(), area.width(), std::min(headingHeight(), area.height()));
    // The range comes before the value, because a scroll bar clamps its value to the range it has
    // at that moment.
    horizontalScrollBar()->setRange(m_sheet->horizontalScrollBar()->minimum(),
                                    m_sheet->horizontalScrollBar()->maximum());
    horizontalScrollBar()->setValue(m_sheet->horizontalScrollBar()->value());
    verticalScrollBar()->setValue(0);
    show();
    raise();
}

// A template's layout resizes many columns and rows in a row; the pending flag turns them into one
// follow() after they are done.
void SheetHeadings::followLater()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] { follow(); }, Qt::QueuedConnection);
}

bool SheetHeadings::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_sheet && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange))
        followLater();
    return QTableView::eventFilter(watched, e);
}

// The headings are to be read: clicks and the wheel go nowhere, but the
// wheel scrolls the sheet as over its rows.
void SheetHeadings::mousePressEvent(QMouseEvent* e) { e->accept(); }
void SheetHeadings::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void SheetHeadings::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void SheetHeadings::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void SheetHeadings::wheelEvent(QWheelEvent* e) { QApplication::sendEvent(m_sheet->viewport(), e); }

}  // namespace his
