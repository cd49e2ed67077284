#pragma once

// SheetGrid: our stand-in for the spreadsheet control `F1Book` of the lists,
// A QWidget holding a QTableView over a SheetModel of
// our own. Rows and columns count from 1 in every operation of SheetGrid; the
// Qt model underneath counts from 0 as Qt does.
//
// Cells
//   A cell is empty, a text, a number or a formula. CellNumber of a cell that
//   holds no number reads 0; a text cell whose whole text is a plain number
//   (optional sign, digits, one decimal point, surrounding blanks) counts as
//   that number for CellNumber and for formulas. Numbers are exact decimals
//   (Decimal: money sums never drift) and show with the fewest decimals
//   needed unless the cell's number format says otherwise. A formula is
//   written without "=" and shows its computed value; formulas are recomputed
//   whenever a cell changes (lazily, when next read or painted). The language
//   and its bounds are in sheetformula.h: numbers, cell references (A1, $A$1,
//   AA10), + - * / with parentheses and unary minus, and the functions SUM,
//   PRODUCT, MIN, MAX, AVERAGE, COUNT over ranges (A1:B2) and single cells,
//   ROUND(x, digits) and ABS(x). A formula that cannot be read, that refers
//   to itself, that nests or chains beyond the bounds or whose result is out
//   of range shows "#ERR" and counts as 0. Division by zero counts as 0.
//   Writing a cell beyond RowCount raises RowCount to that row (and the
//   column count likewise).
//
// Selection and active cell
//   The active cell (ActiveRow, ActiveCol) always exists. "The selection" is
//   the block given by SelectRange (or selected by the user) when one was made
//   since the active cell last moved; otherwise nothing else is selected and
//   FillSelection, ReadFormat and ApplyFormat act on the whole active row.
//   Writing ActiveRow or ActiveCol drops any block selection; SelectRange
//   makes the block's first cell the active one. Programmatic
//   changes of the active cell or selection emit no signal; the user's clicks
//   and keys do (SelectionChanged), and the active cell has moved before
//   CellClicked, CellDoubleClicked and CellRightClicked are emitted.
//
// Editing
//   The sheet is read-only unless BeginCellEdit opens the active cell for
//   typing. The edit ends with Enter, a click elsewhere, the focus leaving the
//   editor, or FinishCellEdit: CellEditEnded(text, cancel) is emitted BEFORE
//   the typed text is stored, with ActiveRow/ActiveCol on the edited cell; a
//   handler may change `text` or set `cancel` (or call AbortCellEdit) to keep
//   the former content. Esc or AbortCellEdit drop the typed text without the
//   event. A stored typed text that is a plain number becomes a number.
//   Validate() is emitted when the focus leaves the grid for a widget outside it.
//
// Keys
//   Tab and Shift+Tab leave the grid. Enter and Esc are not used by the grid
//   unless an edit is open, so they reach the window's default and cancel
//   buttons. Arrow keys, Page keys, Home and End move the active cell (from
//   a cell of a hidden column as from the nearest column shown).
//   A left-aligned text wider than its cell runs on into the empty cells to
//   its right, on the screen and on paper.
//
// Printing: sheetprint.h paints the sheet onto pages; the PrintPreview
// component (components/PrintPreview) and his::printSheet
// (common/listsheet/printsheet.h) use it. List windows: common/listsheet.
//
// Templates (LoadTemplate)
//   Our own UTF-8 text format, kept under the original ".vts" names in F1BOOK/.
//   LoadTemplate discards every earlier row, format and selection and leaves
//   exactly what the template says. One statement a line; blank lines and
//   lines starting with '#' are ignored; words are separated by blanks; a
//   value containing blanks is written in double quotes ("\"" and "\\" inside).
//   Columns are given by letter (A, B, ..., AA) or by number; cells as A1.
//   A template names at most row 65536 and column 256 (IV), and its merges
//   cover at most 65536 cells together (sheettemplate.h); beyond that, or on
//   a line it cannot read, LoadTemplate refuses it and errorString() names
//   the file and the line.
//
//     sheet rows=1 cols=10 [repeat=1] [headers=none|rows|cols|both]
//           [gridlines=yes|no] [font="宋体"] [size=9] [rowheight=285] [colwidth=1200]
//           [orientation=portrait|landscape] [title="printed title"] [fit=columns]
//         rows: the sheet's RowCount after loading (default: the last row
//               that a row, cell or merge statement names).
//         cols: the column count (default: the last column named).
//         repeat: heading rows 1..repeat printed again on every page (default 1).
//         fit=columns: a column is widened (never narrowed) to hold every
//               text and number of its cells whole, on the screen and on
//               paper; a left-aligned text that runs on into empty cells to
//               its right needs only what they lack (printed sheets, whose
//               every field must show whole).
//         rowheight, colwidth: default row height and column width in twips.
//     col A[:C] [width=1200] [align=left|center|right] [format=F] [hidden]
//         [bold] [fg=#rrggbb] [bg=#rrggbb] [size=9]
//         width in twips (0 or `hidden` hides the column).
//         F, the number format: general (fewest decimals needed, the
//         default), 0, 0.0, 0.00, 0.000, 0.0000 (fixed decimals), 0.00## (two
//         decimals at least, up to four as the value needs), #,##0 and
//         #,##0.00 (with thousands separators), or text (numbers shown as
//         general, left-aligned).
//     row 1[:3] [height=400] [align=...] [format=F] [bold] [fg=...] [bg=...] [size=...]
//     cell A1 "text" [align=...] [format=F] [bold] [italic] [underline]
//         [fg=#rrggbb] [bg=#rrggbb] [size=...]
//         the value may also be written number=12.5 or formula="SUM(A2:A3)".
//     merge A1:E1      (one cell spanning the block; its text is in A1)
//
//   Example (tests/sheet/templates/通用列表.vts):
//     sheet rows=1 cols=4 repeat=1 headers=none
//     col A width=0
//     col B width=2400
//     col C:D width=1200 align=right format=0.00
//     row 1 height=360 bold bg=#c0c0c0 align=center
//     cell A1 "编号"
//     cell B1 "名称"

#include "decimal.h"
#include "money.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

class QTableView;

namespace his {

class SheetModel;
class SheetView;
struct SheetPrivate;

// A cell-format object (ReadFormat / ApplyFormat): the font colour and the
// font and protection flags. ApplyFormat applies every member (never the
// shading, which FillSelection owns, nor alignment or number format, which
// the template owns), so read it first, change what you mean, then apply.
// The coloured totals rows of the lists set FontColor white and their "two
// flags" as FontBold and ProtectionLocked.
struct SheetFormat {
    QColor FontColor = Qt::black;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool ProtectionLocked = false;
};

class SheetGrid : public QWidget {
    Q_OBJECT
public:
    explicit SheetGrid(QWidget* parent = nullptr);
    ~SheetGrid() override;

    // Replaces the whole sheet by the template at `path` (see above). Returns
    // false and leaves an empty sheet (RowCount 0) when the file cannot be
    // read; errorString() then says why.
    bool LoadTemplate(const QString& path);
    QString errorString() const;
    // Empties the sheet: no rows, no columns, no formats.
    void Clear();

    // Rows in use (the rows shown). Raising it appends empty rows cheaply;
    // lowering it discards the rows beyond.
    int RowCount() const;
    void setRowCount(int rows);
    // Room for `rows` rows made at once: a fill that knows how many rows it
    // writes grows the sheet without copying it again and again.
    void reserveRows(int rows);
    // Columns of the sheet (from the template, raised by writes beyond it).
    int ColCount() const;
    void setColCount(int cols);

    int ActiveRow() const;
    int ActiveCol() const;
    void setActiveRow(int row);
    void setActiveCol(int col);
    void setActiveCell(int row, int col);

    QString CellText(int row, int col) const;       // as shown (formulas: their value)
    double CellNumber(int row, int col) const;      // 0 when the cell holds no number
    QString CellFormula(int row, int col) const;    // the formula without "=", else empty
    void setCellText(int row, int col, const QString& text);
    void setCellNumber(int row, int col, double value);
    void setCellFormula(int row, int col, const QString& formula);
    bool CellIsNumber(int row, int col) const;      // number, numeric text or formula
    // Money written as its number (yuan), exactly, and a cell's number read
    // back as money (rounded to 1/10000, halves to even).
    void setCellMoney(int row, int col, const Money& value);
    Money CellMoney(int row, int col) const;
    // The exact number of a cell (0 when it holds none), and its writer.
    // CellNumber and setCellNumber convert it from and to double (a double
    // is written as the shortest decimal that reads back as it, to ten
    // decimals; CellNumber reads back the very double that was written).
    Decimal CellDecimal(int row, int col) const;
    void setCellDecimal(int row, int col, const Decimal& value);

    void SelectRange(int row1, int col1, int row2, int col2);
    // The selection as a block; false when nothing else but the active cell
    // is selected (the active row then stands for the selection).
    bool selectedBlock(int* row1, int* col1, int* row2, int* col2) const;
    // Shades the selection (or the active row). `pattern` 1 is solid in `fg`;
    // 0 removes the shading; other patterns are drawn as solid too.
    void FillSelection(int pattern, const QColor& fg, const QColor& bg);
    SheetFormat ReadFormat() const;                 // of the selection's first cell
    void ApplyFormat(const SheetFormat& format);    // to every cell of the selection
    // The format of one cell as it is painted (template, column, row and cell),
    // and its shading (invalid: none).
    SheetFormat CellFormat(int row, int col) const;
    QColor CellShading(int row, int col) const;

    void Refresh();

    // Opens the active cell for typing (the three flags are accepted as the
    // original passed them, False, True, True, and otherwise ignored).
    void BeginCellEdit(bool clearContents = false, bool inCell = true, bool selectAll = true);
    void AbortCellEdit();
    void FinishCellEdit();
    bool isEditing() const;

    // While blocked (a list's fill), the user's clicks and keys on the sheet
    // do nothing and no event is emitted; scrolling still works.
    void setUserInputBlocked(bool blocked);
    bool userInputBlocked() const;

    // Layout from the template, for printing and for windows.
    int ColumnWidth(int col) const;                 // pixels, 0 when hidden
    void setColumnWidth(int col, int pixels);
    int RowHeight(int row) const;                   // pixels
    int HeadingRows() const;                        // rows repeated on each printed page
    void setHeadingRows(int rows);
    // The heading rows stay at the top of the view while the rows below
    // them scroll (a list's column headings), from now on and after every
    // LoadTemplate.
    void keepHeadingsInView();
    bool landscape() const;
    QString printTitle() const;
    QFont sheetFont() const;
    // The merged block that starts at (row, col): its size in rows and columns
    // (1, 1 for an ordinary cell; 0, 0 for a cell covered by another's block).
    QSize span(int row, int col) const;
    bool showGridLines() const;
    // Widens the columns of a fit=columns sheet to their texts as they stand
    // now (the grid does it itself after each change; printing calls it
    // first). Nothing for other sheets.
    void fitColumnsToText() const;

    SheetModel* model() const;
    // The table view is made when first needed: by the first column or
    // row the sheet gets, a template, the focus (a Tab key or a click),
    // an edit, a column's width, or this call. Until then the grid paints
    // what an empty view shows, its frame around an empty viewport, and
    // stands where its view will stand in the order of Tab keys.
    QTableView* view() const;
    // What the view asks for (they make it).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void CellClicked(int row, int col);
    void CellDoubleClicked(int row, int col);
    void CellRightClicked(int row, int col);
    void SelectionChanged();
    // Before the typed text is stored: change `text` or set `cancel`.
    void CellEditEnded(QString& text, bool& cancel);
    // The focus left the grid (the original's Validate).
    void Validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    friend class SheetView;
    friend class SheetDelegate;
    SheetView* viewNow() const;
    void followScrolling();
    void syncView() const;
    void scheduleSync() const;
    void userMovedTo(int row, int col);
    void placeHeadings();
    bool commitEdit(const QString& typed);
    std::unique_ptr<SheetPrivate> d;
};

}  // namespace his
