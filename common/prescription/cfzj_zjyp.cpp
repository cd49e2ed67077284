#include "cfzj_zjyp.h"

#include "callmodule.h"
#include "cf.h"
#include "modaltransaction.h"
#include "listchoice.h"
#include "messagebox.h"
#include "pictures.h"
#include "statements.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace his::prescription {

namespace {

QLineEdit* shadedBox(QWidget* parent, const QString& name, const QRect& r)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEnabled(false);
    box->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; color: black; }"));
    box->setGeometry(r);
    return box;
}

QLabel* caption(QWidget* parent, const QString& text, const QRect& r)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(r);
    return label;
}

}  // namespace

cfzj_zjyp::cfzj_zjyp(CfState& state, std::function<void()> refresh, QWidget* owner)
    : BorderlessDialog(owner), m_state(state), m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("cfzj_zjyp"));
    setWindowTitle(QStringLiteral("处方_增加药品"));
    setFixedSize(ui::twipsSize(8505, 4620));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setGeometry(ui::twipsRect(120, 420, 3900, 2600));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(ui::twipsRect(4140, 360, 3640, 1700));
    caption(frame, QStringLiteral("拼音码："), ui::twipsRect(20, 180, 1100, 300));
    m_search = new QLineEdit(frame);
    m_search->setObjectName(QStringLiteral("Text1"));
    m_search->setMaxLength(50);
    m_search->setGeometry(ui::twipsRect(1140, 180, 2400, 300));
    caption(frame, QStringLiteral("药品名称："), ui::twipsRect(20, 560, 1100, 300));
    m_name = shadedBox(frame, QStringLiteral("Text2"), ui::twipsRect(1140, 560, 2400, 300));
    caption(frame, QStringLiteral("批准文号："), ui::twipsRect(20, 940, 1100, 300));
    m_approval = shadedBox(frame, QStringLiteral("Text3"), ui::twipsRect(1140, 940, 2400, 300));
    caption(frame, QStringLiteral("生产单位："), ui::twipsRect(20, 1320, 1100, 300));
    m_maker = shadedBox(frame, QStringLiteral("Text4"), ui::twipsRect(1140, 1320, 2400, 300));

    caption(this, QStringLiteral("数量："), ui::twipsRect(4140, 2160, 800, 300));
    m_quantity = new QLineEdit(QStringLiteral("0"), this);
    m_quantity->setObjectName(QStringLiteral("Text5"));
    m_quantity->setGeometry(ui::twipsRect(4960, 2160, 900, 300));
    m_unit = shadedBox(this, QStringLiteral("Text6"), ui::twipsRect(5900, 2160, 500, 300));
    m_stockCaption = new QLabel(this);
    m_stockCaption->setObjectName(QStringLiteral("Label_KC"));
    m_stockCaption->setGeometry(ui::twipsRect(6440, 2160, 2000, 300));
    caption(this, QStringLiteral("单价："), ui::twipsRect(4140, 2540, 800, 300));
    m_priceBox = shadedBox(this, QStringLiteral("Text7"), ui::twipsRect(4960, 2540, 900, 300));
    m_perUnit = shadedBox(this, QStringLiteral("Text8"), ui::twipsRect(5900, 2540, 900, 300));
    caption(this, QStringLiteral("金额："), ui::twipsRect(4140, 2920, 800, 300));
    m_amountBox = shadedBox(this, QStringLiteral("Text9"), ui::twipsRect(4960, 2920, 900, 300));
    m_amountBox->setText(QStringLiteral("0"));

    m_add = ui::makeButton(QStringLiteral("增加(A)"), this, QStringLiteral("CommandButton1"));
    m_add->setGeometry(ui::twipsRect(4960, 3800, 1170, 435));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(6400, 3800, 1170, 435));

    setTabOrder(m_search, m_quantity);
    setTabOrder(m_quantity, m_add);
    setTabOrder(m_add, cancel);
    setTabOrder(cancel, m_list);

    ui::chooseOnClickOrMove(m_list, [this](QTreeWidgetItem* item) {
        m_drug = item->text(0).toLongLong();
        AddToFrame1();
    });
    connect(m_quantity, &QLineEdit::textChanged, this, [this] { quantityCheck(); });
    connect(m_priceBox, &QLineEdit::textChanged, this, [this] { quantityCheck(); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (examSFHF())
            AddToCF();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_search->installEventFilter(this);
    m_quantity->installEventFilter(this);
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void cfzj_zjyp::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    m_search->setFocus();
    searchIfChanged();
}

bool cfzj_zjyp::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_search) {
        if (e->type() == QEvent::FocusIn && isVisible())
            searchIfChanged();
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                search();
                return true;
            }
        }
    }
    if (watched == m_quantity && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->text() == QStringLiteral(".")) {
        ui::error(this, QStringLiteral("药品数量只能输入整数！"));
        m_quantity->setFocus();
        m_quantity->selectAll();
        return true;
    }
    return BorderlessDialog::eventFilter(watched, e);
}

void cfzj_zjyp::searchIfChanged()
{
    if (!m_listed || *m_listed != m_search->text())
        search();
}

void cfzj_zjyp::search()
{
    guarded(this, [&] {
        db::Database& db = m_state.db();
        const QString code = m_search->text();
        m_listed.reset();
        if (code.isEmpty()) {
            db::Query q = db.query(QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB ORDER BY NBBH"));
            AddToListView1(q);
        } else {
            db::Query q = db.query(QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB "
                                                  "WHERE PYM LIKE ? ESCAPE '\\' ORDER BY NBBH"),
                                   {QStringLiteral("%") + db::likeEscaped(code) + QStringLiteral("%")});
            AddToListView1(q);
        }
        m_listed = code;
    });
}

void cfzj_zjyp::AddToListView1(db::Query& q)
{
    m_list->clear();
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString(), QStringLiteral("药品名称"), QStringLiteral("批准文号"), QStringLiteral("生产单位")});
    QFontMetrics fm(m_list->font());
    int widths[4] = {0, 0, 0, 0};
    for (int c = 1; c < 4; ++c)
        widths[c] = fm.horizontalAdvance(m_list->headerItem()->text(c));
    while (q.next()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::number(q.integer(QStringLiteral("NBBH"))));
        item->setText(1, q.text(QStringLiteral("YPMC")));
        item->setText(2, q.text(QStringLiteral("PZWH")));
        item->setText(3, q.text(QStringLiteral("SCDW")));
        for (int c = 1; c < 4; ++c)
            widths[c] = qMax(widths[c], fm.horizontalAdvance(item->text(c)));
    }
    m_list->setColumnHidden(0, true);
    for (int c = 1; c < 4; ++c)
        m_list->setColumnWidth(c, widths[c] + ui::twips(280));
    m_add->setEnabled(m_list->topLevelItemCount() > 0);
    m_list->viewport()->update();
}

void cfzj_zjyp::AddToFrame1()
{
    guarded(this, [&] {
        db::Query q = m_state.db().query(
            QStringLiteral("SELECT PYM, YPMC, PZWH, SCDW, XSJG, \"K_KCB.YPSL\", \"K_ZSXSLDWB.MC\" FROM K_YPZLB_CX "
                           "WHERE \"K_YPZLB.NBBH\" = ?"),
            {m_drug});
        if (!q.next()) {
            ui::error(this, QStringLiteral("严重错误！"));
            return;
        }
        // What this prescription's lines already take of the drug counts,
        // though it is written only at the save.
        m_stock = q.integer(QStringLiteral("K_KCB.YPSL"));
        if (m_state.transaction)
            m_stock -= m_state.transaction->pendingOf(m_drug);
        const QString unit = q.text(QStringLiteral("K_ZSXSLDWB.MC"));
        m_search->setText(q.text(QStringLiteral("PYM")));
        m_name->setText(q.text(QStringLiteral("YPMC")));
        m_approval->setText(q.text(QStringLiteral("PZWH")));
        m_maker->setText(q.text(QStringLiteral("SCDW")));
        m_price = q.money(QStringLiteral("XSJG"));
        m_unit->setText(unit);
        m_perUnit->setText(QStringLiteral("元/") + unit);
        m_stockCaption->setText(QStringLiteral("库存数量为") + QString::number(m_stock) + unit);
        // Writing the price runs the quantity check.
        if (m_priceBox->text() == m_price.toString())
            quantityCheck();
        else
            m_priceBox->setText(m_price.toString());
    });
}

void cfzj_zjyp::refuseQuantity(const QString& text)
{
    ui::error(this, text);
    m_quantity->setFocus();
    m_quantity->selectAll();
}

void cfzj_zjyp::quantityCheck()
{
    if (m_checking)
        return;
    m_checking = true;
    const QString typed = m_quantity->text();
    if (!vb::IsNumeric(typed)) {
        refuseQuantity(QStringLiteral("药品数量请填入数字！"));
    } else if (m_priceBox->text().isEmpty()) {
        ui::error(this, QStringLiteral("请选择药品种类！"));
        m_search->setFocus();
        m_search->selectAll();
    } else if (const std::optional<qint32> whole = vb::CLng(typed); whole && *whole <= m_stock) {
        if (const std::optional<Money> amount = m_price.times(*whole)) {
            m_amount = *amount;
            m_amountBox->setText(m_amount.toString());
        } else {
            refuseQuantity(amountTooLarge());
        }
    } else {
        refuseQuantity(QStringLiteral("药品数量不足！"));
    }
    m_checking = false;
}

bool cfzj_zjyp::examSFHF()
{
    m_quantity->setText(vb::Trim(m_quantity->text()));
    if (m_drug == 0) {
        ui::error(this, QStringLiteral("请选择药品种类！"));
        return false;
    }
    // An amount beyond what is stored is refused before anything else is
    // asked: the amount shown then is only the last one that could be worked
    // out (often 0), not this quantity's. The quantity's whole part, which
    // is stored, is never larger than its rounding.
    if (const std::optional<qint32> rounded = vb::CLng(m_quantity->text()); rounded && !m_price.times(*rounded)) {
        refuseQuantity(amountTooLarge());
        return false;
    }
    if (m_amount.isZero()
        && !ui::askYesNo(this, QStringLiteral("金额为零！是否继续？"), QStringLiteral("提示"), ui::Icon::Error, false)) {
        m_quantity->setFocus();
        m_quantity->selectAll();
        return false;
    }
    const std::optional<Money> typed = vb::IsNumeric(m_quantity->text()) ? vb::CCur(m_quantity->text()) : std::nullopt;
    if (!typed) {
        refuseQuantity(QStringLiteral("药品数量请填入数字！"));
        return false;
    }
    if (typed->isZero()) {
        refuseQuantity(QStringLiteral("药品数量不能为零！"));
        return false;
    }
    const std::optional<qint32> rounded = vb::CLng(m_quantity->text());
    if (!rounded || *rounded > m_stock) {
        refuseQuantity(QStringLiteral("药品数量不足！"));
        return false;
    }
    // The fraction is dropped; the amount follows through the quantity check.
    // A quantity is whole and never 0, also when only the fraction made it so.
    const qint64 whole = typed->raw() / Money::Scale;
    if (whole == 0) {
        refuseQuantity(QStringLiteral("药品数量不能为零！"));
        return false;
    }
    m_quantity->setText(QString::number(whole));
    return true;
}

QString cfzj_zjyp::amountTooLarge()
{
    return QStringLiteral("金额超出范围！金额（单价乘以药品数量）最大为922337203685477.5807元。");
}

bool cfzj_zjyp::GetSFCZ(qint64 YPZL_NBBH)
{
    return m_state.db().exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = ?"),
                               {m_state.CFnbbh, YPZL_NBBH});
}

void cfzj_zjyp::AddToCF()
{
    const qint64 quantity = m_quantity->text().toLongLong();
    const Money amount = m_price * quantity;
    bool duplicate = false;
    LineChange change = LineChange::Done;
    std::optional<stock::ShortStock> shortStock;
    const bool added = guarded(this, [&] {
        if (GetSFCZ(m_drug)) {
            duplicate = true;
            return;
        }
        db::Database& db = m_state.db();
        db::Transaction step(db);
        change = addDrugLine(db, m_state.CFnbbh, m_drug, quantity, amount);
        if (change != LineChange::Done)
            return;
        // Outside an editing transaction the stock is taken at once.
        if (!m_state.transaction) {
            try {
                stock::take(db, {{m_drug, quantity}});
            } catch (const stock::ShortStock& e) {
                shortStock = e;
                return;
            }
        }
        step.commit();
        if (m_state.transaction)
            m_state.transaction->lineAdded(m_drug, quantity);
    });
    if (duplicate) {
        ui::error(this, QStringLiteral("该处方已有此种药品！"));
        m_search->setFocus();
        searchIfChanged();
        m_search->clear();
        return;
    }
    if (!added)
        return;
    if (change == LineChange::PrescriptionGone) {
        tellGone(this, m_state);
        reject();
        return;
    }
    if (change == LineChange::BeyondRange) {
        refuseQuantity(beyondRangeMessage());
        return;
    }
    if (change == LineChange::DrugGone) {
        ui::error(this, QStringLiteral("该药品已被另一个工作台删除！"));
        m_search->setFocus();
        search();
        m_search->clear();
        return;
    }
    if (shortStock) {
        refuseQuantity(shortStock->message());
        return;
    }
    m_search->setFocus();
    searchIfChanged();
    m_search->clear();
    m_quantity->setText(QStringLiteral("0"));
    if (m_refresh)
        m_refresh();
}

}  // namespace his::prescription
