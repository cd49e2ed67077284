#pragma once

// SheetFill and TotalsRow: the standard fill of a list
// sheet from a forward-only query behind a ProgressPanel, and the shaded
// totals row that closes it.
//
//   SheetFill fill(*F1Book1, Picture1);              // a member of the window
//   fill.setCommandEnabled([this](bool on) { CommandEnabled(on); });
//   SheetFillPlan plan;
//   plan.templateName = QStringLiteral("供货商查询.vts");
//   plan.sql = QStringLiteral("select * from K_GHSB") + where + " order by NBBH";
//   plan.params = whereValues;
//   plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
//       s.setCellText(row, 2, q.text(QStringLiteral("PYM"))); ... };
//   plan.totals = TotalsPlan::coloured(QStringLiteral("个进货单位"), 2, 10);
//   fill.run(db, plan);
//
// The fill is guarded: run() during a running fill returns at once (-1).
// The rows are read first, in one read transaction, to their end and held
// in memory (so they are counted as read); then the transaction ends and
// the rows are written. Pending events run before the read (the window on
// the screen), and then, while the rows are written, on a time slice (about
// every 50 ms, not after every row), so that the cancel button acts and the
// window repaints; never while a transaction or a statement is open. The
// panel shows once the fill has taken a slice: painted at once should the
// read still be at work then (no events run), else at the first slice of
// the rows; a fill that ends within its first slice shows none. The sheet
// itself is painted only at those slices and at the end, so a fill that ends
// within its first slice paints it once.

#include "db.h"
#include "sheetgrid.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace his {

class ProgressPanel;

// The template file `name` in the folder F1BOOK of the program folder.
QString sheetTemplatePath(const QString& name);
// Tells the user that the template `name` cannot be loaded and why (the
// file and line, from SheetGrid::errorString).
void reportUnloadableTemplate(QWidget* parent, const QString& name, const QString& reason);
// Loads the template `name` (see sheetTemplatePath) into `sheet`; true when
// it loaded. One that cannot be loaded leaves the sheet empty and is
// reported (reportUnloadableTemplate, over `parent`, else over the sheet's
// window) once for that sheet: a pane or list loaded again and again with the
// same broken template, e.g. on every move of a selection, tells it again
// only after the template has loaded in between.
bool loadSheetTemplate(SheetGrid& sheet, const QString& name, QWidget* parent = nullptr);

// The colours of the totals rows: RGB(255,255,192) plain, RGB(0,128,192)
// coloured with a white font.
QColor plainTotalsShade();
QColor colouredTotalsShade();

struct TotalsPlan {
    enum class Form { Plain, Coloured };
    Form form = Form::Plain;
    QString unit;                 // "共" & n & unit in countColumn; empty text: no count
    int countColumn = 2;
    int firstColumn = 2;          // the coloured form shades columns first..last
    int lastColumn = 0;           // 0: the sheet's last column
    int labelColumn = 0;          // 0: no label
    QString label;                // e.g. "合计："
    QList<int> sumColumns;        // SUM(X<firstDataRow>:X<r-1>), or the number 0 without data rows
    int firstDataRow = 2;
    // The coloured form's format, as the list read it after loading the
    // template (ReadFormat); FontColor white and the two flags are set on it.
    // Without one, SheetFill uses the format it read right after loading the
    // template (as the supplier and receipt lists do), and writeTotalsRow
    // alone the format of the row's first shaded cell.
    std::optional<SheetFormat> keptFormat;

    static TotalsPlan plain(const QString& unit);
    static TotalsPlan coloured(const QString& unit, int firstColumn = 2, int lastColumn = 0);
};

// Writes the totals row in row r = RowCount: ActiveRow := r; shade
// it (plain: FillSelection on the active row; coloured: SelectRange(r, first,
// r, last), FillSelection and the white format); "共" & n & unit, n = r -
// firstDataRow; the label; each sum column "SUM(K2:K" & (r - 1) & ")", or the
// number 0 when n is 0.
void writeTotalsRow(SheetGrid& sheet, const TotalsPlan& plan);

struct SheetFillPlan {
    QString templateName;         // in F1BOOK (or an absolute path)
    int startRowCount = 2;        // RowCount after the template
    QString sql;                  // forward-only read
    db::Params params;            // its bound values
    // Column 1 of each row gets this field as a number (the row's key);
    // empty: the row writer writes column 1 itself.
    QString keyField = QStringLiteral("NBBH");
    // Writes one record into `row` (RowCount - 1); column 1 is already written.
    // It runs after the read transaction has ended, between slices of events.
    std::function<void(SheetGrid& sheet, int row, const db::Query& record)> writeRow;
    // Progress bar maximum (count + 1); < 0: leave the bar alone. RowsRead:
    // the rows the read gave + 1, known once the read has ended.
    int progressMaximum = -1;
    static constexpr int RowsRead = -2;
    // Further reads of the same snapshot, run in the fill's read transaction
    // after its own read; what they read is held for writeRow (each read to
    // its end: no statement may stay open once the transaction ends).
    std::function<void(db::Database& db)> readAlso;
    // Runs right after the template was loaded and RowCount set (e.g. to
    // ReadFormat for the totals row).
    std::function<void(SheetGrid& sheet)> afterTemplate;
    // Written after the fill, also after a cancel; none: no totals row.
    std::optional<TotalsPlan> totals;
    // A final Refresh (the prescription list's end switch and Refresh).
    bool refreshAtEnd = true;
};

class SheetFill : public QObject {
    Q_OBJECT
public:
    // `panel` may be null (a fill without panel or cancel).
    SheetFill(SheetGrid& sheet, ProgressPanel* panel = nullptr, QObject* parent = nullptr);

    // Enables or disables the window's buttons around a fill (CommandEnabled).
    void setCommandEnabled(std::function<void(bool)> f) { m_commandEnabled = std::move(f); }
    // How often pending events run during a fill, in milliseconds (50); also
    // how long a fill runs before its panel shows (0: at once).
    void setTimeSlice(int ms) { m_sliceMs = ms; }
    // Runs after every processed slice (tests use it to press 取消).
    void setSliceHook(std::function<void(int rowsWritten)> f) { m_sliceHook = std::move(f); }

    // The whole fill (template, read, rows, totals). Returns the data rows
    // written, or -1 when a fill is already running. A template that cannot
    // be loaded is reported (loadSheetTemplate) and ends the fill
    // before the read, with no rows (0). A database error ends the
    // fill (the panel hidden, buttons enabled, no totals row) and is thrown on.
    int run(db::Database& db, const SheetFillPlan& plan);

    bool running() const { return m_running; }
    // The stop flag `zd`: set by the cancel button, read before each record.
    bool zd() const { return m_zd; }
    void stop();                  // zd := True and hide the panel

Q_SIGNALS:
    void started();
    void finished(int rows, bool cancelled);

private:
    class Painting;
    // The parts of run(): the sheet after its template, the panel and the
    // buttons around the fill, the read, the rows, the totals.
    SheetFormat prepareSheet(const SheetFillPlan& plan);
    void showPanel(db::Database& db, const SheetFillPlan& plan);
    void hidePanel();
    // Shows the panel, once a fill; `paint`: at once, while the read works.
    void showPanelNow(bool paint);
    db::Query readRows(db::Database& db, const SheetFillPlan& plan);
    int writeRows(db::Database& db, db::Query& rows, const SheetFillPlan& plan, Painting& painting);
    void writeTotals(const SheetFillPlan& plan, const SheetFormat& templateFormat);
    void processEvents(db::Database& db);

    SheetGrid& m_sheet;
    ProgressPanel* m_panel;
    std::function<void(bool)> m_commandEnabled;
    std::function<void(int)> m_sliceHook;
    int m_sliceMs = 50;
    bool m_running = false;
    bool m_zd = false;
    bool m_panelShown = false;
    QElapsedTimer m_begun;
};

}  // namespace his
