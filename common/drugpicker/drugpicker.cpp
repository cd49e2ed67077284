#include "drugpicker.h"

#include "callmodule.h"
#include "keptitems.h"
#include "keptpaints.h"
#include "listchoice.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>

#include <QHash>

#include <algorithm>
#include <vector>

namespace his::drugpicker {

namespace {

QRect inTwips(const QRect& r) { return ui::twipsRect(r.x(), r.y(), r.width(), r.height()); }

const QString& fieldOf(const DrugRow& r, int column)
{
    switch (column) {
    case DrugListModel::Approval:
        return r.approval;
    case DrugListModel::Maker:
        return r.maker;
    default:
        return r.name;
    }
}

// The advances of the characters of one font, by UTF-16 code unit, each
// measured once for as long as the program runs (-1 until then): every
// drug dialog lists the same drugs in the same font.
std::vector<int>& advancesOf(const QFont& font)
{
    static QHash<QString, std::vector<int>> known;
    std::vector<int>& advances = known[font.key()];
    if (advances.empty())
        advances.assign(0x10000, -1);
    return advances;
}

// A text's width as the sum of its characters' widths: without kerning and
// shaping, but close enough to tell the widest few texts of a column from
// the others without laying out each.
class WidthEstimate {
public:
    WidthEstimate(const QFontMetrics& fm, const QFont& font) : m_fm(fm), m_known(advancesOf(font)) {}
    int operator()(const QString& text)
    {
        int width = 0;
        for (const QChar c : text) {
            int& known = m_known[c.unicode()];
            if (known < 0)
                known = m_fm.horizontalAdvance(c);
            width += known;
        }
        return width;
    }

private:
    const QFontMetrics& m_fm;
    std::vector<int>& m_known;
};

// The widths of texts laid out in one font, each laid out once for as long
// as the program runs: every opening measures the widest texts of its first
// screen again, mostly the same drugs.
QHash<QString, int>& measuredIn(const QFont& font)
{
    static QHash<QString, QHash<QString, int>> known;
    return known[font.key()];
}

// The width of a column's widest text: the texts are estimated, and the
// widest few by the estimate measured, so that the list opens without
// laying out the text of every drug.
int widestText(const std::vector<DrugRow>& rows, int column, const QFont& font)
{
    constexpr size_t Measured = 8;
    // Enough widths for every text of the three columns of a long list.
    constexpr qsizetype MeasuredKept = 50000;
    const QFontMetrics fm(font);
    QHash<QString, int>& measured = measuredIn(font);
    WidthEstimate estimate(fm, font);
    std::vector<std::pair<int, const QString*>> texts;
    texts.reserve(rows.size());
    for (const DrugRow& r : rows) {
        const QString& text = fieldOf(r, column);
        texts.emplace_back(estimate(text), &text);
    }
    const size_t count = std::min(Measured, texts.size());
    std::nth_element(texts.begin(), texts.begin() + qsizetype(count), texts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    int widest = 0;
    for (size_t i = 0; i < count; ++i) {
        const QString& text = *texts[i].second;
        auto known = measured.constFind(text);
        if (known == measured.constEnd()) {
            if (measured.size() >= MeasuredKept)
                measured.clear();
            known = measured.insert(text, fm.horizontalAdvance(text));
        }
        widest = std::max(widest, *known);
    }
    return widest;
}

// The columns' widths of the list of every drug as last read in this
// program, by the list's font: a later opening shows its first screen with
// them before the rest of the drugs is read.
std::optional<ColumnWidths>& keptWidths(const QFont& font)
{
    static QHash<QString, std::optional<ColumnWidths>> kept;
    return kept[font.key()];
}

// Enough rows for the list's first screen and a few more.
constexpr int FirstScreen = 40;
// How long the clerk leaves a first screen alone before the rest of the
// drugs is read: a clerk who types a code at once never needs it.
constexpr int RestAfterMs = 300;

}  // namespace

DrugPicker::DrugPicker(db::Database& db, const DrugPickerSetup& setup, QWidget* owner)
    : BorderlessDialog(owner), m_db(db), m_match(setup.match), m_searchOnEveryFocus(setup.searchOnEveryFocus),
      m_shade(setup.shade)
{
    setObjectName(setup.name);
    setWindowTitle(setup.title);
    setFixedSize(ui::twipsSize(setup.size.width(), setup.size.height()));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_model = new DrugListModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setModel(m_model);
    // The list shows the same first screen at each opening.
    m_list->setItemDelegate(new ui::KeptItemDelegate(m_list));
    // And the same scroll bars, frame and boxes.
    ui::keepPaints(m_list);
    m_list->setGeometry(inTwips(setup.list));
    placeDetails(setup);

    ui::chooseOnClickOrMove(m_list, [this](const QModelIndex& index) {
        const std::vector<DrugRow>& rows = m_model->rows();
        if (size_t(index.row()) >= rows.size())
            return;  // deleted at another desk while the list was read
        m_drug = rows[size_t(index.row())].number;
        AddToFrame1();
    });
    // Read by a view asking for a row it paints: the widths follow after.
    connect(m_model, &DrugListModel::restRead, this, [this] {
        if (!m_readingRest)
            QMetaObject::invokeMethod(this, [this, fill = m_fills] {
                if (fill == m_fills)
                    fitColumns(true);
            }, Qt::QueuedConnection);
    });
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(RestAfterMs);
    connect(m_restTimer, &QTimer::timeout, this, [this] { readRest(); });
    m_search->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void DrugPicker::startAfresh()
{
    m_restTimer->stop();
    m_listed.reset();
    m_listedSinceFocusOut = false;
    m_drug = 0;
    {
        const QSignalBlocker block(m_search);
        m_search->setText(QString());  // its undo goes with it
    }
    m_name->setText(QString());
    m_approval->setText(QString());
    m_maker->setText(QString());
    clearDetails();
    // The showing reads the list anew, which clears its choice.
    m_list->scrollToTop();
    m_list->horizontalScrollBar()->setValue(0);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
}

void DrugPicker::placeDetails(const DrugPickerSetup& s)
{
    QWidget* parent = this;
    if (s.framed) {
        auto* frame = new QGroupBox(this);
        frame->setObjectName(QStringLiteral("Frame1"));
        frame->setGeometry(inTwips(s.frame));
        ui::keepPaints(frame);
        parent = frame;
    }
    const auto captionAt = [&](int row) { return ui::twipsRect(s.captionX, s.firstY + row * s.step, s.captionWidth, 300); };
    const auto boxAt = [&](int row) { return ui::twipsRect(s.boxX, s.firstY + row * s.step, s.boxWidth, 300); };
    caption(parent, QStringLiteral("拼音码："), captionAt(0));
    m_search = new QLineEdit(parent);
    m_search->setObjectName(QStringLiteral("Text1"));
    m_search->setMaxLength(50);
    ui::keepPaints(m_search);
    m_search->setGeometry(boxAt(0));
    caption(parent, QStringLiteral("药品名称："), captionAt(1));
    m_name = shadedBox(parent, QStringLiteral("Text2"), boxAt(1));
    caption(parent, QStringLiteral("批准文号："), captionAt(2));
    m_approval = shadedBox(parent, QStringLiteral("Text3"), boxAt(2));
    caption(parent, QStringLiteral("生产单位："), captionAt(3));
    m_maker = shadedBox(parent, QStringLiteral("Text4"), boxAt(3));
}

QLineEdit* DrugPicker::shadedBox(QWidget* parent, const QString& name, const QRect& twips) const
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEnabled(false);
    ui::keepPaints(box);
    box->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: black; }").arg(m_shade));
    box->setGeometry(twips);
    return box;
}

QLabel* DrugPicker::caption(QWidget* parent, const QString& text, const QRect& twips)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(twips);
    return label;
}

void DrugPicker::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    m_search->setFocus();
    searchOnFocus();
    // The list laid out now, with the scroll bars its rows need, so that it
    // paints once as it shows, not once without them and again with them.
    m_list->doItemsLayout();
}

bool DrugPicker::eventFilter(QObject* watched, QEvent* e)
{
    // The list's first screen painted: the rest of the drugs once the clerk
    // has left it alone a moment (a row beyond it asked for reads it at once).
    if (m_list && watched == m_list->viewport() && e->type() == QEvent::Paint && m_model->restPending()
        && !m_restTimer->isActive())
        m_restTimer->start();
    if (watched == m_search) {
        if (e->type() == QEvent::FocusIn && isVisible()) {
            // A list filled for this text since the box last lost the focus
            // (the dialog showing, which gives the box its focus, or the
            // window coming back to the top) already shows what the focus
            // would list.
            if (!m_listedSinceFocusOut || !m_listed || *m_listed != m_search->text())
                searchOnFocus();
        }
        if (e->type() == QEvent::FocusOut)
            m_listedSinceFocusOut = false;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                search();
                return true;
            }
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

void DrugPicker::searchOnFocus()
{
    if (m_searchOnEveryFocus)
        search();
    else
        searchIfChanged();
}

void DrugPicker::searchIfChanged()
{
    if (!m_listed || *m_listed != m_search->text())
        search();
}

void DrugPicker::readRest()
{
    if (!m_model->restPending())
        return;
    m_readingRest = true;
    m_model->readRest();
    m_readingRest = false;
    fitColumns(true);
}

void DrugPicker::fill(const QString& code, const QString& also, const db::Params& alsoParams, QVariant* value)
{
    ++m_fills;
    m_restTimer->stop();
    const std::optional<ColumnWidths>& kept = keptWidths(m_list->font());
    // Every drug, once this program knows the widths of their columns: the
    // first screen now, the rest once it has been painted and left alone.
    if (code.isEmpty() && kept) {
        FirstDrugs first = firstDrugs(m_db, FirstScreen, also, alsoParams);
        if (value)
            *value = first.also;
        m_model->setFirstRows(std::move(first.rows), first.total, [this](qint64 after, size_t expected) {
            std::vector<DrugRow> rest;
            guarded(this, [&] { rest = drugsAfter(m_db, after, expected); });
            return rest;
        });
        if (m_model->restPending()) {
            applyWidths(widthsOf(m_model->firstRows(), &*kept));
            return;
        }
    } else {
        m_model->setRows(findDrugs(m_db, code, m_match));
    }
    fitColumns(code.isEmpty());
}

void DrugPicker::search()
{
    guarded(this, [&] { list(); });
}

void DrugPicker::list(const QString& also, const db::Params& alsoParams, QVariant* value)
{
    const QString code = m_search->text();
    m_listed.reset();
    fill(code, also, alsoParams, value);
    m_listed = code;
    m_listedSinceFocusOut = true;
    listed(m_model->rowCount());
    m_list->viewport()->update();
}

QVariant DrugPicker::listFirst(const QString& also, const db::Params& alsoParams)
{
    QVariant value;
    list(also, alsoParams, &value);
    return value;
}

// Each visible column as wide as its widest text, and never narrower than
// its heading (nor than `atLeast`), with 280 twips to spare.
ColumnWidths DrugPicker::widthsOf(const std::vector<DrugRow>& rows, const ColumnWidths* atLeast) const
{
    const QFontMetrics headingFm(m_list->header()->font());
    ColumnWidths widths{};
    for (int c = DrugListModel::Name; c <= DrugListModel::Maker; ++c) {
        const int heading = headingFm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString());
        int& w = widths[size_t(c - DrugListModel::Name)];
        w = std::max(widestText(rows, c, m_list->font()), heading) + ui::twips(280);
        if (atLeast)
            w = std::max(w, (*atLeast)[size_t(c - DrugListModel::Name)]);
    }
    return widths;
}

// The number's column stays hidden.
void DrugPicker::applyWidths(const ColumnWidths& widths)
{
    m_list->setColumnWidth(DrugListModel::Number, 0);
    m_list->setColumnHidden(DrugListModel::Number, true);
    for (int c = DrugListModel::Name; c <= DrugListModel::Maker; ++c)
        m_list->setColumnWidth(c, widths[size_t(c - DrugListModel::Name)]);
}

// The widths of the rows listed, kept when they are every drug.
void DrugPicker::fitColumns(bool everyDrug)
{
    const ColumnWidths widths = widthsOf(m_model->rows());
    applyWidths(widths);
    if (everyDrug)
        keptWidths(m_list->font()) = widths;
}

void DrugPicker::AddToFrame1()
{
    guarded(this, [&] {
        db::Query q = m_db.query(QStringLiteral("SELECT PYM, YPMC, PZWH, SCDW, XSJG, \"K_KCB.YPSL\", \"K_ZSXSLDWB.MC\" "
                                                "FROM K_YPZLB_CX WHERE \"K_YPZLB.NBBH\" = ?"),
                                 {m_drug});
        if (!q.next()) {
            ui::error(this, QStringLiteral("严重错误！"));
            return;
        }
        {
            // Writing the pinyin code starts no search.
            const QSignalBlocker block(m_search);
            m_search->setText(q.text(QStringLiteral("PYM")));
        }
        m_name->setText(q.text(QStringLiteral("YPMC")));
        m_approval->setText(q.text(QStringLiteral("PZWH")));
        m_maker->setText(q.text(QStringLiteral("SCDW")));
        drugDetails(q);
    });
}

}  // namespace his::drugpicker
