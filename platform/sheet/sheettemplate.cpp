#include "sheettemplate.h"

#include "sheetmodel.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace his {

namespace {

// Splits one line into words: blanks separate, double quotes group, "\"" and
// "\\" escape inside quotes. key="a b" stays one word (key=a b unquoted).
QStringList words(const QString& line, bool* ok)
{
    QStringList out;
    QString cur;
    bool inQuote = false, have = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuote) {
            if (c == u'\\' && i + 1 < line.size()) {
                cur += line[++i];
            } else if (c == u'"') {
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
    if (inQuote) *ok = false;
    if (have || !cur.isEmpty()) out << cur;
    return out;
}

// "A1" -> row 1, col 1.
bool cellName(const QString& s, int* row, int* col)
{
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]+)$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    *col = SheetModel::columnNumber(m.captured(1));
    *row = m.captured(2).toInt();
    return *col > 0 && *row > 0;
}

// "A", "3", "A:C" or "1:3" (columns) -> first and last.
bool columnRange(const QString& s, int* a, int* b)
{
    const QStringList parts = s.split(u':');
    if (parts.size() > 2) return false;
    auto one = [](const QString& p) {
        bool isNum = false;
        const int n = p.toInt(&isNum);
        return isNum ? n : SheetModel::columnNumber(p);
    };
    *a = one(parts[0]);
    *b = parts.size() == 2 ? one(parts[1]) : *a;
    if (*a > *b) std::swap(*a, *b);
    return *a > 0;
}

bool rowRange(const QString& s, int* a, int* b)
{
    const QStringList parts = s.split(u':');
    if (parts.size() > 2) return false;
    bool ok1 = false, ok2 = true;
    *a = parts[0].toInt(&ok1);
    *b = parts.size() == 2 ? parts[1].toInt(&ok2) : *a;
    if (*a > *b) std::swap(*a, *b);
    return ok1 && ok2 && *a > 0;
}

bool colour(const QString& s, QRgb* out)
{
    QColor c = QColor::fromString(s);
    if (!c.isValid()) return false;
    *out = c.rgb();
    return true;
}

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
    static const QRegularExpression re(QStringLiteral("^(general|text|0(\\.0{1,6}#{0,6})?|#,##0(\\.0{1,6})?)$"));
    return re.match(s).hasMatch();
}

// The style words shared by col, row and cell: key=value or flags. Returns
// false on a word it does not know; `rest` keeps words it leaves to the caller.
bool styleWords(const QStringList& ws, int from, SheetStyle* st, QStringList* rest, QString* why)
{
    for (int i = from; i < ws.size(); ++i) {
        const QString& w = ws[i];
        const qsizetype eq = w.indexOf(u'=');
        const QString key = eq < 0 ? w : w.left(eq);
        const QString val = eq < 0 ? QString() : w.mid(eq + 1);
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

}  // namespace

bool parseSheetTemplate(SheetModel& model, const QString& text, QString* error)
{
    model.clear();
    QString why;
    int lastRow = 0, lastCol = 0, rowsWanted = -1, colsWanted = -1;
    qint64 mergedCells = 0;
    auto rowBeyond = [&why](qint64 row) {
        if (row <= MaxTemplateRows) return false;
        why = QStringLiteral("行号 %1 超出上限 %2").arg(row).arg(MaxTemplateRows);
        return true;
    };
    auto colBeyond = [&why](qint64 col) {
        if (col <= MaxTemplateCols) return false;
        why = QStringLiteral("列号 %1 超出上限 %2").arg(col).arg(MaxTemplateCols);
        return true;
    };
    const QStringList lines = text.split(u'\n');
    int lineNo = 0;
    for (QString line : lines) {
        ++lineNo;
        line = line.trimmed();
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        bool ok = true;
        const QStringList ws = words(line, &ok);
        if (!ok) { why = QStringLiteral("引号不成对"); goto fail; }
        {
            const QString& kw = ws[0];
            if (kw == u"sheet") {
                for (int i = 1; i < ws.size(); ++i) {
                    const QString& w = ws[i];
                    const qsizetype eq = w.indexOf(u'=');
                    const QString key = eq < 0 ? w : w.left(eq);
                    const QString val = eq < 0 ? QString() : w.mid(eq + 1);
                    bool num = false;
                    const int n = val.toInt(&num);
                    if (key == u"rows" && num && n >= 0) {
                        if (rowBeyond(n)) goto fail;
                        rowsWanted = n;
                    } else if (key == u"cols" && num && n >= 0) {
                        if (colBeyond(n)) goto fail;
                        colsWanted = n;
                    } else if (key == u"repeat" && num && n >= 0) {
                        if (rowBeyond(n)) goto fail;
                        model.headingRows = n;
                    }
                    else if (key == u"rowheight" && num && n > 0) model.setDefaultRowHeightTwips(n);
                    else if (key == u"colwidth" && num && n >= 0) model.setDefaultColumnWidthTwips(n);
                    else if (key == u"headers") {
                        if (val == u"none") model.rowHeaders = model.colHeaders = false;
                        else if (val == u"rows") { model.rowHeaders = true; model.colHeaders = false; }
                        else if (val == u"cols") { model.rowHeaders = false; model.colHeaders = true; }
                        else if (val == u"both") model.rowHeaders = model.colHeaders = true;
                        else { why = QStringLiteral("headers=%1 无效").arg(val); goto fail; }
                    } else if (key == u"gridlines") {
                        model.gridLines = !(val == u"no" || val == u"off" || val == u"0");
                    } else if (key == u"font") {
                        model.font.setFamily(val);
                    } else if (key == u"size") {
                        bool okd = false;
                        const double pt = val.toDouble(&okd);
                        if (!okd || pt <= 0) { why = QStringLiteral("字号 %1 无效").arg(val); goto fail; }
                        model.font.setPointSizeF(pt);
                    } else if (key == u"orientation") {
                        model.landscape = val == u"landscape";
                    } else if (key == u"fit") {
                        model.fitColumns = val == u"columns";
                    } else if (key == u"title") {
                        model.printTitle = val;
                    } else {
                        why = QStringLiteral("不认识 %1").arg(w);
                        goto fail;
                    }
                }
            } else if (kw == u"col" && ws.size() >= 2) {
                int a = 0, b = 0;
                if (!columnRange(ws[1], &a, &b)) { why = QStringLiteral("列 %1 无效").arg(ws[1]); goto fail; }
                if (colBeyond(b)) goto fail;
                SheetStyle st;
                QStringList rest;
                if (!styleWords(ws, 2, &st, &rest, &why)) goto fail;
                int width = -1;
                for (const QString& w : rest) {
                    if (w == u"hidden") width = 0;
                    else if (w.startsWith(QLatin1String("width="))) {
                        bool okw = false;
                        width = w.mid(6).toInt(&okw);
                        if (!okw || width < 0) { why = QStringLiteral("宽度 %1 无效").arg(w); goto fail; }
                    } else { why = QStringLiteral("不认识 %1").arg(w); goto fail; }
                }
                if (b > model.cols()) model.setCols(b);
                for (int c = a; c <= b; ++c) {
                    if (width >= 0) model.setColumnWidthTwips(c, width);
                    if (st.set) model.applyColumnStyle(c, st);
                }
                lastCol = std::max(lastCol, b);
            } else if (kw == u"row" && ws.size() >= 2) {
                int a = 0, b = 0;
                if (!rowRange(ws[1], &a, &b)) { why = QStringLiteral("行 %1 无效").arg(ws[1]); goto fail; }
                if (rowBeyond(b)) goto fail;
                SheetStyle st;
                QStringList rest;
                if (!styleWords(ws, 2, &st, &rest, &why)) goto fail;
                int height = -1;
                for (const QString& w : rest) {
                    if (w.startsWith(QLatin1String("height="))) {
                        bool okh = false;
                        height = w.mid(7).toInt(&okh);
                        if (!okh || height < 0) { why = QStringLiteral("高度 %1 无效").arg(w); goto fail; }
                    } else { why = QStringLiteral("不认识 %1").arg(w); goto fail; }
                }
                for (int r = a; r <= b; ++r) {
                    if (height >= 0) model.setRowHeightTwips(r, height);
                    if (st.set) model.applyRowStyle(r, st);
                }
                lastRow = std::max(lastRow, b);
            } else if (kw == u"cell" && ws.size() >= 2) {
                int r = 0, c = 0;
                if (!cellName(ws[1], &r, &c)) { why = QStringLiteral("单元格 %1 无效").arg(ws[1]); goto fail; }
                if (rowBeyond(r) || colBeyond(c)) goto fail;
                SheetStyle st;
                QStringList rest;
                if (!styleWords(ws, 2, &st, &rest, &why)) goto fail;
                bool valueSet = false;
                for (const QString& w : rest) {
                    if (valueSet) { why = QStringLiteral("不认识 %1").arg(w); goto fail; }
                    if (w.startsWith(QLatin1String("number="))) {
                        const auto v = Decimal::parse(QStringView(w).mid(7), true);
                        if (!v) { why = QStringLiteral("数字 %1 无效").arg(w); goto fail; }
                        model.setDecimal(r, c, *v);
                    } else if (w.startsWith(QLatin1String("formula="))) {
                        model.setFormula(r, c, w.mid(8));
                    } else if (w.startsWith(QLatin1String("text="))) {
                        model.setText(r, c, w.mid(5));
                    } else {
                        model.setText(r, c, w);
                    }
                    valueSet = true;
                }
                if (st.set) model.applyCellStyle(r, c, st);
                lastRow = std::max(lastRow, r);
                lastCol = std::max(lastCol, c);
            } else if (kw == u"merge" && ws.size() == 2) {
                const QStringList ends = ws[1].split(u':');
                int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                if (ends.size() != 2 || !cellName(ends[0], &r1, &c1) || !cellName(ends[1], &r2, &c2)) {
                    why = QStringLiteral("合并 %1 无效").arg(ws[1]);
                    goto fail;
                }
                if (r1 > r2) std::swap(r1, r2);
                if (c1 > c2) std::swap(c1, c2);
                if (rowBeyond(r2) || colBeyond(c2)) goto fail;
                mergedCells += qint64(r2 - r1 + 1) * (c2 - c1 + 1);
                if (mergedCells > MaxTemplateMergedCells) {
                    why = QStringLiteral("合并的单元格共超过 %1 个").arg(MaxTemplateMergedCells);
                    goto fail;
                }
                model.addSpan(r1, c1, r2 - r1 + 1, c2 - c1 + 1);
                lastRow = std::max(lastRow, r2);
                lastCol = std::max(lastCol, c2);
            } else {
                why = QStringLiteral("不认识 %1").arg(ws[0]);
                goto fail;
            }
        }
    }
    if (colsWanted >= 0) lastCol = std::max(lastCol, colsWanted);
    model.setCols(lastCol);
    model.setRows(rowsWanted >= 0 ? rowsWanted : lastRow);
    model.publish();
    return true;

fail:
    model.clear();
    if (error) *error = QStringLiteral("第 %1 行：%2").arg(lineNo).arg(why);
    return false;
}

bool readSheetTemplate(SheetModel& model, const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        model.clear();
        if (error) *error = QStringLiteral("无法打开模板 %1：%2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!parseSheetTemplate(model, QString::fromUtf8(f.readAll()), &why)) {
        if (error) *error = QStringLiteral("模板 %1 %2").arg(path, why);
        return false;
    }
    return true;
}

}  // namespace his
