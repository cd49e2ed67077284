#include "sheetgrid.h"

#include "sheetheadings.h"
#include "sheetmodel.h"
#include "sheettemplate.h"
#include "twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace his {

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
    QString error;
};

// The view: the active cell moves before the click events are emitted; Enter
// and Esc pass to the window unless an edit is open; Tab leaves the grid.
class SheetView : public QTableView {
public:
    explicit SheetView(SheetGrid* grid) : QTableView(grid), g(grid)
    {
        setTabKeyNavigation(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::ContiguousSelection);
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setWordWrap(false);
        setTextElideMode(Qt::ElideNone);
        setCornerButtonEnabled(false);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(1);
        horizontalHeader()->setMinimumSectionSize(0);
        horizontalHeader()->setHighlightSections(false);
        verticalHeader()->setHighlightSections(false);
    }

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
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        QTableView::scrollTo(index, hint);
        const SheetHeadings* headings = g->d->headings;
        if (!headings || !index.isValid() || index.row() < g->d->model->headingRows)
            return;
        QScrollBar* bar = verticalScrollBar();
        while (bar->value() > 0 && rowViewportPosition(index.row()) < headings->coveredHeight())
            bar->setValue(bar->value() - 1);
    }

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableView::closeEditor(editor, hint);
        if (g->d->editing && !g->d->committing) {
            // Closed without a commit (Esc): the typed text is dropped.
            g->d->editing = false;
            g->d->model->setEditableCell(0, 0);
        }
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (g->d->blocked && !isEditing()) {
            e->ignore();
            return;
        }
        if (!isEditing()) {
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
        const auto before = snapshot();
        QTableView::keyPressEvent(e);
        afterUserAction(before);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (g->d->blocked) return;
        g->syncView();
        const QModelIndex at = indexAt(e->position().toPoint());
        const auto before = snapshot();
        QTableView::mousePressEvent(e);
        pressed = at;
        afterUserAction(before);
        if (at.isValid() && e->button() == Qt::RightButton)
            Q_EMIT g->CellRightClicked(g->d->activeRow, g->d->activeCol);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (g->d->blocked) return;
        const auto before = snapshot();
        QTableView::mouseMoveEvent(e);
        afterUserAction(before);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (g->d->blocked) {
            pressed = QModelIndex();
            return;
        }
        QTableView::mouseReleaseEvent(e);
        const QModelIndex at = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && at.isValid() && at == pressed)
            Q_EMIT g->CellClicked(g->d->activeRow, g->d->activeCol);
        pressed = QModelIndex();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (g->d->blocked) return;
        const QModelIndex at = indexAt(e->position().toPoint());
        const auto before = snapshot();
        QTableView::mouseDoubleClickEvent(e);
        afterUserAction(before);
        if (at.isValid() && e->button() == Qt::LeftButton)
            Q_EMIT g->CellDoubleClicked(g->d->activeRow, g->d->activeCol);
    }

private:
    struct Snap { int row, col; bool block; int r1, c1, r2, c2; };
    Snap snapshot() const
    {
        const SheetPrivate& p = *g->d;
        return {p.activeRow, p.activeCol, p.block, p.r1, p.c1, p.r2, p.c2};
    }
    // Takes the active cell and the block from the view after the user acted.
    void afterUserAction(const Snap& before)
    {
        SheetPrivate& p = *g->d;
        const QModelIndex cur = currentIndex();
        if (cur.isValid()) {
            p.activeRow = cur.row() + 1;
            p.activeCol = cur.column() + 1;
        }
        p.block = false;
        const QItemSelection sel = selectionModel()->selection();
        if (!sel.isEmpty()) {
            int r1 = INT_MAX, c1 = INT_MAX, r2 = 0, c2 = 0;
            for (const QItemSelectionRange& r : sel) {
                r1 = std::min(r1, r.top() + 1);
                c1 = std::min(c1, r.left() + 1);
                r2 = std::max(r2, r.bottom() + 1);
                c2 = std::max(c2, r.right() + 1);
            }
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

    SheetGrid* g;
    QPersistentModelIndex pressed;
};

// The editor of an open cell: a line edit; its commit goes through the grid,
// which raises CellEditEnded before anything is stored.
class SheetDelegate : public QStyledItemDelegate {
public:
    explicit SheetDelegate(SheetGrid* grid) : QStyledItemDelegate(grid), g(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* e = static_cast<QLineEdit*>(editor);
        const SheetModel* m = g->d->model;
        const int row = index.row() + 1, col = index.column() + 1;
        e->setText(m->kind(row, col) == SheetModel::Kind::Formula ? m->source(row, col) : m->text(row, col));
        e->selectAll();
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        g->commitEdit(static_cast<QLineEdit*>(editor)->text());
    }

    // A left-aligned text wider than its cell runs on into the empty cells
    // to its right, as in a spreadsheet: each empty cell paints the part of
    // the text from its left that reaches into it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        const SheetModel* m = g->d->model;
        const int row = index.row() + 1, col = index.column() + 1;
        if (m->kind(row, col) != SheetModel::Kind::Empty || m->spanAt(row, col) != QSize(1, 1)) return;
        QTableView* v = g->d->view;
        for (int c = col - 1; c >= 1 && c >= col - 16; --c) {
            if (v->isColumnHidden(c - 1)) continue;
            if (m->kind(row, c) == SheetModel::Kind::Empty) {
                if (m->spanAt(row, c) != QSize(1, 1)) return;
                continue;
            }
            if (m->kind(row, c) != SheetModel::Kind::Text || m->spanAt(row, c) != QSize(1, 1)) return;
            const QModelIndex from = m->index(row - 1, c - 1);
            const int align = m->data(from, Qt::TextAlignmentRole).toInt();
            if (!(align & Qt::AlignLeft)) return;
            const QVariant fv = m->data(from, Qt::FontRole);
            const QFont font = fv.isValid() ? fv.value<QFont>() : option.font;
            const QString text = m->text(row, c);
            const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
            const int x0 = v->columnViewportPosition(c - 1) + margin;
            const int width = QFontMetrics(font).horizontalAdvance(text);
            if (x0 + width <= option.rect.left()) return;
            p->save();
            p->setClipRect(option.rect);
            p->setFont(font);
            const QVariant fg = m->data(from, Qt::ForegroundRole);
            if (option.state & QStyle::State_Selected)
                p->setPen(option.palette.color(QPalette::HighlightedText));
            else
                p->setPen(fg.isValid() ? fg.value<QColor>() : option.palette.color(QPalette::Text));
            p->drawText(QRect(x0, option.rect.top(), width + 1, option.rect.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            p->restore();
            return;
        }
    }

private:
    SheetGrid* g;
};

namespace {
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
    d->view = new SheetView(this);
    d->view->setObjectName(QStringLiteral("sheetView"));
    d->view->setModel(d->model);
    d->view->setItemDelegate(new SheetDelegate(this));
    d->view->horizontalHeader()->hide();
    d->view->verticalHeader()->hide();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(d->view);
    setFocusProxy(d->view);
    setFocusPolicy(Qt::StrongFocus);
    d->model->font = font();
    d->view->verticalHeader()->setDefaultSectionSize(ui::twips(d->model->defaultRowHeightTwips()));

    connect(d->model, &SheetModel::editCommitted, this, [](int, int, const QString&) {});
    // A sheet whose columns fit their texts widens them once per turn of
    // the event loop after its rows or cells change.
    auto fitLater = [this] {
        if (!d->model->fitColumns || d->fitPending) return;
        d->fitPending = true;
        QMetaObject::invokeMethod(this, [this] { fitColumnsToText(); }, Qt::QueuedConnection);
    };
    connect(d->model, &QAbstractItemModel::rowsInserted, this, fitLater);
    connect(d->model, &QAbstractItemModel::dataChanged, this, fitLater);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) {
            for (; w; w = w->parentWidget())
                if (w == this) return true;
            return false;
        };
        if (old && now && inside(old) && !inside(now))
            Q_EMIT Validate();
    });
}

SheetGrid::~SheetGrid() = default;

SheetModel* SheetGrid::model() const { return d->model; }
QTableView* SheetGrid::view() const { return d->view; }
QString SheetGrid::errorString() const { return d->error; }

bool SheetGrid::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void SheetGrid::scheduleSync() const
{
    if (d->syncPending) return;
    d->syncPending = true;
    QMetaObject::invokeMethod(const_cast<SheetGrid*>(this), [this] { syncView(); }, Qt::QueuedConnection);
}

// Shows the active cell and the block in the view (programmatic: no signal).
void SheetGrid::syncView() const
{
    d->syncPending = false;
    d->model->publish();
    QItemSelectionModel* sm = d->view->selectionModel();
    if (!sm) return;
    const int rows = d->model->rowCount(), cols = d->model->columnCount();
    if (rows == 0 || cols == 0) {
        d->syncing = true;
        sm->clear();
        d->syncing = false;
        return;
    }
    const int r = std::clamp(d->activeRow, 1, rows) - 1;
    const int c = std::clamp(d->activeCol, 1, cols) - 1;
    const QModelIndex cur = d->model->index(r, c);
    d->syncing = true;
    const bool autoScroll = d->view->hasAutoScroll();
    d->view->setAutoScroll(false);
    if (d->block) {
        const QModelIndex tl = d->model->index(std::clamp(d->r1, 1, rows) - 1, std::clamp(d->c1, 1, cols) - 1);
        const QModelIndex br = d->model->index(std::clamp(d->r2, 1, rows) - 1, std::clamp(d->c2, 1, cols) - 1);
        sm->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
        sm->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
    } else {
        sm->setCurrentIndex(cur, QItemSelectionModel::ClearAndSelect);
    }
    d->view->setAutoScroll(autoScroll);
    d->syncing = false;
}

void SheetGrid::userMovedTo(int row, int col)
{
    d->activeRow = row;
    d->activeCol = col;
}

// ---------------------------------------------------------------- template

bool SheetGrid::LoadTemplate(const QString& path)
{
    if (d->editing) AbortCellEdit();
    d->view->clearSpans();
    const bool ok = readSheetTemplate(*d->model, path, &d->error);
    if (ok) d->error.clear();
    SheetModel& m = *d->model;
    m.font = m.font.resolve(font());
    d->view->setFont(m.font);
    d->view->horizontalHeader()->setVisible(m.colHeaders);
    d->view->verticalHeader()->setVisible(m.rowHeaders);
    d->view->setShowGrid(m.gridLines);
    d->view->verticalHeader()->setDefaultSectionSize(ui::twips(m.defaultRowHeightTwips()));
    d->view->horizontalHeader()->setDefaultSectionSize(ui::twips(m.defaultColumnWidthTwips()));
    for (int c = 1; c <= m.cols(); ++c) {
        const int tw = m.columnWidthTwips(c);
        d->view->setColumnHidden(c - 1, tw == 0);
        d->view->setColumnWidth(c - 1, ui::twips(tw < 0 ? m.defaultColumnWidthTwips() : tw));
    }
    for (int r = 1; r <= m.rows(); ++r) {
        const int tw = m.rowHeightTwips(r);
        if (tw >= 0) d->view->setRowHeight(r - 1, ui::twips(tw));
    }
    for (const SheetModel::Span& s : m.spans())
        d->view->setSpan(s.row - 1, s.col - 1, s.rows, s.cols);
    d->activeRow = 1;
    d->activeCol = 1;
    d->block = false;
    scheduleSync();
    placeHeadings();
    return ok;
}

void SheetGrid::keepHeadingsInView()
{
    d->keepHeadings = true;
    placeHeadings();
}

void SheetGrid::placeHeadings()
{
    if (!d->keepHeadings)
        return;
    const int rows = d->model->headingRows;
    if (d->headings && d->headings->rows() == rows) {
        d->headings->followLater();
        return;
    }
    delete d->headings;
    if (rows > 0)
        d->headings = new SheetHeadings(d->view, rows);
}

void SheetGrid::Clear()
{
    if (d->editing) AbortCellEdit();
    d->view->clearSpans();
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
    d->model->setDecimal(row, col, Decimal::fromMoney(value));
}

Money SheetGrid::CellMoney(int row, int col) const { return d->model->decimal(row, col).toMoney(); }

Decimal SheetGrid::CellDecimal(int row, int col) const { return d->model->decimal(row, col); }
void SheetGrid::setCellDecimal(int row, int col, const Decimal& value) { d->model->setDecimal(row, col, value); }

// ---------------------------------------------------------------- selection, formats

void SheetGrid::SelectRange(int row1, int col1, int row2, int col2)
{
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
    if (!d->block) return false;
    *row1 = d->r1; *col1 = d->c1; *row2 = d->r2; *col2 = d->c2;
    return true;
}

namespace {
struct Target { int r1, c1, r2, c2; };
}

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
    s.bg = pattern == 0 ? qRgba(0, 0, 0, 0) : fg.rgb();
    for (int r = t.r1; r <= t.r2; ++r)
        for (int c = t.c1; c <= t.c2; ++c)
            d->model->applyCellStyle(r, c, s);
}

SheetFormat SheetGrid::CellFormat(int row, int col) const
{
    const SheetStyle s = d->model->cellStyle(row, col);
    SheetFormat f;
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
    syncView();
    d->view->viewport()->update();
}

// ---------------------------------------------------------------- editing

void SheetGrid::BeginCellEdit(bool, bool, bool)
{
    if (d->editing) return;
    syncView();
    const int rows = d->model->rowCount(), cols = d->model->columnCount();
    if (d->activeRow > rows || d->activeCol > cols) return;
    d->editRow = d->activeRow;
    d->editCol = d->activeCol;
    d->model->setEditableCell(d->editRow, d->editCol);
    d->editing = true;
    d->aborted = false;
    d->view->setFocus(Qt::OtherFocusReason);
    const QModelIndex i = d->model->index(d->editRow - 1, d->editCol - 1);
    d->view->scrollTo(i);
    d->view->edit(i);
    if (!d->view->isEditing()) {
        d->editing = false;
        d->model->setEditableCell(0, 0);
    }
}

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
    const bool store = !cancel && !d->aborted;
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
    d->editing = false;
    d->model->setEditableCell(0, 0);
    if (QWidget* editor = d->view->editorOf(i))
        d->view->abortEditor(editor);
}

void SheetGrid::FinishCellEdit()
{
    if (!d->editing || d->committing) return;
    const QModelIndex i = d->model->index(d->editRow - 1, d->editCol - 1);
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
    if (d->view->isColumnHidden(col - 1)) return 0;
    return d->view->columnWidth(col - 1);
}

void SheetGrid::setColumnWidth(int col, int pixels)
{
    if (col < 1) return;
    if (col > d->model->cols()) d->model->setCols(col);
    d->view->setColumnHidden(col - 1, pixels <= 0);
    if (pixels > 0) d->view->setColumnWidth(col - 1, pixels);
}

int SheetGrid::RowHeight(int row) const
{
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

void SheetGrid::fitColumnsToText() const
{
    SheetModel& m = *d->model;
    if (!m.fitColumns) {
        d->fitPending = false;
        return;
    }
    d->fitPending = true;  // the rows that publishing shows are measured here
    m.publish();
    QTableView* v = d->view;
    const int cols = m.cols(), rows = m.rows();
    // Room for the cell's margins and its grid line, as painted on the
    // screen and on paper (3 px each side).
    const int margin = 8;
    std::vector<int> width(size_t(cols) + 1, 0);
    for (int c = 1; c <= cols; ++c) width[size_t(c)] = v->isColumnHidden(c - 1) ? 0 : v->columnWidth(c - 1);
    for (int c = 1; c <= cols; ++c) {
        if (width[size_t(c)] <= 0) continue;
        int needed = 0;
        for (int r = 1; r <= rows; ++r) {
            if (m.spanAt(r, c) != QSize(1, 1) || m.kind(r, c) == SheetModel::Kind::Empty) continue;
            const QString text = m.text(r, c);
            if (text.isEmpty()) continue;
            const QModelIndex i = m.index(r - 1, c - 1);
            const QVariant fv = m.data(i, Qt::FontRole);
            const QFont font = fv.isValid() ? fv.value<QFont>() : m.font;
            int w = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + margin;
            int align = m.data(i, Qt::TextAlignmentRole).toInt();
            if (!align) align = int(Qt::AlignLeft);
            if (m.kind(r, c) == SheetModel::Kind::Text && (align & Qt::AlignLeft)) {
                // It runs on into the empty cells after it.
                for (int k = c + 1; k <= cols && m.kind(r, k) == SheetModel::Kind::Empty
                                    && m.spanAt(r, k) == QSize(1, 1); ++k)
                    w -= width[size_t(k)];
            }
            needed = std::max(needed, w);
        }
        if (needed > width[size_t(c)]) {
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
            if (width[size_t(c)] > 0) last = c;
        }
        if (last > 0 && needed > have) {
            width[size_t(last)] += needed - have;
            v->setColumnWidth(last - 1, width[size_t(last)]);
        }
    }
    d->fitPending = false;
}

}  // namespace his
