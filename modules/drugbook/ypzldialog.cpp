#include "ypzldialog.h"

#include "callmodule.h"
#include "messagebox.h"
#include "module1.h"
#include "notesbox.h"
#include "pictures.h"
#include "picklist.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace his::drugbook {

namespace {
struct BoxPlan {
    const char* column;
    const char* label;
    int limit;  // 0: none
    int left, top, width;
};
constexpr int kLeft = 2100;   // the boxes of the left column
constexpr int kRight = 5500;  // the boxes of the right column
constexpr int kWide = 5700;
// In the order of the text boxes Text1..Text13.
const BoxPlan kBoxes[] = {
    {"PYM", "拼音码：*", 50, kLeft, 600, 2200},
    {"YPMC", "药品名称：*", 100, kLeft, 1020, kWide},
    {"PZWH", "批准文号：*", 100, kLeft, 1440, kWide},
    {"GG", "规格：", 0, kRight, 1860, 2300},
    {"BZ", "包装：", 50, kLeft, 2280, 2200},
    {"YXQ", "有效期：*", 0, kRight, 2280, 900},
    {"XSJG", "销售价格：*", 0, kLeft, 2700, 1400},
    {"SCDW", "生产单位：*", 70, kLeft, 3540, kWide},
    {"DZ", "地址：", 100, kLeft, 3960, kWide},
    {"DH", "电话：", 50, kLeft, 4380, 2200},
    {"CZ", "传真：", 50, kRight, 4380, 2300},
    {"YB", "邮编：", 50, kLeft, 4800, 2200},
    {"SM", "说明：", 100, kLeft, 5220, kWide},
};
constexpr int kCategoryTop = 1860;
constexpr int kUnitTop = 3120;
constexpr int kBoxHeight = 330;
constexpr int kNotesHeight = 800;

// The line break that the approval-number messages put before "请重新输入".
QString approvalBreak() { return QStringLiteral("\r\n"); }

QLabel* label(QWidget* parent, const QString& text, int boxLeft, int top, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = boxLeft == kRight ? 1200 : 2000;
    l->setGeometry(ui::twipsRect(boxLeft - width - 60, top, width, kBoxHeight));
    return l;
}
}  // namespace

YpzlDialog::YpzlDialog(Mode mode, QWidget* owner) : BorderlessDialog(owner), m_mode(mode)
{
    const bool adding = mode == Mode::Add;
    setObjectName(adding ? QStringLiteral("ypzlzj") : QStringLiteral("ypzlxg"));
    setWindowTitle(adding ? QStringLiteral("药品种类增加") : QStringLiteral("药品种类修改"));
    if (!owner)
        setWindowModality(Qt::ApplicationModal);
    setFixedSize(ui::twipsSize(8200, 6900));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    int labelNo = 1;
    for (int i = 0; i < BoxCount; ++i) {
        const BoxPlan& b = kBoxes[i];
        label(this, QString::fromUtf8(b.label), b.left, b.top, QStringLiteral("Label%1").arg(labelNo++));
        const QString name = QStringLiteral("Text%1").arg(i + 1);
        if (i == SM) {
            m_notes = new reference::NotesBox(this, b.limit);
            m_notes->setObjectName(name);
            m_notes->setGeometry(ui::twipsRect(b.left, b.top, b.width, kNotesHeight));
            m_notes->installEventFilter(this);
        } else {
            auto* box = new QLineEdit(this);
            box->setObjectName(name);
            if (b.limit > 0)
                box->setMaxLength(b.limit);
            box->setGeometry(ui::twipsRect(b.left, b.top, b.width, kBoxHeight));
            box->installEventFilter(this);
            m_lines << box;
        }
    }
    auto* years = new QLabel(QStringLiteral("年"), this);
    years->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
    years->setGeometry(ui::twipsRect(kRight + 950, 2280, 300, kBoxHeight));
    auto* yuan = new QLabel(QStringLiteral("元"), this);
    yuan->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
    yuan->setGeometry(ui::twipsRect(kLeft + 1450, 2700, 300, kBoxHeight));

    auto makeList = [&](const QString& caption, int top, const QString& listName, const QString& buttonName,
                        QToolButton** button) {
        label(this, caption, kLeft, top, QStringLiteral("Label%1").arg(labelNo++));
        auto* list = new QComboBox(this);
        list->setObjectName(listName);
        list->setEditable(false);
        list->setGeometry(ui::twipsRect(kLeft, top, 1900, kBoxHeight));
        list->installEventFilter(this);
        auto* b = new QToolButton(this);
        b->setObjectName(buttonName);
        b->setText(QStringLiteral("…"));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(ui::twipsRect(kLeft + 1920, top, 300, kBoxHeight));
        *button = b;
        return list;
    };
    m_category = makeList(QStringLiteral("药品类别：*"), kCategoryTop, QStringLiteral("Combo1"),
                          QStringLiteral("Command3"), &m_categoryButton);
    m_unit = makeList(adding ? QStringLiteral("单位：*") : QStringLiteral("最少销售量单位：*"), kUnitTop,
                      QStringLiteral("Combo2"), QStringLiteral("Command4"), &m_unitButton);
    connect(m_categoryButton, &QToolButton::clicked, this, [this] { editList(false); });
    connect(m_unitButton, &QToolButton::clicked, this, [this] { editList(true); });

    auto* note = new QLabel(QStringLiteral("'*'为必填空"), this);
    note->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(pal);
    note->setGeometry(ui::twipsRect(5900, 300, 1700, kBoxHeight));

    m_save = ui::makeButton(adding ? QStringLiteral("增加(A)") : QStringLiteral("修改(E)"), this,
                            QStringLiteral("Command1"));
    m_save->setGeometry(ui::twipsRect(5000, 6250, 1250, 400));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    m_cancel->setGeometry(ui::twipsRect(6450, 6250, 1250, 400));
    connect(m_save, &QPushButton::clicked, this, &YpzlDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_enterOrder = {m_lines[PYM], m_lines[YPMC], m_lines[PZWH], m_category, m_lines[GG], m_lines[BZ],
                    m_lines[YXQ], m_lines[XSJG], m_unit, m_lines[SCDW], m_lines[DZ], m_lines[DH],
                    m_lines[CZ], m_lines[YB], m_notes, m_save};
    for (int i = 1; i < m_enterOrder.size(); ++i)
        setTabOrder(m_enterOrder.at(i - 1), m_enterOrder.at(i));
    setTabOrder(m_save, m_cancel);

    if (adding)
        connect(m_lines[PZWH], &QLineEdit::textChanged, this, [this] { m_approvalChanged = true; });
    m_lines[PYM]->setFocus();
    if (owner)
        move(owner->geometry().center() - rect().center());
}

QString YpzlDialog::boxText(int i) const { return i == SM ? m_notes->text() : m_lines.at(i)->text(); }

void YpzlDialog::setBoxText(int i, const QString& text)
{
    if (i == SM)
        m_notes->setText(text);
    else
        m_lines.at(i)->setText(text);
}

void YpzlDialog::fillList(QComboBox* list, const QString& table)
{
    list->clear();
    db::Query q = state().database().query(
        QStringLiteral("SELECT NBBH, MC FROM %1 ORDER BY NBBH").arg(db::Database::quoteIdentifier(table)));
    while (q.next())
        list->addItem(q.text(QStringLiteral("MC")), q.integer(QStringLiteral("NBBH")));
    list->setCurrentIndex(m_mode == Mode::Add && list->count() > 0 ? 0 : -1);
}

bool YpzlDialog::load()
{
    bool admitted = false;
    QWidget* parent = parentWidget();
    guarded(parent, [&] {
        db::Database& db = state().database();
        db::ReadTransaction read(db);
        if (m_mode == Mode::Add) {
            fillList(m_category, QStringLiteral("K_YPLBB"));
            fillList(m_unit, QStringLiteral("K_ZSXSLDWB"));
            admitted = requireRight(parent, state(), Right::EditDrug);
            return;
        }
        if (!requireRight(parent, state(), Right::EditDrug))
            return;
        fillList(m_category, QStringLiteral("K_YPLBB"));
        fillList(m_unit, QStringLiteral("K_ZSXSLDWB"));
        m_row = CurrentYPZL_NBBH();
        db::Query q = db.query(QStringLiteral("SELECT * FROM K_YPZLB WHERE NBBH = ?"), {m_row});
        if (!q.next()) {
            ui::error(parent, QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
            return;
        }
        for (int i = 0; i < BoxCount; ++i) {
            const QString column = QString::fromLatin1(kBoxes[i].column);
            setBoxText(i, i == XSJG ? q.money(column).toString() : q.text(column));
        }
        m_category->setCurrentIndex(m_category->findData(q.integer(QStringLiteral("YPLB_NBBH"))));
        m_unit->setCurrentIndex(m_unit->findData(q.integer(QStringLiteral("ZSXSLDW_NBBH"))));
        m_loadedApproval = m_lines[PZWH]->text();
        admitted = true;
    });
    return admitted;
}

QString YpzlDialog::approvalTaken(const QString& text)
{
    // A change never counts its own drug against it. The text is stored
    // trimmed, so the trimmed text is looked up as well as the typed one.
    db::Database& db = state().database();
    const QString sql = QStringLiteral("SELECT 1 FROM K_YPZLB WHERE PZWH = ? AND NBBH <> ?");
    if (db.exists(sql, {text, m_row}))
        return text;
    const QString trimmed = vb::Trim(text);
    if (trimmed != text && db.exists(sql, {trimmed, m_row}))
        return trimmed;
    return {};
}

void YpzlDialog::checkApproval()
{
    if (!m_approvalChanged)
        return;
    guarded(this, [&] {
        const QString taken = approvalTaken(m_lines[PZWH]->text());
        if (!taken.isEmpty())
            ui::error(this, QStringLiteral("批准文号为：") + taken + QStringLiteral("的药品已存在!") + approvalBreak() +
                                QStringLiteral("请重新输入"),
                      QStringLiteral("错误"));
        else
            m_approvalChanged = false;
    });
}

void YpzlDialog::refuseApproval(const QString& taken)
{
    ui::error(this, QStringLiteral("已存在'批准文号'为") + taken + QStringLiteral("的药品") + approvalBreak() +
                        QStringLiteral("请重新输入"));
}

void YpzlDialog::refuse(QWidget* field, const QString& message, bool select)
{
    ui::error(this, message);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field); line && select)
        line->selectAll();
}

bool YpzlDialog::examIsNull()
{
    for (int i = 0; i < BoxCount; ++i)
        setBoxText(i, vb::Trim(boxText(i)));
    const bool change = m_mode == Mode::Change;
    struct Check {
        bool refused;
        QWidget* field;
        const char* message;
        bool select;  // the change window selects the refused text
    };
    const auto price = vb::CCur(m_lines[XSJG]->text());
    const bool yearsNumeric = vb::IsNumeric(m_lines[YXQ]->text());
    const bool priceNumeric = vb::IsNumeric(m_lines[XSJG]->text()) && price.has_value();
    const Check checks[] = {
        {m_lines[PYM]->text().isEmpty(), m_lines[PYM], "请输入'拼音码'", true},
        {m_lines[YPMC]->text().isEmpty(), m_lines[YPMC], "请输入'药品名称'", true},
        {m_lines[PZWH]->text().isEmpty(), m_lines[PZWH], "请输入'批准文号'", true},
        {m_lines[XSJG]->text().isEmpty(), m_lines[XSJG], "请输入'销售价格'", false},
        {m_lines[SCDW]->text().isEmpty(), m_lines[SCDW], "请输入'生产单位'", false},
        {m_lines[YXQ]->text().isEmpty(), m_lines[YXQ], "请输入'有效期'", false},
        {m_category->currentIndex() < 0, m_category, "请选择'药品类别'", false},
        {m_unit->currentIndex() < 0, m_unit, "请选择'最少销售量单位'", false},
        {!yearsNumeric, m_lines[YXQ], "'有效期'应是数字", true},
        {!priceNumeric, m_lines[XSJG], "'销售价格'应是数字", true},
        {priceNumeric && price->raw() <= 0, m_lines[XSJG], "'销售价格'应大于零！", false},
    };
    for (const Check& c : checks) {
        if (c.refused) {
            refuse(c.field, QString::fromUtf8(c.message), change && c.select);
            return true;
        }
    }
    return false;
}

namespace {
db::Fields drugFields(const QList<QLineEdit*>& lines, const QString& notes, const QComboBox* category,
                      const QComboBox* unit)
{
    auto t = [&](int i) { return lines.at(i)->text(); };
    return {
        {QStringLiteral("PYM"), t(0)},
        {QStringLiteral("YPMC"), t(1)},
        {QStringLiteral("XSJG"), qlonglong(vb::CCur(t(6)).value_or(Money()).raw())},
        {QStringLiteral("PZWH"), t(2)},
        {QStringLiteral("YPLB_NBBH"), category->currentData()},
        {QStringLiteral("ZSXSLDW_NBBH"), unit->currentData()},
        {QStringLiteral("GG"), t(3)},
        {QStringLiteral("BZ"), t(4)},
        {QStringLiteral("YXQ"), t(5)},
        {QStringLiteral("SCDW"), t(7)},
        {QStringLiteral("DZ"), t(8)},
        {QStringLiteral("DH"), t(9)},
        {QStringLiteral("CZ"), t(10)},
        {QStringLiteral("YB"), t(11)},
        {QStringLiteral("SM"), notes},
    };
}
}  // namespace

bool YpzlDialog::AddToK_YPZLB()
{
    db::Database& db = state().database();
    // The drug and its two stock rows are one change: all three or none.
    db::Transaction t(db);
    // Another desk may have added the number since it was looked up.
    if (!approvalTaken(m_lines[PZWH]->text()).isEmpty())
        return false;
    const qint64 drug = db.insert(QStringLiteral("K_YPZLB"), drugFields(m_lines, m_notes->text(), m_category, m_unit));
    AddToK_KCB(drug);
    t.commit();
    return true;
}

void YpzlDialog::AddToK_KCB(qint64 drug)
{
    db::Database& db = state().database();
    db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 0)"), {drug});
    db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)"), {drug});
}

YpzlDialog::Written YpzlDialog::EditK_YPZLB()
{
    db::Database& db = state().database();
    db::Transaction t(db);
    // Another desk may have given the number to a drug since it was looked up.
    const QString approval = m_lines[PZWH]->text();
    if (approval != m_loadedApproval && !approvalTaken(approval).isEmpty())
        return Written::Refused;
    if (!db::updateRow(db, QStringLiteral("K_YPZLB"), drugFields(m_lines, m_notes->text(), m_category, m_unit), m_row))
        return Written::Vanished;
    t.commit();
    return Written::Done;
}

void YpzlDialog::ClearValue()
{
    for (int i = 0; i < BoxCount; ++i)
        setBoxText(i, QString());
}

void YpzlDialog::save()
{
    bool written = false;
    bool vanished = false;
    guarded(this, [&] {
        const QString approval = m_lines[PZWH]->text();
        const bool lookUp = m_mode == Mode::Add || approval != m_loadedApproval;
        if (const QString taken = lookUp ? approvalTaken(approval) : QString(); !taken.isEmpty()) {
            refuseApproval(taken);
            return;
        }
        if (examIsNull())
            return;
        Written result = Written::Done;
        if (m_mode == Mode::Add)
            result = AddToK_YPZLB() ? Written::Done : Written::Refused;
        else
            result = EditK_YPZLB();
        if (result == Written::Refused)
            refuseApproval(m_lines[PZWH]->text());
        vanished = result == Written::Vanished;
        written = result == Written::Done;
    });
    if (vanished) {
        // Another desk deleted the drug meanwhile: nothing is left to change.
        ui::error(this, QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
        reject();
        return;
    }
    if (!written)
        return;
    if (m_mode == Mode::Add)
        ClearValue();
    else
        accept();
}

void YpzlDialog::editList(bool units)
{
    QComboBox* list = units ? m_unit : m_category;
    const QVariant remembered = list->currentData();
    {
        PickListWindow editor(units ? PickListWindow::units() : PickListWindow::categories(), this);
        if (editor.load())
            editor.exec();
    }
    guarded(this, [&] {
        fillList(list, units ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB"));
        const int at = remembered.isValid() ? list->findData(remembered) : -1;
        if (at >= 0)
            list->setCurrentIndex(at);
    });
}

bool YpzlDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_lines.value(PZWH) && e->type() == QEvent::FocusOut && m_mode == Mode::Add) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            checkApproval();
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return BorderlessDialog::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return BorderlessDialog::eventFilter(watched, e);
    auto* widget = qobject_cast<QWidget*>(watched);
    const int at = m_enterOrder.indexOf(widget);
    if (at < 0)
        return BorderlessDialog::eventFilter(watched, e);
    if (widget == m_notes && (key->modifiers() & Qt::ControlModifier))
        return false;  // the notes box types Ctrl+Enter as a line break
    if (widget == m_save)
        return BorderlessDialog::eventFilter(watched, e);
    m_enterOrder.at(at + 1)->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace his::drugbook
