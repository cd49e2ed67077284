/*
 * A spreadsheet widget that joins a cell model to a table view made only when it is needed.
 * Callers count rows and columns from 1, while model indexes and the view count from 0, so the
 * conversion happens here. Changes of the active cell or block are just recorded, and a queued
 * syncView shows them later, once for many changes. An edit runs from BeginCellEdit through the
 * view's editor to commitEdit or AbortCellEdit, with flags in the shared private data guarding
 * against calls that arrive midway. Formatting works on the block or, without one, on the active
 * row.
 */
#include "sheetgrid.h"

#include "sheetheadings.h"
#include "sheetmodel.h"
#include "sheettemplate.h"
#include "sheetview.h"
#include "twips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace his {

namespace {
// Marks all five attributes as set, so false values are applied too and can take bold or underline
// away. Bg is left out of the mask, so the style carries no shading.
SheetStyle styleOf(const SheetFormat& f)
{
    SheetStyle s;
    s.set = SheetStyle::Fg | SheetStyle::Bold | SheetStyle::Italic | SheetStyle::Underline | SheetStyle::Locked;
    s.fg = (f.FontColor.isValid() ? f.FontColor : QColor(Qt::black)).rgb();
    s.bold = f.FontBold;
    s.italic = f.FontItalic;
    s.underline = f.FontUnderline;
    s.locked = f.ProtectionLocked;
    return s;
}
}  // namespace

SheetGrid::SheetGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<SheetPrivate>())
{
    d->model = new SheetModel(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Lets the grid take focus itself while there is no view; focusInEvent then makes the view and
    // hands the focus on.
    setFocusPolicy(Qt::StrongFocus);
    d->model->font = font();
    // The view is made when first needed: a sheet that stays empty paints
    // as an empty view does, without one. The first cell, column or row
    // written makes it.
    d->awaitContent[0] = connect(d->model, &QAbstractItemModel::columnsInserted, this, [this] { viewNow(); });
    // Both connections are kept so that viewNow can drop them, whichever signal or call comes
    // first.
    d->awaitContent[1] = connect(d->model, &QAbstractItemModel::rowsInserted, this, [this] { viewNow(); });

    connect(d->model, &SheetModel::editCommitted, this, [](int, int, const QString&) {});
    // A sheet whose columns fit their texts widens them once per turn of
    // the event loop after its rows or cells change.
    auto fitLater = [this] {
        // The flag merges many changes into one queued fit. fitColumnsToText raises it as well, so
        // its own publishing does not queue another round.
        if (!d->model->fitColumns || d->fitPending) return;
        d->fitPending = true;
        QMetaObject::invokeMethod(this, [this] { fitColumnsToText(); }, Qt::QueuedConnection);
    };
    connect(d->model, &QAbstractItemModel::rowsInserted, this, fitLater);
    connect(d->model, &QAbstractItemModel::dataChanged, this, fitLater);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Walks up the parents, so a cell editor inside the view counts as part of the grid.
        auto inside = [this](QWidget* w) {
            for (; w; w = w->parentWidget())
                if (w == this) return true;
            return false;
        };
        // Both widgets must exist: when the whole application loses focus, now is null and no
        // Validate is sent.
        if (old && now && inside(old) && !inside(now))
            Q_EMIT Validate();
    });
}

// Const because size hints and getters need the view too; the const_cast is confined to making it
// on first use.
SheetView* SheetGrid::viewNow() const
{
    if (d->view) return d->view;
    auto* self = const_cast<SheetGrid*>(this);
    for (QMetaObject::Connection& c : d->awaitContent) QObject::disconnect(c);
    d->view = new SheetView(self);
    // d->view is already set before the setup below, so a nested call to viewNow returns this view
    // and does not build a second one.
    SheetView* v = d->view;
    v->setObjectName(QStringLiteral("sheetView"));
    v->setModel(d->model);
    v->setItemDelegate(new SheetDelegate(self));
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(ui::twips(d->model->defaultRowHeightTwips()));
    layout()->addWidget(v);
    // The view takes the grid's place in the order of Tab keys.
    QWidget::setTabOrder(self, v);
    self->setFocusProxy(v);
    // Headings may have been asked for before there was a scroll bar to connect to; that
    // connection is made up for here.
    if (d->keepHeadings) self->followScrolling();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    if (isVisible()) v->show();
    scheduleSync();
    return v;
}

void SheetGrid::paintEvent(QPaintEvent*)
{
    // Once the view exists it fills the grid and paints itself.
    if (d->view) return;
    // What an empty view shows: its frame around its viewport's base.
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    style()->drawControl(QStyle::CE_ShapedFrame, &frame, &p, this);
    const int w = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    p.fillRect(rect().adjusted(w, w, -w, -w), palette().brush(QPalette::Base));
}

void SheetGrid::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Passes the original reason on, so the view can still tell Tab from a mouse click.
    if (!d->view) viewNow()->setFocus(e->reason());
}

QSize SheetGrid::sizeHint() const
{
    // Made first so that the layout contains the view and the base class computes the hint from
    // it.
    viewNow();
    return QWidget::sizeHint();
}

QSize SheetGrid::minimumSizeHint() const
{
    viewNow();
    return QWidget::minimumSizeHint();
}

// Defined here because unique_ptr can delete SheetPrivate only where that type is complete.
SheetGrid::~SheetGrid() = default;

SheetModel* SheetGrid::model() const { return d->model; }
QTableView* SheetGrid::view() const { return viewNow(); }
QString SheetGrid::errorString() const { return d->error; }

bool SheetGrid::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

// Any number of calls before the event loop turns lead to one syncView. The grid is the context
// object, so the queued call is dropped if the grid is destroyed first.
void SheetGrid::scheduleSync() const
{
    if (d->syncPending) return;
    d->syncPending = true;
    QMetaObject::invokeMethod(const_cast<SheetGrid*>(this), [this] { syncView(); }, Qt::QueuedConnection);
}

// Shows the active cell and the block in the view (programmatic: no signal).
void SheetGrid::syncView() const
{
    // Lowered first, so that a change made during the sync can queue another one.
    d->syncPending = false;
    // Comes before the counts are read, since the clamps below must fit what has been published.
    d->model->publish();
    if (!d->view) return;  // the view takes the active cell when it is made
    QItemSelectionModel* sm = d->view->selectionModel();
    if (!sm) return;
    const int rows = d->model->rowCount(), cols = d->model->columnCount();
    if (rows == 0 || cols == 0) {
        d->syncing = true;
        sm->clear();
        d->syncing = false;
        return;
    }
    // The stored active cell may lie beyond the sheet, as setActiveCell checks only the lower
    // bound. Row 12 of a 10-row sheet shows as row 10, yet d->activeRow stays 12 and takes effect
    // at a sync after the sheet has grown.
    const int r = std::clamp(d->activeRow, 1, rows) - 1;
    const int c = std::clamp(d->activeCol, 1, cols) - 1;
    const QModelIndex cur = d->model->index(r, c);
    d->syncing = true;
    const bool autoScroll = d->view->hasAutoScroll();
    // With auto scroll on, setting the current index would move the view to that cell; the former
    // setting is restored afterwards.
    d->view->setAutoScroll(false);
    if (d->block) {
        const QModelIndex tl = d->model->index(std::clamp(d->r1, 1, rows) - 1, std::clamp(d->c1, 1, cols) - 1);
        const QModelIndex br = d->model->index(std::clamp(d->r2, 1, rows) - 1, std::clamp(d->c2, 1, cols) - 1);
        // Moves the current cell without touching the selection, which the next call then replaces
        // with the block in one step.
        sm->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
        sm->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
    } else {
        sm->setCurrentIndex(cur, QItemSelectionModel::ClearAndSelect);
    }
    d->view->setAutoScroll(autoScroll);
    d->syncing = false;
}

// Records the cell without queueing a sync, unlike setActiveCell, and leaves the block as it is.
void SheetGrid::userMovedTo(int row, int col)
{
    d->activeRow = row;
    d->activeCol = col;
}

// ---------------------------------------------------------------- template

bool SheetGrid::LoadTemplate(const QString& path)
{
    // Must come before the model is refilled, because aborting looks up the edited cell by its
    // index.
    if (d->editing) AbortCellEdit();
    SheetView* v = viewNow();
    // The view keeps its own spans apart from the model's, so those of the former content have to
    // be removed here.
    v->clearSpans();
    const bool ok = readSheetTemplate(*d->model, path, &d->error);
    if (ok) d->error.clear();
    SheetModel& m = *d->model;
    // Attributes the model's font does not set are taken from the widget's font.
    m.font = m.font.resolve(font());
    v->setFont(m.font);
    v->horizontalHeader()->setVisible(m.colHeaders);
    v->verticalHeader()->setVisible(m.rowHeaders);
    v->setShowGrid(m.gridLines);
    v->verticalHeader()->setDefaultSectionSize(ui::twips(m.defaultRowHeightTwips()));
    v->horizontalHeader()->setDefaultSectionSize(ui::twips(m.defaultColumnWidthTwips()));
    for (int c = 1; c <= m.cols(); ++c) {
        // Zero means a hidden column, a negative value the default width, and a positive value the
        // column's own width.
        const int tw = m.columnWidthTwips(c);
        v->setColumnHidden(c - 1, tw == 0);
        v->setColumnWidth(c - 1, ui::twips(tw < 0 ? m.defaultColumnWidthTwips() : tw));
    }
    for (int r = 1; r <= m.rows(); ++r) {
        const int tw = m.rowHeightTwips(r);
        // Rows without a height of their own keep the default section size set above.
        if (tw >= 0) v->setRowHeight(r - 1, ui::twips(tw));
    }
    for (const SheetModel::Span& s : m.spans())
        v->setSpan(s.row - 1, s.col - 1, s.rows, s.cols);
    d->activeRow = 1;
    d->activeCol = 1;
    d->block = false;
    scheduleSync();
    placeHeadings();
    return ok;
}

void SheetGrid::keepHeadingsInView()
{
    // Guards the connection, so repeated calls do not connect to the scroll bar twice. Without a
    // view, viewNow connects later.
    if (!d->keepHeadings) {
        d->keepHeadings = true;
        if (d->view) followScrolling();
    }
    placeHeadings();
}

void SheetGrid::followScrolling()
{
    // The headings' own view is made when the rows first scroll away
    // from the top: until then the sheet shows its heading rows itself,
    // and a list that never scrolls never pays for a second view.
    connect(d->view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > 0 && !d->headings)
            placeHeadings();
    });
}

void SheetGrid::placeHeadings()
{
    if (!d->keepHeadings || !d->view)
        return;
    const int rows = d->model->headingRows;
    // With an unchanged number of rows the existing headings just follow the view; a different
    // number makes them be built anew. None are built while the view stands at the top.
    if (d->headings && d->headings->rows() == rows) {
        d->headings->followLater();
        return;
    }
    delete d->headings;
    if (rows > 0 && d->view->verticalScrollBar()->value() > 0) {
        d->headings = new SheetHeadings(d->view, rows);
        d->headings->follow();
    }
}

void SheetGrid::Clear()
{
    if (d->editing) AbortCellEdit();
    if (d->view) d->view->clearSpans();
    d->model->clear();
    d->model->font = font();
    d->activeRow = d->activeCol = 1;
    d->block = false;
}

// ---------------------------------------------------------------- rows, cells

int SheetGrid::RowCount() const { return d->model->rows(); }

void SheetGrid::reserveRows(int rows) { d->model->reserveRows(rows); }

void SheetGrid::setRowCount(int rows)
{
    const int before = d->model->rows();
    d->model->setRows(rows);
    // Growth cannot push the active cell or block off the sheet, so only shrinking needs a sync.
    // An edit in row 8 is dropped when 5 rows remain.
    if (rows < before) {
        if (d->editing && d->editRow > rows) AbortCellEdit();
        scheduleSync();
    }
}

int SheetGrid::ColCount() const { return d->model->cols(); }
void SheetGrid::setColCount(int cols) { d->model->setCols(cols); }

int SheetGrid::ActiveRow() const { return d->activeRow; }
int SheetGrid::ActiveCol() const { return d->activeCol; }

void SheetGrid::setActiveRow(int row) { setActiveCell(row, d->activeCol); }
void SheetGrid::setActiveCol(int col) { setActiveCell(d->activeRow, col); }

// Dropping the block matters beyond the display: formatting calls that follow apply to the whole
// active row.
void SheetGrid::setActiveCell(int row, int col)
{
    d->activeRow = std::max(1, row);
    d->activeCol = std::max(1, col);
    d->block = false;
    scheduleSync();
}

QString SheetGrid::CellText(int row, int col) const { return d->model->text(row, col); }
double SheetGrid::CellNumber(int row, int col) const { return d->model->number(row, col); }
QString SheetGrid::CellFormula(int row, int col) const { return d->model->formula(row, col); }
bool SheetGrid::CellIsNumber(int row, int col) const { return d->model->isNumber(row, col); }
void SheetGrid::setCellText(int row, int col, const QString& text) { d->model->setText(row, col, text); }
void SheetGrid::setCellNumber(int row, int col, double value) { d->model->setNumber(row, col, value); }
void SheetGrid::setCellFormula(int row, int col, const QString& formula) { d->model->setFormula(row, col, formula); }

void SheetGrid::setCellMoney(int row, int col, const Money& value)
{
    // Goes through Decimal and not double, so an amount is not rounded to a binary fraction on the
    // way.
    d->model->setDecimal(row, col, Decimal::fromMoney(value));
}

Money SheetGrid::CellMoney(int row, int col) const { return d->model->decimal(row, col).toMoney(); }

Decimal SheetGrid::CellDecimal(int row, int col) const { return d->model->decimal(row, col); }
void SheetGrid::setCellDecimal(int row, int col, const Decimal& value) { d->model->setDecimal(row, col, value); }

// ---------------------------------------------------------------- selection, formats

void SheetGrid::SelectRange(int row1, int col1, int row2, int col2)
{
    // Takes the corners in any order and raises values below 1: (5, 3) and (2, 0) give rows 2 to 5
    // and columns 1 to 3.
    d->r1 = std::max(1, std::min(row1, row2));
    d->r2 = std::max(1, std::max(row1, row2));
    d->c1 = std::max(1, std::min(col1, col2));
    d->c2 = std::max(1, std::max(col1, col2));
    d->block = true;
    // The active cell goes to the block's first cell, as a spreadsheet does.
    d->activeRow = d->r1;
    d->activeCol = d->c1;
    scheduleSync();
}

bool SheetGrid::selectedBlock(int* row1, int* col1, int* row2, int* col2) const
{
    // Without a block the four outputs are left untouched, so the result must be tested before
    // they are used.
    if (!d->block) return false;
    *row1 = d->r1; *col1 = d->c1; *row2 = d->r2; *col2 = d->c2;
    return true;
}

namespace {
struct Target { int r1, c1, r2, c2; };
}

// Chooses the cells that formatting works on. The lower limit of 1 keeps one column in the range
// even when the sheet has none.
static Target targetOf(const SheetPrivate& p)
{
    if (p.block) return {p.r1, p.c1, p.r2, p.c2};
    return {p.activeRow, 1, p.activeRow, std::max(1, p.model->cols())};
}

void SheetGrid::FillSelection(int pattern, const QColor& fg, const QColor& /*bg*/)
{
    const Target t = targetOf(*d);
    SheetStyle s;
    s.set = SheetStyle::Bg;
    // Pattern 0 stores a fully transparent colour, with Bg still marked as set, and CellShading
    // reads that as no shading. Any other pattern stores the opaque foreground colour.
    s.bg = pattern == 0 ? qRgba(0, 0, 0, 0) : fg.rgb();
    for (int r = t.r1; r <= t.r2; ++r)
        for (int c = t.c1; c <= t.c2; ++c)
            d->model->applyCellStyle(r, c, s);
}

SheetFormat SheetGrid::CellFormat(int row, int col) const
{
    const SheetStyle s = d->model->cellStyle(row, col);
    SheetFormat f;
    // An unset colour stays invalid in the result. If that format is applied again, styleOf turns
    // it into black.
    if (s.set & SheetStyle::Fg) f.FontColor = QColor::fromRgb(s.fg);
    f.FontBold = s.bold;
    f.FontItalic = s.italic;
    f.FontUnderline = s.underline;
    f.ProtectionLocked = s.locked;
    return f;
}

QColor SheetGrid::CellShading(int row, int col) const
{
    const SheetStyle s = d->model->cellStyle(row, col);
    if ((s.set & SheetStyle::Bg) && qAlpha(s.bg) != 0) return QColor::fromRgb(s.bg);
    return {};
}

SheetFormat SheetGrid::ReadFormat() const
{
    const Target t = targetOf(*d);
    // Without a block this is the first column of the active row, not the active cell.
    return CellFormat(t.r1, t.c1);
}

void SheetGrid::ApplyFormat(const SheetFormat& format)
{
    const Target t = targetOf(*d);
    const SheetStyle s = styleOf(format);
    for (int r = t.r1; r <= t.r2; ++r)
        for (int c = t.c1; c <= t.c2; ++c)
            d->model->applyCellStyle(r, c, s);
}

void SheetGrid::Refresh()
{
    // Runs at once, not queued, so the repaint below already shows the current cell and block.
    syncView();
    if (d->view)
        d->view->viewport()->update();
    else
        update();
}

// ---------------------------------------------------------------- editing

void SheetGrid::BeginCellEdit(bool, bool, bool)
{
    if (d->editing) return;
    // Publishes pending rows and puts the view on the active cell before the bounds are tested and
    // the editor opens.
    syncView();
    const int rows = d->model->rowCount(), cols = d->model->columnCount();
    if (d->activeRow > rows || d->activeCol > cols) return;
    d->editRow = d->activeRow;
    d->editCol = d->activeCol;
    // The model learns the cell and editing is raised before the view is asked to edit, so that
    // code called while the editor opens sees a consistent state.
    d->model->setEditableCell(d->editRow, d->editCol);
    d->editing = true;
    d->aborted = false;
    SheetView* v = viewNow();
    v->setFocus(Qt::OtherFocusReason);
    const QModelIndex i = d->model->index(d->editRow - 1, d->editCol - 1);
    v->scrollTo(i);
    v->edit(i);
    // The view may decline to open an editor; the state is then rolled back, or later calls would
    // take an edit to be running.
    if (!v->isEditing()) {
        d->editing = false;
        d->model->setEditableCell(0, 0);
    }
}

// Stores an edit and returns whether the text was kept. The committing flag turns away a second
// commit made from a CellEditEnded handler.
bool SheetGrid::commitEdit(const QString& typed)
{
    if (!d->editing || d->committing) return false;
    d->committing = true;
    d->aborted = false;
    // The event sees the edited cell as the active one.
    d->activeRow = d->editRow;
    d->activeCol = d->editCol;
    QString text = typed;
    bool cancel = false;
    Q_EMIT CellEditEnded(text, cancel);
    // A handler can refuse the text in two ways: by setting cancel, or by calling AbortCellEdit,
    // which during a commit only raises aborted.
    const bool store = !cancel && !d->aborted;
    // Uses the text as the handler left it, and the edited position, so a handler that moves the
    // active cell does not redirect the value.
    if (store) d->model->setTyped(d->editRow, d->editCol, text);
    d->committing = false;
    d->editing = false;
    d->model->setEditableCell(0, 0);
    return store;
}

void SheetGrid::AbortCellEdit()
{
    if (!d->editing) return;
    if (d->committing) {  // from inside CellEditEnded: keep the former content
        d->aborted = true;
        return;
    }
    const QModelIndex i = d->model->index(d->editRow - 1, d->editCol - 1);
    // Lowered before the editor is closed, so that a commit caused by the closing is turned away
    // at the top of commitEdit.
    d->editing = false;
    d->model->setEditableCell(0, 0);
    if (QWidget* editor = d->view->editorOf(i))
        d->view->abortEditor(editor);
}

void SheetGrid::FinishCellEdit()
{
    if (!d->editing || d->committing) return;
    const QModelIndex i = d->model->index(d->editRow - 1, d->editCol - 1);
    // Finishing through the editor takes what was typed. With no editor left, the cell's present
    // text is committed, so CellEditEnded is still sent.
    if (QWidget* editor = d->view->editorOf(i))
        d->view->finishEditor(editor);
    else
        commitEdit(d->model->text(d->editRow, d->editCol));
}

bool SheetGrid::isEditing() const { return d->editing; }

void SheetGrid::setUserInputBlocked(bool blocked) { d->blocked = blocked; }
bool SheetGrid::userInputBlocked() const { return d->blocked; }

// ---------------------------------------------------------------- layout

int SheetGrid::ColumnWidth(int col) const
{
    if (col < 1 || col > d->model->cols()) return 0;
    // Widths are kept by the view, so asking for the width of an existing column makes it.
    const SheetView* v = viewNow();
    if (v->isColumnHidden(col - 1)) return 0;
    return v->columnWidth(col - 1);
}

void SheetGrid::setColumnWidth(int col, int pixels)
{
    if (col < 1) return;
    // A column beyond the last one extends the sheet up to it.
    if (col > d->model->cols()) d->model->setCols(col);
    SheetView* v = viewNow();
    // Zero or less hides the column and sets no width; a positive width shows it again.
    v->setColumnHidden(col - 1, pixels <= 0);
    if (pixels > 0) v->setColumnWidth(col - 1, pixels);
}

int SheetGrid::RowHeight(int row) const
{
    // Read from the model in twips, so no view is needed; a negative value means the default
    // height.
    const int tw = d->model->rowHeightTwips(row);
    return ui::twips(tw < 0 ? d->model->defaultRowHeightTwips() : tw);
}

int SheetGrid::HeadingRows() const { return d->model->headingRows; }
void SheetGrid::setHeadingRows(int rows) { d->model->headingRows = std::max(0, rows); }
bool SheetGrid::landscape() const { return d->model->landscape; }
QString SheetGrid::printTitle() const { return d->model->printTitle; }
QFont SheetGrid::sheetFont() const { return d->model->font; }
QSize SheetGrid::span(int row, int col) const { return d->model->spanAt(row, col); }
bool SheetGrid::showGridLines() const { return d->model->gridLines; }

// Widens columns until their texts fit and does not narrow any. Single cells are measured first,
// then merged titles, which rely on the widths already reached.
void SheetGrid::fitColumnsToText() const
{
    SheetModel& m = *d->model;
    if (!m.fitColumns) {
        d->fitPending = false;
        return;
    }
    d->fitPending = true;  // the rows that publishing shows are measured here
    m.publish();
    QTableView* v = viewNow();
    const int cols = m.cols(), rows = m.rows();
    // Room for the cell's margins and its grid line, as painted on the
    // screen and on paper (3 px each side).
    const int margin = 8;
    // Indexed by column number from 1, with slot 0 unused. Hidden columns hold 0 and are left
    // hidden.
    std::vector<int> width(size_t(cols) + 1, 0);
    for (int c = 1; c <= cols; ++c) width[size_t(c)] = v->isColumnHidden(c - 1) ? 0 : v->columnWidth(c - 1);
    for (int c = 1; c <= cols; ++c) {
        if (width[size_t(c)] <= 0) continue;
        int needed = 0;
        for (int r = 1; r <= rows; ++r) {
            // Cells of merged blocks are left out, or a long title would widen its first column
            // alone.
            if (m.spanAt(r, c) != QSize(1, 1) || m.kind(r, c) == SheetModel::Kind::Empty) continue;
            const QString text = m.text(r, c);
            if (text.isEmpty()) continue;
            const QModelIndex i = m.index(r - 1, c - 1);
            const QVariant fv = m.data(i, Qt::FontRole);
            const QFont font = fv.isValid() ? fv.value<QFont>() : m.font;
            int w = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + margin;
            int align = m.data(i, Qt::TextAlignmentRole).toInt();
            if (!align) align = int(Qt::AlignLeft);
            // Only left-aligned text gets this allowance. A text needing 300 pixels before empty
            // columns of 80 and 100 asks just 120 of its own column.
            if (m.kind(r, c) == SheetModel::Kind::Text && (align & Qt::AlignLeft)) {
                // It runs on into the empty cells after it.
                for (int k = c + 1; k <= cols && m.kind(r, k) == SheetModel::Kind::Empty
                                    && m.spanAt(r, k) == QSize(1, 1); ++k)
                    w -= width[size_t(k)];
            }
            needed = std::max(needed, w);
        }
        if (needed > width[size_t(c)]) {
            // Recorded as well as shown, since the later columns and titles calculate with these
            // widths.
            width[size_t(c)] = needed;
            v->setColumnWidth(c - 1, needed);
        }
    }
    // A merged block of one row (a title) widens its last column by what
    // its columns together lack.
    for (const SheetModel::Span& s : m.spans()) {
        if (s.rows != 1 || s.row > rows || m.kind(s.row, s.col) == SheetModel::Kind::Empty) continue;
        const QString text = m.text(s.row, s.col);
        if (text.isEmpty()) continue;
        const QVariant fv = m.data(m.index(s.row - 1, s.col - 1), Qt::FontRole);
        const QFont font = fv.isValid() ? fv.value<QFont>() : m.font;
        const int needed = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + margin;
        int have = 0, last = 0;
        for (int c = s.col; c < s.col + s.cols && c <= cols; ++c) {
            have += width[size_t(c)];
            // Remembers the last visible column, so the missing width does not go to a hidden one.
            // A title needing 260 over columns of 80, 100 and 0 has 180, so the second grows to
            // 180.
            if (width[size_t(c)] > 0) last = c;
        }
        if (last > 0 && needed > have) {
            width[size_t(last)] += needed - have;
            v->setColumnWidth(last - 1, width[size_t(last)]);
        }
    }
    // Lowered only now, so that changes from here on can queue a new fit.
    d->fitPending = false;
}

}  // namespace his
