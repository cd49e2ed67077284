#include "sheetfill.h"

#include "messagebox.h"
#include "progresspanel.h"
#include "settings.h"
#include "sheetmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>

#include <climits>
#include <optional>

namespace his {

QString sheetTemplatePath(const QString& name)
{
    if (QFileInfo(name).isAbsolute()) return name;
    return QDir(QDir(settings::programFolder()).filePath(QStringLiteral("F1BOOK"))).filePath(name);
}

void reportUnloadableTemplate(QWidget* parent, const QString& name, const QString& reason)
{
    ui::error(parent, QStringLiteral("表格模板“%1”无法载入，列表不能显示。\n%2").arg(QFileInfo(name).fileName(), reason),
              QStringLiteral("错误"));
}

bool loadSheetTemplate(SheetGrid& sheet, const QString& name, QWidget* parent)
{
    // The broken template last reported for this sheet.
    static constexpr char kReported[] = "his_unloadableTemplate";
    const QString path = sheetTemplatePath(name);
    if (sheet.LoadTemplate(path)) {
        sheet.setProperty(kReported, QVariant());
        return true;
    }
    if (sheet.property(kReported).toString() != path) {
        sheet.setProperty(kReported, path);
        reportUnloadableTemplate(parent ? parent : sheet.window(), name, sheet.errorString());
    }
    return false;
}

QColor plainTotalsShade() { return QColor(255, 255, 192); }
QColor colouredTotalsShade() { return QColor(0, 128, 192); }

TotalsPlan TotalsPlan::plain(const QString& unit)
{
    TotalsPlan t;
    t.unit = unit;
    return t;
}

TotalsPlan TotalsPlan::coloured(const QString& unit, int firstColumn, int lastColumn)
{
    TotalsPlan t;
    t.form = Form::Coloured;
    t.unit = unit;
    t.firstColumn = firstColumn;
    t.lastColumn = lastColumn;
    return t;
}

void writeTotalsRow(SheetGrid& sheet, const TotalsPlan& plan)
{
    const int r = sheet.RowCount();
    const int n = r - plan.firstDataRow;
    sheet.setActiveRow(r);
    if (plan.form == TotalsPlan::Form::Coloured) {
        const int last = plan.lastColumn > 0 ? plan.lastColumn : std::max(plan.firstColumn, sheet.ColCount());
        sheet.SelectRange(r, plan.firstColumn, r, last);
        sheet.FillSelection(1, colouredTotalsShade(), QColor(0, 0, 0));
        SheetFormat f = plan.keptFormat ? *plan.keptFormat : sheet.ReadFormat();
        f.FontColor = QColor(255, 255, 255);
        f.FontBold = true;
        f.ProtectionLocked = true;
        sheet.ApplyFormat(f);
    } else {
        sheet.FillSelection(1, plainTotalsShade(), QColor(0, 0, 0));
    }
    if (!plan.unit.isEmpty())
        sheet.setCellText(r, plan.countColumn, QStringLiteral("共") + QString::number(n) + plan.unit);
    if (plan.labelColumn > 0)
        sheet.setCellText(r, plan.labelColumn, plan.label);
    for (int c : plan.sumColumns) {
        if (n <= 0) {
            sheet.setCellNumber(r, c, 0);
        } else {
            const QString col = SheetModel::columnName(c);
            sheet.setCellFormula(r, c, QStringLiteral("SUM(%1%2:%1%3)").arg(col).arg(plan.firstDataRow).arg(r - 1));
        }
    }
}

namespace {
// A shown QProgressBar repaints itself at once when its value changes, and
// with it everything else waiting to be painted in its window; the new value
// is painted with the rest of the window when pending events next run.
void showProgress(QProgressBar& bar, int value, int maximum = -1)
{
    bar.setUpdatesEnabled(false);
    if (maximum >= 0) bar.setRange(0, maximum);
    bar.setValue(value);
    bar.setUpdatesEnabled(true);
}

// Column 1: the row's key as a number (a whole number exactly).
void writeKey(SheetGrid& sheet, int row, const db::Query& rows, int keyIndex)
{
    const QVariant key = rows.value(keyIndex);
    if (key.typeId() == QMetaType::LongLong)
        sheet.setCellDecimal(row, 1, Decimal::fromInt(key.toLongLong()));
    else
        sheet.setCellNumber(row, 1, key.toDouble());
}
}  // namespace

SheetFill::SheetFill(SheetGrid& sheet, ProgressPanel* panel, QObject* parent)
    : QObject(parent), m_sheet(sheet), m_panel(panel)
{
    if (m_panel)
        connect(m_panel, &ProgressPanel::cancelClicked, this, &SheetFill::stop);
}

void SheetFill::stop()
{
    m_zd = true;
    if (m_panel) m_panel->hide();
}

// The sheet is painted at the fill's slices and at its end, never for the
// states in between: until the first slice it keeps on the screen what it
// showed before, under the panel.
class SheetFill::Painting {
public:
    explicit Painting(SheetGrid& sheet) : m_sheet(sheet), m_was(sheet.updatesEnabled())
    {
        m_sheet.setUpdatesEnabled(false);
    }
    ~Painting() { resume(); }
    void resume() { m_sheet.setUpdatesEnabled(m_was); }

private:
    SheetGrid& m_sheet;
    const bool m_was;
};

int SheetFill::run(db::Database& db, const SheetFillPlan& plan)
{
    if (m_running) return -1;
    m_running = true;
    struct Running {
        SheetFill* f;
        ~Running()
        {
            f->m_running = false;
            f->m_zd = false;
        }
    } running{this};

    // 1. The template, which discards the earlier contents.
    // A template that cannot be loaded ends the fill with a message; the
    // window stays as it is, its buttons usable.
    if (!loadSheetTemplate(m_sheet, plan.templateName)) {
        Q_EMIT finished(0, false);
        return 0;
    }
    Painting painting(m_sheet);
    const SheetFormat templateFormat = prepareSheet(plan);

    int written = 0;
    bool cancelled = false;
    try {
        // 2. The panel and the buttons; 3. the read; 4. the rows.
        showPanel(db, plan);
        if (!m_zd) {
            db::Query rows = readRows(db, plan);
            written = writeRows(db, rows, plan, painting);
        }
    } catch (...) {
        hidePanel();
        throw;
    }
    cancelled = m_zd;
    // zd := False, hide the panel, buttons on; the bar's last value is set
    // once it is hidden.
    m_zd = false;
    hidePanel();
    QProgressBar* bar = m_panel ? m_panel->progressBar() : nullptr;
    if (bar && plan.progressMaximum != -1) bar->setValue(std::min(written, bar->maximum()));
    // 5. The totals row.
    writeTotals(plan, templateFormat);
    painting.resume();
    Q_EMIT finished(written, cancelled);
    return written;
}

SheetFormat SheetFill::prepareSheet(const SheetFillPlan& plan)
{
    m_sheet.setRowCount(plan.startRowCount);
    if (plan.afterTemplate) plan.afterTemplate(m_sheet);
    return m_sheet.ReadFormat();
}

void SheetFill::showPanel(db::Database& db, const SheetFillPlan& plan)
{
    m_zd = false;
    // The bar, set before the panel shows (a shown bar repaints its window at
    // once on every change, see showProgress); a bar that counts the rows
    // read stands at its start until they are known.
    QProgressBar* bar = m_panel ? m_panel->progressBar() : nullptr;
    if (bar && plan.progressMaximum != -1) {
        bar->setRange(0, plan.progressMaximum == SheetFillPlan::RowsRead ? 1 : std::max(0, plan.progressMaximum));
        bar->setValue(0);
    }
    m_panelShown = false;
    m_begun.start();
    // A fill that takes less than a slice shows no panel: the window paints
    // its rows once instead of the panel first and the rows after it.
    if (m_panel && m_sliceMs <= 0) showPanelNow(false);
    if (m_commandEnabled) m_commandEnabled(false);
    Q_EMIT started();
    // The window on the screen before the read, which may take the engine
    // long (a new window's first paint); a fill without panel has nothing to
    // show.
    if (m_panel) processEvents(db);
}

void SheetFill::showPanelNow(bool paint)
{
    if (!m_panel || m_panelShown) return;
    m_panelShown = true;
    m_panel->centre();
    m_panel->show();
    // Painted at once, without running events: the read is still at work.
    if (paint) m_panel->repaint();
}

void SheetFill::hidePanel()
{
    if (m_panel) m_panel->hide();
    if (m_commandEnabled) m_commandEnabled(true);
}

db::Query SheetFill::readRows(db::Database& db, const SheetFillPlan& plan)
{
    // A read still at work once the fill has taken a slice shows the panel.
    struct LongRead {
        db::Database& db;
        ~LongRead() { db.setLongWorkHandler(0, {}); }
    };
    std::optional<LongRead> longRead;
    if (m_panel && !m_panelShown && !m_zd) {
        longRead.emplace(LongRead{db});
        db.setLongWorkHandler(int(std::max<qint64>(0, m_sliceMs - m_begun.elapsed())), [this] { showPanelNow(true); });
    }
    // One read transaction around every read of the fill, each read to its
    // end before the transaction ends.
    db::ReadTransaction reading(db);
    db::Query rows = db.readAll(plan.sql, plan.params);
    if (plan.readAlso) plan.readAlso(db);
    return rows;
}

int SheetFill::writeRows(db::Database& db, db::Query& rows, const SheetFillPlan& plan, Painting& painting)
{
    QProgressBar* bar = m_panel && plan.progressMaximum != -1 ? m_panel->progressBar() : nullptr;
    if (bar && plan.progressMaximum == SheetFillPlan::RowsRead)
        showProgress(*bar, 0, int(std::min<qint64>(rows.rowCount(), INT_MAX - 1)) + 1);
    // The rows read, the totals' row and the template's rows, made room for once.
    if (rows.rowCount() > 0)
        m_sheet.reserveRows(int(std::min<qint64>(m_sheet.RowCount() + rows.rowCount() + 1, INT_MAX)));
    const int keyIndex = plan.keyField.isEmpty() ? -1 : rows.columnIndex(plan.keyField);
    int written = 0;
    QElapsedTimer slice;
    slice.start();
    // Row by row until the end or zd.
    while (!m_zd && rows.next()) {
        // The sheet keeps one row beyond the last one written: the totals' row.
        const int row = m_sheet.RowCount();
        m_sheet.setRowCount(row + 1);
        m_sheet.setActiveRow(row);
        if (keyIndex >= 0) writeKey(m_sheet, row, rows, keyIndex);
        if (plan.writeRow) plan.writeRow(m_sheet, row, rows);
        ++written;
        if (slice.elapsed() >= m_sliceMs) {
            if (!m_zd) showPanelNow(false);
            painting.resume();
            if (bar) showProgress(*bar, std::min(written, bar->maximum()));
            processEvents(db);
            if (m_sliceHook) m_sliceHook(written);
            slice.restart();
        }
    }
    return written;
}

void SheetFill::writeTotals(const SheetFillPlan& plan, const SheetFormat& templateFormat)
{
    if (plan.totals) {
        TotalsPlan totals = *plan.totals;
        if (totals.form == TotalsPlan::Form::Coloured && !totals.keptFormat) totals.keptFormat = templateFormat;
        writeTotalsRow(m_sheet, totals);
    }
    if (plan.refreshAtEnd) m_sheet.Refresh();
}

void SheetFill::processEvents(db::Database& db)
{
    // Events that would run inside a transaction of the caller's could read
    // or write in it: the panel then waits for the fill's end.
    if (db.transactionDepth() == 0) QCoreApplication::processEvents();
}

}  // namespace his
