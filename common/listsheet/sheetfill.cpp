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
        sheet.SetSwitch(66, false);
        sheet.SelectRange(r, plan.firstColumn, r, last);
        sheet.FillSelection(1, colouredTotalsShade(), QColor(0, 0, 0));
        SheetFormat f = plan.keptFormat ? *plan.keptFormat : sheet.ReadFormat();
        f.FontColor = QColor(255, 255, 255);
        f.FontBold = true;
        f.ProtectionLocked = true;
        sheet.ApplyFormat(f);
        sheet.SetSwitch(66, true);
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
void showProgress(QProgressBar& bar, int value)
{
    bar.setUpdatesEnabled(false);
    bar.setValue(value);
    bar.setUpdatesEnabled(true);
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
    // The sheet is painted at the fill's slices and at its end, never for
    // the states in between: until the first slice it keeps on the screen
    // what it showed before, under the panel.
    struct Painting {
        SheetGrid& sheet;
        const bool was = sheet.updatesEnabled();
        void resume() { sheet.setUpdatesEnabled(was); }
        ~Painting() { resume(); }
    } painting{m_sheet};
    m_sheet.setUpdatesEnabled(false);

    m_sheet.setRowCount(plan.startRowCount);
    m_sheet.SetSwitch(6, 1);
    m_sheet.SetSwitch(25, 1);
    m_sheet.SetSwitch(16, 1);
    if (plan.afterTemplate) plan.afterTemplate(m_sheet);
    const SheetFormat templateFormat = m_sheet.ReadFormat();

    int written = 0;
    bool cancelled = false;
    {
        // 2. One read transaction around the whole read.
        db::ReadTransaction reading(db);
        db::Query q = db.query(plan.sql, plan.params);
        const int keyIndex = plan.keyField.isEmpty() ? -1 : q.columnIndex(plan.keyField);

        // 3. Repaint, zd := False, the panel, the buttons.
        m_zd = false;
        QProgressBar* bar = m_panel ? m_panel->progressBar() : nullptr;
        auto end = [&] {
            if (m_panel) m_panel->hide();
            if (m_commandEnabled) m_commandEnabled(true);
        };
        // 4. The bar, set before the panel shows (a shown bar repaints its
        // window at once on every change, see showProgress).
        if (bar && plan.progressMaximum >= 0) {
            bar->setRange(0, std::max(0, plan.progressMaximum));
            bar->setValue(0);
        }
        if (m_panel) {
            m_panel->centre();
            m_panel->show();
        }
        if (m_commandEnabled) m_commandEnabled(false);
        Q_EMIT started();

        try {
            // The panel on the screen before the first record, which may
            // take the engine long; a fill without panel has nothing to show.
            if (m_panel) QCoreApplication::processEvents();
            QElapsedTimer slice;
            slice.start();
            // 5. Row by row until the end or zd.
            while (!m_zd && q.next()) {
                const int rows = m_sheet.RowCount() + 1;
                m_sheet.setRowCount(rows);
                const int row = rows - 1;
                m_sheet.setActiveRow(row);
                if (keyIndex >= 0) m_sheet.setCellNumber(row, 1, q.value(keyIndex).toDouble());
                if (plan.writeRow) plan.writeRow(m_sheet, row, q);
                m_sheet.Call(229);
                ++written;
                if (slice.elapsed() >= m_sliceMs) {
                    painting.resume();
                    if (bar && plan.progressMaximum >= 0) showProgress(*bar, std::min(written, bar->maximum()));
                    QCoreApplication::processEvents();
                    if (m_sliceHook) m_sliceHook(written);
                    slice.restart();
                }
            }
        } catch (...) {
            end();
            throw;
        }
        cancelled = m_zd;
        // 6. zd := False, hide the panel, buttons on, close the recordset;
        // the bar's last value is set once it is hidden.
        m_zd = false;
        end();
        if (bar && plan.progressMaximum >= 0) bar->setValue(std::min(written, bar->maximum()));
    }
    // 7. The totals row.
    if (plan.totals) {
        TotalsPlan totals = *plan.totals;
        if (totals.form == TotalsPlan::Form::Coloured && !totals.keptFormat) totals.keptFormat = templateFormat;
        writeTotalsRow(m_sheet, totals);
    }
    m_sheet.Call(204);
    if (plan.refreshAtEnd) m_sheet.Refresh();
    painting.resume();
    Q_EMIT finished(written, cancelled);
    return written;
}

}  // namespace his
