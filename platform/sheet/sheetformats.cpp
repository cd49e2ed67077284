// The formats, layout and Qt roles of a SheetModel.
#include "sheetmodel.h"

#include <QFont>

namespace his {

// ---------------------------------------------------------------- styles

SheetStyle SheetStyle::overlaid(const SheetStyle& top) const
{
    // Only properties whose bit is on in top.set replace the lower ones, so a top style can also
    // switch bold off explicitly, while one that doesn't mention bold leaves it alone.
    SheetStyle r = *this;
    if (top.set & Fg) r.fg = top.fg;
    if (top.set & Bg) r.bg = top.bg;
    if (top.set & Bold) r.bold = top.bold;
    if (top.set & Italic) r.italic = top.italic;
    if (top.set & Underline) r.underline = top.underline;
    if (top.set & Locked) r.locked = top.locked;
    if (top.set & Align) r.align = top.align;
    if (top.set & NumberFormat) r.numberFormat = top.numberFormat;
    if (top.set & Size) r.size = top.size;
    r.set |= top.set;
    return r;
}

bool SheetStyle::operator==(const SheetStyle& o) const
{
    return set == o.set && bold == o.bold && italic == o.italic && underline == o.underline
        && locked == o.locked && fg == o.fg && bg == o.bg && align == o.align && size == o.size
        && numberFormat == o.numberFormat;
}

size_t qHash(const SheetStyle& s, size_t seed)
{
    // The size is not hashed; styles that differ only in size share a hash and are told apart by
    // operator==.
    return qHashMulti(seed, s.set, s.fg, s.bg, s.align, s.numberFormat,
                      int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.locked) << 3);
}

// ---------------------------------------------------------------- formats

quint32 SheetModel::styleId(const SheetStyle& s)
{
    // Id 0 means no style. The apply methods read m_styles[0] for an unstyled cell, row or column,
    // so that entry must exist and stay empty.
    if (s.set == 0) return 0;
    auto it = m_styleIds.constFind(s);
    if (it != m_styleIds.constEnd()) return it.value();
    m_styles.push_back(s);
    // An id is the position in m_styles, which cells, rows and columns store, so entries must not
    // be moved or removed while in use.
    const quint32 id = quint32(m_styles.size() - 1);
    m_styleIds.insert(s, id);
    return id;
}

// Layers the column's style, then the row's, then the cell's; for a property set in several, the
// last one wins. A column with a red background and a row with a blue one give blue where they
// cross, while the column's alignment still shows if the row sets none.
SheetStyle SheetModel::cellStyle(int row, int col) const
{
    SheetStyle s;
    if (col >= 1 && col <= m_cols && m_colStyles[col - 1]) s = m_styles[m_colStyles[col - 1]];
    if (row >= 1 && row <= rows() && !m_rowStyles.empty() && m_rowStyles[row - 1])
        s = s.overlaid(m_styles[m_rowStyles[row - 1]]);
    if (const Cell* c = cellAt(row, col); c && c->style())
        s = s.overlaid(m_styles[c->style()]);
    return s;
}

void SheetModel::applyCellStyle(int row, int col, const SheetStyle& s)
{
    Cell* c = cellPtr(row, col);
    if (!c) return;
    // The new style is laid over the cell's own, so earlier properties that s does not set are
    // kept.
    c->setStyle(styleId(m_styles[c->style()].overlaid(s)));
    // Rows past m_publishedRows are not yet shown to views, and data() answers nothing for them,
    // so no change is signalled.
    if (row <= m_publishedRows) {
        const QModelIndex i = index(row - 1, col - 1);
        Q_EMIT dataChanged(i, i);
    }
}

void SheetModel::applyRowStyle(int row, const SheetStyle& s)
{
    if (row < 1) return;
    if (row > rows()) setRows(row);
    // The vector stays empty until a row is first styled; the readers take empty as no row styles.
    if (m_rowStyles.empty()) m_rowStyles.resize(size_t(rows()), 0);
    // The reference must be taken after setRows and the resize, either of which could move the
    // elements. styleId below may grow m_styles but leaves this vector alone.
    quint32& style = m_rowStyles[row - 1];
    style = styleId(m_styles[style].overlaid(s));
    if (row <= m_publishedRows && m_cols > 0)
        Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, m_cols - 1));
}

void SheetModel::applyColumnStyle(int col, const SheetStyle& s)
{
    if (col < 1) return;
    if (col > m_cols) setCols(col);
    // Column styles, unlike row styles, have no empty state to fill first: the vector is indexed
    // directly and must keep one entry per column.
    m_colStyles[col - 1] = styleId(m_styles[m_colStyles[col - 1]].overlaid(s));
    if (m_publishedRows > 0)
        Q_EMIT dataChanged(index(0, col - 1), index(m_publishedRows - 1, col - 1));
}

QString SheetModel::displayOf(const Decimal& value, const QString& fmt) const
{
    // General: the fewest decimals needed (money has 4, computed values up to 10).
    if (fmt.isEmpty() || fmt == u"general" || fmt == u"text" || !value.isValid())
        return value.toString();
    const qsizetype dot = fmt.indexOf(u'.');
    // Everything after the point counts as a decimal place, # included, so 0.00## asks for four.
    const int decimals = dot < 0 ? 0 : int(fmt.size() - dot - 1);
    QString shown = value.toString(decimals, fmt.contains(u','));
    // 0.00##: two decimals at least, up to four as the value needs.
    const int fixed = dot < 0 ? 0 : int(fmt.count(u'0') - fmt.left(dot).count(u'0'));
    if (fixed < decimals) {
        const qsizetype point = shown.indexOf(u'.');
        // Only zeros beyond the fixed places are cut: under 0.00##, 1.5 is first "1.5000" and ends
        // as "1.50", while 1.2345 keeps all four.
        while (point >= 0 && shown.size() - point - 1 > fixed && shown.endsWith(u'0'))
            shown.chop(1);
    }
    return shown;
}

QString SheetModel::displayOf(double value, const QString& fmt) const
{
    return displayOf(Decimal::fromDouble(value), fmt);
}

// ---------------------------------------------------------------- layout

int SheetModel::columnWidthTwips(int col) const
{
    // -1 tells the caller that the column is outside the sheet.
    return col >= 1 && col <= m_cols ? m_colWidths[col - 1] : -1;
}

void SheetModel::setColumnWidthTwips(int col, int twips)
{
    if (col < 1) return;
    if (col > m_cols) setCols(col);
    m_colWidths[col - 1] = twips;
}

int SheetModel::rowHeightTwips(int row) const
{
    return row >= 1 && row <= rows() && !m_rowHeights.empty() ? m_rowHeights[row - 1] : -1;
}

void SheetModel::setRowHeightTwips(int row, int twips)
{
    if (row < 1) return;
    if (row > rows()) setRows(row);
    // Heights are allocated at the first one set, with -1 for the rows that have none.
    if (m_rowHeights.empty()) m_rowHeights.resize(size_t(rows()), -1);
    m_rowHeights[row - 1] = twips;
}

void SheetModel::addSpan(int row, int col, int nrows, int ncols)
{
    if (row < 1 || col < 1 || nrows < 1 || ncols < 1 || (nrows == 1 && ncols == 1)) return;
    // The list keeps the spans as given, while m_spanCells answers for single cells. Its key packs
    // the row above 20 bits of column, so a column must stay below 2^20.
    m_spans.push_back({row, col, nrows, ncols});
    for (int r = row; r < row + nrows; ++r)
        for (int c = col; c < col + ncols; ++c)
            m_spanCells.insert(quint64(r) << 20 | quint64(c), QSize(0, 0));
    // Must follow the loop, which marks every cell of the block, this one included, as covered
    // with size 0 x 0. The top left cell then gets the full size, columns as width: 2 rows by 3
    // columns is QSize(3, 2).
    m_spanCells.insert(quint64(row) << 20 | quint64(col), QSize(ncols, nrows));
}

QSize SheetModel::spanAt(int row, int col) const
{
    if (m_spanCells.isEmpty()) return {1, 1};
    return m_spanCells.value(quint64(row) << 20 | quint64(col), QSize(1, 1));
}

void SheetModel::setEditableCell(int row, int col)
{
    // One cell at most is editable; flags() and setData() both compare with this pair, and setting
    // a new cell replaces the old one.
    m_editRow = row;
    m_editCol = col;
}

// ---------------------------------------------------------------- Qt roles

QVariant SheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_publishedRows || index.column() >= m_cols)
        return {};
    // Qt counts rows and columns from 0, the sheet from 1.
    const int row = index.row() + 1, col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return text(row, col);
    case Qt::EditRole:
        return source(row, col);
    case Qt::TextAlignmentRole: {
        const SheetStyle s = cellStyle(row, col);
        // An alignment of 0 is treated as none, so the default by content applies.
        if ((s.set & SheetStyle::Align) && s.align) {
            int a = s.align;
            // A style that gives only the horizontal side is centred vertically, as the defaults
            // are.
            if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
            return a;
        }
        // A number held as text, or shown with the text format, is aligned left like other text.
        const bool numeric = isNumber(row, col) && kind(row, col) != Kind::Text
            && s.numberFormat != u"text";
        return int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const SheetStyle s = cellStyle(row, col);
        if (s.set & SheetStyle::Bg) return QColor::fromRgb(s.bg);
        return {};
    }
    case Qt::ForegroundRole: {
        const SheetStyle s = cellStyle(row, col);
        if (s.set & SheetStyle::Fg) return QColor::fromRgb(s.fg);
        return {};
    }
    case Qt::FontRole: {
        const SheetStyle s = cellStyle(row, col);
        // Without a font property no font is returned, so the view keeps its own.
        if (!(s.set & (SheetStyle::Bold | SheetStyle::Italic | SheetStyle::Underline | SheetStyle::Size)))
            return {};
        QFont f = font;
        // All three flags are written, so once a style sets any font property, those it leaves off
        // override the base font too.
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
        if ((s.set & SheetStyle::Size) && s.size > 0) f.setPointSizeF(s.size);
        return f;
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_cols) return {};
        return columnName(section + 1);
    }
    // Row numbers end at the published rows, the same bound as in data().
    if (section < 0 || section >= m_publishedRows) return {};
    return section + 1;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.row() + 1 == m_editRow && index.column() + 1 == m_editCol) f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid()) return false;
    const int row = index.row() + 1, col = index.column() + 1;
    if (row != m_editRow || col != m_editCol) return false;
    // The cell is not written here: the typed text goes out with the signal, and storing it is
    // left to whoever receives it.
    Q_EMIT editCommitted(row, col, value.toString());
    return true;
}

}  // namespace his
