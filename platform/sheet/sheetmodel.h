#pragma once

// The data of a SheetGrid: cells, formulas, formats, spans, column and row
// layout. A plain QAbstractTableModel that works without widgets (tests use it
// with QAbstractItemModelTester). The sheet operations count rows and columns
// from 1; the Qt model interface counts from 0.
//
// Appending rows is cheap: rows added by setRowCount are stored at once and
// published to attached views in one rowsInserted per event-loop turn (or at
// publish()), so a fill of many rows emits few signals. rowCount() is the
// published count; rows() is the sheet's RowCount.

#include "decimal.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace his {

struct SheetFormat;
namespace detail {
class SheetTexts;
}

// A partial format: only the members whose bit is in `set` apply. Formats of
// a cell are laid over those of its row, which lie over those of its column.
struct SheetStyle {
    enum Bit : quint16 {
        Fg = 1, Bg = 2, Bold = 4, Italic = 8, Underline = 16, Locked = 32,
        Align = 64, NumberFormat = 128, Size = 256,
    };
    quint16 set = 0;
    bool bold = false, italic = false, underline = false, locked = false;
    QRgb fg = 0, bg = 0;
    int align = 0;          // Qt::Alignment bits
    double size = 0;        // point size
    QString numberFormat;   // see sheetgrid.h

    SheetStyle overlaid(const SheetStyle& top) const;
    bool operator==(const SheetStyle& o) const;
};
size_t qHash(const SheetStyle& s, size_t seed = 0);

class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind : quint8 { Empty, Text, Number, Formula };

    explicit SheetModel(QObject* parent = nullptr);
    ~SheetModel() override;

    // Qt model interface (0-based).
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the cell opened by setEditableCell accepts setData (EditRole).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The sheet (1-based).
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void setRows(int n);
    // Room for `n` rows at once (a fill that knows how many it writes).
    void reserveRows(int n) { m_blocks.reserve(size_t(std::max(0, n) + kBlockRows - 1) / kBlockRows); }
    void setCols(int n);
    void clear();               // no rows, columns, formats or layout
    void publish();             // tells views about rows appended since the last time

    Kind kind(int row, int col) const;
    QString text(int row, int col) const;      // as shown
    // A cell's number, exact: 0 when it holds none or its formula is an error.
    Decimal decimal(int row, int col) const;
    double number(int row, int col) const;     // decimal() as the nearest double
    bool isNumber(int row, int col) const;
    QString formula(int row, int col) const;   // empty unless a formula
    bool formulaError(int row, int col) const;
    QString source(int row, int col) const;    // what was written: text, number as typed, formula
    void setText(int row, int col, const QString& text);
    void setDecimal(int row, int col, const Decimal& value);
    // The shortest decimal that reads back as `value` (see Decimal::fromDouble),
    // rounded to ten decimals; number() still reads `value` itself.
    void setNumber(int row, int col, double value);
    void setFormula(int row, int col, const QString& formula);
    // Stores a typed text: a plain number becomes a number, "=..." a formula.
    void setTyped(int row, int col, const QString& text);
    void clearCell(int row, int col);

    // Formats.
    SheetStyle cellStyle(int row, int col) const;   // column, row and cell laid over each other
    void applyCellStyle(int row, int col, const SheetStyle& s);
    void applyRowStyle(int row, const SheetStyle& s);
    void applyColumnStyle(int col, const SheetStyle& s);
    QString displayOf(const Decimal& value, const QString& numberFormat) const;
    QString displayOf(double value, const QString& numberFormat) const;

    // Layout (twips as in the template; SheetGrid turns them into pixels).
    int columnWidthTwips(int col) const;  // -1: default
    void setColumnWidthTwips(int col, int twips);
    int rowHeightTwips(int row) const;    // -1: default
    void setRowHeightTwips(int row, int twips);
    int defaultRowHeightTwips() const { return m_defaultRowHeight; }
    void setDefaultRowHeightTwips(int t) { m_defaultRowHeight = t; }
    int defaultColumnWidthTwips() const { return m_defaultColWidth; }
    void setDefaultColumnWidthTwips(int t) { m_defaultColWidth = t; }

    struct Span { int row, col, rows, cols; };
    const std::vector<Span>& spans() const { return m_spans; }
    void addSpan(int row, int col, int rows, int cols);
    QSize spanAt(int row, int col) const;  // (1,1) plain, (0,0) covered

    // Sheet-wide settings from the template.
    int headingRows = 1;
    bool rowHeaders = false, colHeaders = false, gridLines = true, landscape = false;
    bool fitColumns = false;  // columns widen to hold every text whole
    QString printTitle;
    QFont font;

    // The cell that is open for typing (0, 0: none).
    void setEditableCell(int row, int col);

    // Column letters: 1 -> "A", 27 -> "AA"; and back (0 when not letters).
    static QString columnName(int col);
    static int columnNumber(const QString& letters);

    // A formula of a cell with its value as last computed.
    struct Formula;

Q_SIGNALS:
    // setData on the open cell: the view's editor committed `text`.
    void editCommitted(int row, int col, const QString& text);

private:
    // A cell in eight bytes: its kind, form and format in one word (the
    // format's index into m_styles in 24 bits: a sheet's formats are held
    // once each, a few dozen at most), and what it holds in the other: a
    // text's reference in m_texts, a formula's index + 1 in m_formulas, or a
    // number as `form` says.
    struct Cell {
        enum Form : quint8 {
            // 0..10: the number is `payload` (signed) units of 10^-form.
            Wide = 11,    // index into m_wide
            Double = 12,  // index into m_doubles: the double written (see
                          // setNumber); its Decimal is fromDouble of it
        };
        quint32 payload() const { return m_payload; }
        void setPayload(quint32 v) { m_payload = v; }
        Kind kind() const { return Kind(m_bits & 0xF); }
        void setKind(Kind k) { m_bits = (m_bits & ~0xFu) | quint32(k); }
        quint8 form() const { return quint8((m_bits >> 4) & 0xF); }
        void setForm(quint8 f) { m_bits = (m_bits & ~0xF0u) | quint32(f) << 4; }
        quint32 style() const { return m_bits >> 8; }  // 0: none
        void setStyle(quint32 id) { m_bits = (m_bits & 0xFFu) | id << 8; }

    private:
        quint32 m_bits = 0;
        quint32 m_payload = 0;
    };
    // The cells of the sheet lie in blocks of kBlockRows rows, each row
    // m_cols cells, row after row; a block is made when one of its cells is
    // first written (none: all its cells are empty). Rows' own formats and
    // heights are held apart, only once one is set.
    static constexpr int kBlockRows = 256;
    Decimal numberOf(const Cell& c) const;
    QStringView textOf(const Cell& c) const;
    // Empties `c` (its text counted as replaced), then gives it `kind`.
    void reset(Cell& c, Kind kind);
    void putDecimal(Cell& c, const Decimal& value);
    void compactTexts();
    Cell* cellPtr(int row, int col);           // makes room
    const Cell* cellAt(int row, int col) const;  // null when never written
    // The cells of `row` (m_cols of them), null when none was written.
    const Cell* rowCells(int row) const;
    // The blocks again for `cols` columns, each row's cells kept up to them.
    void relayColumns(int cols);
    void changed(int row, int col);
    quint32 styleId(const SheetStyle& s);
    class Reader;
    friend class Reader;
    // The value of a cell as formulas read it (invalid: a formula's error).
    Decimal cellValue(int row, int col, int depth) const;
    Decimal evaluate(const Cell& c, int depth) const;
    Decimal evalFormula(quint32 index, int depth) const;
    void scheduleFormulaRepaint();
    void schedulePublish();

    int m_rows = 0;
    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    std::vector<quint32> m_rowStyles;   // index row-1; empty: none set
    std::vector<int> m_rowHeights;      // twips, -1 default; empty: none set
    std::unique_ptr<detail::SheetTexts> m_texts;
    std::vector<Decimal> m_wide;        // the numbers beyond 32 bits of units
    std::vector<double> m_doubles;
    int m_cols = 0;
    int m_publishedRows = 0;
    bool m_publishPending = false;
    bool m_formulaRepaintPending = false;
    std::vector<quint32> m_colStyles;   // index col-1
    std::vector<int> m_colWidths;       // twips, -1 default
    int m_defaultRowHeight = 285;
    int m_defaultColWidth = 1200;
    std::vector<SheetStyle> m_styles;   // [0] is the empty style
    QHash<SheetStyle, quint32> m_styleIds;
    std::vector<Span> m_spans;
    QHash<quint64, QSize> m_spanCells;  // (row << 20 | col) -> span size or (0,0)
    mutable std::vector<Formula> m_formulas;
    quint64 m_generation = 1;
    int m_editRow = 0, m_editCol = 0;
};

}  // namespace his
