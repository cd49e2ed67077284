/*
 * Turns the text of a template into the content of a SheetModel, one statement per line.
 * parseSheetTemplate clears the model, cuts each line into words and hands them to a single
 * TemplateReader, whose table picks the method for the first word. That method writes straight
 * into the model and notes how far the sheet reaches. After the last line finish() sets the final
 * size from those notes, and publish() follows it. A line that fails leaves its reason in the
 * reader; the parser adds the line number to it and clears the model again.
 */
#include "sheettemplate.h"

#include "sheetmodel.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace his {

namespace {

// Splits one line into words: blanks separate, double quotes group, "\"" and
// "\\" escape inside quotes. key="a b" stays one word (key=a b unquoted).
QStringList words(const QString& line, bool* ok)
{
    QStringList out;
    QString cur;
    // have records that a quote was opened in this word, so that "" gives an empty word instead of
    // none: cell A1 "" has three words.
    bool inQuote = false, have = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuote) {
            // The character after a backslash is taken as it is, whichever it is, so "\n" in
            // quotes gives the letter n.
            if (c == u'\\' && i + 1 < line.size()) {
                cur += line[++i];
            } else if (c == u'"') {
                // Closing the quote does not end the word: "a"b is read as ab. Only a blank or the
                // end of the line ends it.
                inQuote = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            inQuote = true;
            have = true;
        } else if (c.isSpace()) {
            if (have || !cur.isEmpty()) out << cur;
            cur.clear();
            have = false;
        } else {
            cur += c;
        }
    }
    // *ok is only ever lowered here, so the caller sets it to true beforehand.
    if (inQuote) *ok = false;
    if (have || !cur.isEmpty()) out << cur;
    return out;
}

// "A1" -> row 1, col 1.
bool cellName(const QString& s, int* row, int* col)
{
    // The dollar signs of an absolute reference are accepted and dropped: $A$1 names the same cell
    // as A1.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]+)$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    *col = SheetModel::columnNumber(m.captured(1));
    *row = m.captured(2).toInt();
    // toInt gives 0 for digits too large for an int, so such a row is refused here together with
    // row 0.
    return *col > 0 && *row > 0;
}

// "A", "3", "A:C" or "1:3" (columns) -> first and last.
bool columnRange(const QString& s, int* a, int* b)
{
    const QStringList parts = s.split(u':');
    if (parts.size() > 2) return false;
    // A part that reads as a number is the column's number itself; anything else is taken as
    // column letters.
    auto one = [](const QString& p) {
        bool isNum = false;
        const int n = p.toInt(&isNum);
        return isNum ? n : SheetModel::columnNumber(p);
    };
    *a = one(parts[0]);
    *b = parts.size() == 2 ? one(parts[1]) : *a;
    // The ends may come in either order, 5:2 giving 2 to 5. After the swap *a is the smaller, so
    // testing it alone covers both.
    if (*a > *b) std::swap(*a, *b);
    return *a > 0;
}

// Reads "7" as 7 to 7 and "9:4" as 4 to 9. Unlike columns, both parts must be plain numbers.
bool rowRange(const QString& s, int* a, int* b)
{
    const QStringList parts = s.split(u':');
    if (parts.size() > 2) return false;
    // ok2 starts true because a single row has no second part that could fail.
    bool ok1 = false, ok2 = true;
    *a = parts[0].toInt(&ok1);
    *b = parts.size() == 2 ? parts[1].toInt(&ok2) : *a;
    if (*a > *b) std::swap(*a, *b);
    return ok1 && ok2 && *a > 0;
}

// Takes the forms QColor::fromString knows, such as red or #ff0000. rgb() drops any transparency,
// and *out keeps its value on failure.
bool colour(const QString& s, QRgb* out)
{
    QColor c = QColor::fromString(s);
    if (!c.isValid()) return false;
    *out = c.rgb();
    return true;
}

// Each of the words also centres vertically. The comparison minds upper and lower case, and *out
// is untouched for an unknown word.
bool alignment(const QString& s, int* out)
{
    if (s == u"left") *out = Qt::AlignLeft | Qt::AlignVCenter;
    else if (s == u"center" || s == u"centre") *out = Qt::AlignHCenter | Qt::AlignVCenter;
    else if (s == u"right") *out = Qt::AlignRight | Qt::AlignVCenter;
    else return false;
    return true;
}

bool numberFormat(const QString& s)
{
    // The anchors make the whole word match. 0.00## passes; 0.## does not, as at least one 0 must
    // follow the point, and #,##0.0# does not, as the grouped form has no optional decimals.
    static const QRegularExpression re(QStringLiteral("^(general|text|0(\\.0{1,6}#{0,6})?|#,##0(\\.0{1,6})?)$"));
    return re.match(s).hasMatch();
}

// The style words shared by col, row and cell: key=value or flags. Returns
// false on a word it does not know; `rest` keeps words it leaves to the caller.
bool styleWords(const QStringList& ws, int from, SheetStyle* st, QStringList* rest, QString* why)
{
    // Each word understood also sets its bit in st->set. The bits stay 0 when no style word came,
    // which the callers test before they apply the style.
    for (int i = from; i < ws.size(); ++i) {
        const QString& w = ws[i];
        const qsizetype eq = w.indexOf(u'=');
        const QString key = eq < 0 ? w : w.left(eq);
        const QString val = eq < 0 ? QString() : w.mid(eq + 1);
        // A flag counts only without a value. bold=1 falls through to rest, where col and row
        // refuse it and cell takes it as the cell's text.
        if (eq < 0 && key == u"bold") { st->bold = true; st->set |= SheetStyle::Bold; }
        else if (eq < 0 && key == u"italic") { st->italic = true; st->set |= SheetStyle::Italic; }
        else if (eq < 0 && key == u"underline") { st->underline = true; st->set |= SheetStyle::Underline; }
        else if (eq < 0 && key == u"locked") { st->locked = true; st->set |= SheetStyle::Locked; }
        else if (key == u"fg" || key == u"bg") {
            QRgb c = 0;
            if (!colour(val, &c)) { *why = QStringLiteral("颜色 %1 无效").arg(val); return false; }
            if (key == u"fg") { st->fg = c; st->set |= SheetStyle::Fg; }
            else { st->bg = c; st->set |= SheetStyle::Bg; }
        } else if (key == u"align") {
            if (!alignment(val, &st->align)) { *why = QStringLiteral("对齐 %1 无效").arg(val); return false; }
            st->set |= SheetStyle::Align;
        } else if (key == u"format") {
            if (!numberFormat(val)) { *why = QStringLiteral("数字格式 %1 无效").arg(val); return false; }
            st->numberFormat = val;
            st->set |= SheetStyle::NumberFormat;
        } else if (key == u"size") {
            bool ok = false;
            st->size = val.toDouble(&ok);
            if (!ok || st->size <= 0) { *why = QStringLiteral("字号 %1 无效").arg(val); return false; }
            st->set |= SheetStyle::Size;
        } else {
            *rest << w;
        }
    }
    return true;
}

// One template being read into a model: what the statements so far have
// set, and the reason when one cannot be understood.
class TemplateReader {
public:
    explicit TemplateReader(SheetModel& model) : m_model(model) {}

    // One statement, split into words; false with the reason in why().
    bool statement(const QStringList& ws);
    // Once every line is read: the sheet's size.
    void finish();
    const QString& why() const { return m_why; }

private:
    using Handler = bool (TemplateReader::*)(const QStringList&);
    // One line of the table searched by statement(). A handler may read ws up to minWords - 1
    // without checking, because a shorter statement does not reach it.
    struct Kind {
        QLatin1StringView keyword;
        qsizetype minWords, maxWords;  // the keyword included
        Handler handle;
    };
    static const Kind kKinds[];

    bool sheet(const QStringList& ws);
    bool sheetSetting(const QString& w, const QString& key, const QString& val);
    bool column(const QStringList& ws);
    bool row(const QStringList& ws);
    bool cell(const QStringList& ws);
    bool merge(const QStringList& ws);

    bool fail(const QString& why)
    {
        m_why = why;
        return false;
    }
    // True means beyond the limit, with the reason already stored: fail() returns false, which is
    // negated here. Row 65536 still passes, 65537 does not.
    bool rowBeyond(qint64 row)
    {
        return row > MaxTemplateRows && !fail(QStringLiteral("行号 %1 超出上限 %2").arg(row).arg(MaxTemplateRows));
    }
    bool colBeyond(qint64 col)
    {
        return col > MaxTemplateCols && !fail(QStringLiteral("列号 %1 超出上限 %2").arg(col).arg(MaxTemplateCols));
    }

    // Held by reference, so the model must outlive the reader.
    SheetModel& m_model;
    QString m_why;
    // The last row and column grow with the furthest ones named. The wanted counts stay at -1
    // until a sheet statement gives them, which keeps rows=0 apart from no rows= at all.
    int m_lastRow = 0, m_lastCol = 0, m_rowsWanted = -1, m_colsWanted = -1;
    // Summed over the merge statements: two merges of 40000 cells each pass the limit of 65536
    // together, and the second is refused.
    qint64 m_mergedCells = 0;
};

// col, row and cell need at least their target after the keyword, merge takes exactly one word,
// and sheet may stand alone, changing nothing.
const TemplateReader::Kind TemplateReader::kKinds[] = {
    {QLatin1StringView("sheet"), 1, std::numeric_limits<qsizetype>::max(), &TemplateReader::sheet},
    {QLatin1StringView("col"), 2, std::numeric_limits<qsizetype>::max(), &TemplateReader::column},
    {QLatin1StringView("row"), 2, std::numeric_limits<qsizetype>::max(), &TemplateReader::row},
    {QLatin1StringView("cell"), 2, std::numeric_limits<qsizetype>::max(), &TemplateReader::cell},
    {QLatin1StringView("merge"), 2, 2, &TemplateReader::merge},
};

// ws must hold at least one word; the parser skips blank lines for that. A known keyword with a
// wrong number of words gets the same reason as an unknown one.
bool TemplateReader::statement(const QStringList& ws)
{
    for (const Kind& k : kKinds) {
        if (ws[0] == k.keyword && ws.size() >= k.minWords && ws.size() <= k.maxWords)
            return (this->*k.handle)(ws);
    }
    return fail(QStringLiteral("不认识 %1").arg(ws[0]));
}

// The two sizes follow different rules. cols= is a minimum: cols=5 with a cell in column 8 gives 8
// columns. rows= is final: rows=10 with a cell in row 12 gives 10 rows.
void TemplateReader::finish()
{
    if (m_colsWanted >= 0) m_lastCol = std::max(m_lastCol, m_colsWanted);
    m_model.setCols(m_lastCol);
    m_model.setRows(m_rowsWanted >= 0 ? m_rowsWanted : m_lastRow);
}

// sheet key=value ...: the sheet's size, headings, font and printing.
bool TemplateReader::sheet(const QStringList& ws)
{
    // A word without "=" is passed as its own key with an empty value, so a bare gridlines shows
    // the lines while a bare headers is refused.
    for (int i = 1; i < ws.size(); ++i) {
        const QString& w = ws[i];
        const qsizetype eq = w.indexOf(u'=');
        if (!sheetSetting(w, eq < 0 ? w : w.left(eq), eq < 0 ? QString() : w.mid(eq + 1)))
            return false;
    }
    return true;
}

bool TemplateReader::sheetSetting(const QString& w, const QString& key, const QString& val)
{
    bool num = false;
    // Tried on every value, also on those that are text. When it fails, a numeric key matches none
    // of its branches and ends in the last one: rows=abc is refused as an unknown word, and so is
    // rowheight=0.
    const int n = val.toInt(&num);
    if (key == u"rows" && num && n >= 0) {
        if (rowBeyond(n)) return false;
        m_rowsWanted = n;
    } else if (key == u"cols" && num && n >= 0) {
        if (colBeyond(n)) return false;
        m_colsWanted = n;
        // The columns at once: the views hear of them together, not one by
        // one as their widths and cells come (each laying them out again).
        if (n > m_model.cols()) m_model.setCols(n);
    } else if (key == u"repeat" && num && n >= 0) {
        if (rowBeyond(n)) return false;
        m_model.headingRows = n;
    } else if (key == u"rowheight" && num && n > 0) {
        m_model.setDefaultRowHeightTwips(n);
    } else if (key == u"colwidth" && num && n >= 0) {
        m_model.setDefaultColumnWidthTwips(n);
    } else if (key == u"headers") {
        if (val == u"none") m_model.rowHeaders = m_model.colHeaders = false;
        else if (val == u"rows") { m_model.rowHeaders = true; m_model.colHeaders = false; }
        else if (val == u"cols") { m_model.rowHeaders = false; m_model.colHeaders = true; }
        else if (val == u"both") m_model.rowHeaders = m_model.colHeaders = true;
        else return fail(QStringLiteral("headers=%1 无效").arg(val));
    } else if (key == u"gridlines") {
        // Any value but no, off and 0 shows the lines; none is refused.
        m_model.gridLines = !(val == u"no" || val == u"off" || val == u"0");
    } else if (key == u"font") {
        m_model.font.setFamily(val);
    } else if (key == u"size") {
        // Read again as a double, since toInt above fails on a size such as 10.5.
        bool okd = false;
        const double pt = val.toDouble(&okd);
        if (!okd || pt <= 0) return fail(QStringLiteral("字号 %1 无效").arg(val));
        m_model.font.setPointSizeF(pt);
    } else if (key == u"orientation") {
        // Any other word clears the flag without an error; fit below treats its value the same
        // way.
        m_model.landscape = val == u"landscape";
    } else if (key == u"fit") {
        m_model.fitColumns = val == u"columns";
    } else if (key == u"title") {
        m_model.printTitle = val;
    } else {
        return fail(QStringLiteral("不认识 %1").arg(w));
    }
    return true;
}

// col A[:C] style... [width=N | hidden]
bool TemplateReader::column(const QStringList& ws)
{
    int a = 0, b = 0;
    if (!columnRange(ws[1], &a, &b)) return fail(QStringLiteral("列 %1 无效").arg(ws[1]));
    // columnRange has put the ends in order, so checking the last column is enough.
    if (colBeyond(b)) return false;
    SheetStyle st;
    QStringList rest;
    if (!styleWords(ws, 2, &st, &rest, &m_why)) return false;
    // -1 stands for no width given and 0 for hidden. The last word wins: hidden width=900 leaves
    // the column shown.
    int width = -1;
    for (const QString& w : rest) {
        if (w == u"hidden") {
            width = 0;
        } else if (w.startsWith(QLatin1String("width="))) {
            bool okw = false;
            width = w.mid(6).toInt(&okw);
            if (!okw || width < 0) return fail(QStringLiteral("宽度 %1 无效").arg(w));
        } else {
            return fail(QStringLiteral("不认识 %1").arg(w));
        }
    }
    if (b > m_model.cols()) m_model.setCols(b);
    for (int c = a; c <= b; ++c) {
        if (width >= 0) m_model.setColumnWidthTwips(c, width);
        if (st.set) m_model.applyColumnStyle(c, st);
    }
    // A col statement without style or width changes no column, but still counts towards the
    // sheet's size.
    m_lastCol = std::max(m_lastCol, b);
    return true;
}

// row N[:M] style... [height=N]
bool TemplateReader::row(const QStringList& ws)
{
    int a = 0, b = 0;
    if (!rowRange(ws[1], &a, &b)) return fail(QStringLiteral("行 %1 无效").arg(ws[1]));
    if (rowBeyond(b)) return false;
    SheetStyle st;
    QStringList rest;
    if (!styleWords(ws, 2, &st, &rest, &m_why)) return false;
    // -1 stands for no height given. height=0 is accepted, whereas the word hidden is refused for
    // rows.
    int height = -1;
    for (const QString& w : rest) {
        if (!w.startsWith(QLatin1String("height="))) return fail(QStringLiteral("不认识 %1").arg(w));
        bool okh = false;
        height = w.mid(7).toInt(&okh);
        if (!okh || height < 0) return fail(QStringLiteral("高度 %1 无效").arg(w));
    }
    for (int r = a; r <= b; ++r) {
        if (height >= 0) m_model.setRowHeightTwips(r, height);
        if (st.set) m_model.applyRowStyle(r, st);
    }
    // The row count is left to finish(), which uses this value unless rows= was given.
    m_lastRow = std::max(m_lastRow, b);
    return true;
}

// cell A1 style... [value]: the value as text, text=, number= or formula=.
bool TemplateReader::cell(const QStringList& ws)
{
    int r = 0, c = 0;
    if (!cellName(ws[1], &r, &c)) return fail(QStringLiteral("单元格 %1 无效").arg(ws[1]));
    if (rowBeyond(r) || colBeyond(c)) return false;
    SheetStyle st;
    QStringList rest;
    // The style words are taken out wherever they stand, so cell A1 Total bold and cell A1 bold
    // Total mean the same.
    if (!styleWords(ws, 2, &st, &rest, &m_why)) return false;
    bool valueSet = false;
    for (const QString& w : rest) {
        // A cell takes one value. In cell A1 Grand total the second leftover word is refused; the
        // text has to be quoted to stay one word.
        if (valueSet) return fail(QStringLiteral("不认识 %1").arg(w));
        if (w.startsWith(QLatin1String("number="))) {
            const auto v = Decimal::parse(QStringView(w).mid(7), true);
            if (!v) return fail(QStringLiteral("数字 %1 无效").arg(w));
            m_model.setDecimal(r, c, *v);
        } else if (w.startsWith(QLatin1String("formula="))) {
            m_model.setFormula(r, c, w.mid(8));
        } else if (w.startsWith(QLatin1String("text="))) {
            // The prefix is needed for a text that would be read as something else: bold alone
            // sets the style, text=bold writes the word.
            m_model.setText(r, c, w.mid(5));
        } else {
            m_model.setText(r, c, w);
        }
        valueSet = true;
    }
    if (st.set) m_model.applyCellStyle(r, c, st);
    // Reached also by a cell with only a style or with nothing at all, so naming a cell is enough
    // to extend the sheet.
    m_lastRow = std::max(m_lastRow, r);
    m_lastCol = std::max(m_lastCol, c);
    return true;
}

// merge A1:C2
bool TemplateReader::merge(const QStringList& ws)
{
    const QStringList ends = ws[1].split(u':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (ends.size() != 2 || !cellName(ends[0], &r1, &c1) || !cellName(ends[1], &r2, &c2))
        return fail(QStringLiteral("合并 %1 无效").arg(ws[1]));
    // Any two opposite corners will do: C2:A1 and A2:C1 both become A1:C2.
    if (r1 > r2) std::swap(r1, r2);
    if (c1 > c2) std::swap(c1, c2);
    if (rowBeyond(r2) || colBeyond(c2)) return false;
    m_mergedCells += qint64(r2 - r1 + 1) * (c2 - c1 + 1);
    if (m_mergedCells > MaxTemplateMergedCells)
        return fail(QStringLiteral("合并的单元格共超过 %1 个").arg(MaxTemplateMergedCells));
    // addSpan takes the first cell and a size, not the second corner: A1:C2 is passed as 1, 1, 2,
    // 3.
    m_model.addSpan(r1, c1, r2 - r1 + 1, c2 - c1 + 1);
    m_lastRow = std::max(m_lastRow, r2);
    m_lastCol = std::max(m_lastCol, c2);
    return true;
}

}  // namespace

bool parseSheetTemplate(SheetModel& model, const QString& text, QString* error)
{
    model.clear();
    // One reader serves all lines, because the furthest cell and the merged total carry over from
    // line to line.
    TemplateReader reader(model);
    int lineNo = 0;
    // A copy of each line, as it is trimmed in place. Trimming also removes the carriage return of
    // a Windows line end.
    for (QString line : text.split(u'\n')) {
        ++lineNo;
        line = line.trimmed();
        // trimmed() does not count the byte order mark as a blank. It has to go before the test
        // for #, or a comment on the first line would be read as a statement.
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        bool ok = true;
        const QStringList ws = words(line, &ok);
        if (!ok || !reader.statement(ws)) {
            model.clear();
            // With an open quote statement() was not called, so the reader holds no reason for
            // this line.
            const QString why = ok ? reader.why() : QStringLiteral("引号不成对");
            // The number goes in first and the reason last, so a percent sign in the reason is not
            // taken for a place to fill.
            if (error) *error = QStringLiteral("第 %1 行：%2").arg(lineNo).arg(why);
            return false;
        }
    }
    reader.finish();
    model.publish();
    return true;
}

bool readSheetTemplate(SheetModel& model, const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        model.clear();
        if (error) *error = QStringLiteral("无法打开模板 %1：%2").arg(path, f.errorString());
        return false;
    }
    // The reason is collected in a string of its own, since error may be null and the path is
    // still to be put before it.
    QString why;
    if (!parseSheetTemplate(model, QString::fromUtf8(f.readAll()), &why)) {
        // Both values go in with one arg() call, so a %2 inside the path stays as it is.
        if (error) *error = QStringLiteral("模板 %1 %2").arg(path, why);
        return false;
    }
    return true;
}

}  // namespace his
