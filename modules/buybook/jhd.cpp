#include "jhd.h"

#include "callmodule.h"
#include "jhd_jhdxx.h"
#include "jhd_zjyp.h"
#include "messagebox.h"
#include "pictures.h"
#include "printsheet.h"
#include "receipt.h"
#include "users.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QDate>
#include <optional>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace his::buybook {

namespace {
constexpr int kFirstLineRow = 5;
}

jhd::jhd(BuyState& state, QWidget* owner) : BorderlessDialog(owner), m_state(state)
{
    setObjectName(QStringLiteral("jhd"));
    setWindowTitle(QStringLiteral("进货单"));
    if (!owner)
        setWindowFlag(Qt::Tool);
    setFixedSize(ui::twipsSize(9570, 5220));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    F1Book1 = new SheetGrid(this);
    F1Book1->setObjectName(QStringLiteral("F1Book1"));
    F1Book1->setGeometry(ui::twipsRect(120, 420, 7815, 4605));

    const char* captions[] = {"增加一行(A)", "减少一行(R)", "进货单信息", "打印(预览)", "保存(S)", "关闭(ESC)"};
    const char* names[] = {"CommandButton1", "CommandButton2", "CommandButton3",
                           "CommandButton7", "CommandButton5", "CommandButton6"};
    QPushButton* buttons[6] = {};
    for (int i = 0; i < 6; ++i) {
        buttons[i] = ui::makeButton(QString::fromUtf8(captions[i]), this, QString::fromLatin1(names[i]));
        buttons[i]->setGeometry(ui::twipsRect(8100, 540 + i * 640, 1320, 435));
    }
    connect(buttons[0], &QPushButton::clicked, this, [this] {
        jhd_zjyp lines(m_state, [this] { Form_Activate(); }, this);
        execChild(lines);
    });
    connect(buttons[1], &QPushButton::clicked, this, [this] { removeLine(); });
    connect(buttons[2], &QPushButton::clicked, this, [this] {
        jhd_jhdxx header(m_state, this);
        if (header.load())
            execChild(header);
    });
    connect(buttons[3], &QPushButton::clicked, this, [this] { printSheet(this, *F1Book1); });
    connect(buttons[4], &QPushButton::clicked, this, [this] { save(); });
    connect(buttons[5], &QPushButton::clicked, this, [this] {
        m_state.SavedFlag = false;
        reject();
    });

    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

jhd::~jhd() = default;

bool jhd::load()
{
    m_state.SavedFlag = false;
    m_state.stockChanges.clear();
    m_state.gone = false;
    return guarded(parentWidget(), [&] {
        m_transaction = std::make_unique<db::Transaction>(m_state.db());
        // The receipt names its user: a deletion of the user waits for it.
        users::hold(m_state.db(), m_state.user());
    });
}

void jhd::done(int result)
{
    BorderlessDialog::done(result);
    // Whatever closed the window: what the save did not commit is undone.
    m_transaction.reset();
    m_state.stockChanges.clear();
    m_state.numberHint.clear();
    m_state.gone = false;
}

void jhd::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        Form_Activate();
    }
}

void jhd::execChild(QDialog& child)
{
    child.exec();
    if (m_state.gone) {
        // Deleted at another desk meanwhile: the clerk has been told.
        reject();
        return;
    }
    Form_Activate();
}

void jhd::Form_Activate()
{
    SheetGrid& g = *F1Book1;
    // Without its template the lines are written all the same: saving and
    // removing a line go by them.
    loadSheetTemplate(g, QStringLiteral("进货单.vts"));
    g.setRowCount(kFirstLineRow);
    QString hospital;
    callModule<modules::IHospitalBook>(this, [&](modules::IHospitalBook& m) {
        m.setDB(m_state.db(), 2, m_state.user());
        hospital = m.GetYYMC();
    });
    g.setCellText(1, 2, hospital + QStringLiteral("进货单"));
    bool gone = false;
    guard([&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        if (!AddToJHDXX()) {
            gone = true;
            return;
        }
        db::Query q = db.query(QStringLiteral("SELECT NBBH, YPMC, MC, JHSL, JHJE FROM K_JHJL_YPZLB_CX "
                                              "WHERE JHJL_NBBH = ? ORDER BY NBBH"),
                               {m_state.CurrentJHJL_NBBH});
        while (q.next()) {
            g.setRowCount(g.RowCount() + 1);
            const int row = g.RowCount() - 1;
            g.setActiveRow(row);
            const double quantity = q.real(QStringLiteral("JHSL"));
            const Money amount = q.money(QStringLiteral("JHJE"));
            g.setCellNumber(row, 1, double(q.integer(QStringLiteral("NBBH"))));
            g.setCellText(row, 2, q.text(QStringLiteral("YPMC")));
            g.setCellText(row, 3, q.text(QStringLiteral("MC")));
            g.setCellNumber(row, 4, quantity);
            // Shown only: the price is not stored and takes part in no sum.
            g.setCellNumber(row, 5, quantity == 0 ? 0.0 : double(amount.raw()) / 10000.0 / quantity);
            g.setCellMoney(row, 6, amount);
        }
    });
    if (gone) {
        // Deleted at another desk since the sheet opened: the clerk is told
        // once, and the sheet closes with nothing kept.
        if (!m_state.gone) {
            m_state.gone = true;
            ui::error(this, QString::fromUtf8(kReceiptGone));
        }
        m_state.SavedFlag = false;
        // Queued: the sheet may be showing or inside a handler of its own.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    TotalsPlan totals = TotalsPlan::plain(QStringLiteral("种药品"));
    totals.firstDataRow = kFirstLineRow;
    totals.labelColumn = 5;
    totals.label = QStringLiteral("合计：");
    totals.sumColumns = {6};
    writeTotalsRow(g, totals);
    g.Refresh();
}

bool jhd::AddToJHDXX()
{
    db::Query q = m_state.db().query(QStringLiteral("SELECT JHBH, JHRQ, MC FROM K_JHJLB_CX WHERE NBBH = ?"),
                                     {m_state.CurrentJHJL_NBBH});
    if (!q.next())
        return false;
    SheetGrid& g = *F1Book1;
    g.setCellText(2, 3, q.text(QStringLiteral("JHBH")));
    const QDate date = QDate::fromString(q.text(QStringLiteral("JHRQ")).left(10), Qt::ISODate);
    g.setCellText(2, 5, date.toString(QStringLiteral("yyyy年MM月dd日")));
    g.setCellText(3, 3, q.text(QStringLiteral("MC")));
    return true;
}

bool jhd::guard(const std::function<void()>& work)
{
    bool ended = false;
    const bool ran = guardedInTransaction(this, QStringLiteral("进货单"), &ended, work);
    if (ended) {
        m_state.SavedFlag = false;
        // Queued: the sheet may be showing or inside a handler of its own.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    return ran;
}

void jhd::removeLine()
{
    if (!ui::askYesNo(this, QStringLiteral("删除该行？"), QStringLiteral("提示"), ui::Icon::None, true))
        return;
    const int row = F1Book1->ActiveRow();
    if (row < kFirstLineRow || row >= F1Book1->RowCount())
        return;
    const qint64 line = vb::roundHalfEven(F1Book1->CellNumber(row, 1));
    bool refused = false;
    receipt::LineChange change = receipt::LineChange::Done;
    guard([&] {
        db::Database& db = m_state.db();
        // A saved line goes only while the stock still holds what it
        // brought; what the lines of the open sheet do is counted in. The
        // save lowers the stock conditionally all the same.
        {
            db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, JHSL FROM K_JHJL_YPZLB WHERE NBBH = ?"), {line});
            if (q.next()) {
                const qint64 drug = q.integer(QStringLiteral("YPZL_NBBH"));
                const double quantity = q.real(QStringLiteral("JHSL"));
                const qint64 pending = stock::quantityOf(m_state.stockChanges, drug);
                if (quantity > double(GetYPKCSL(db, drug) + pending)) {
                    refused = true;
                    return;
                }
            }
        }
        stock::Line removed;
        change = receipt::removeLine(db, m_state.CurrentJHJL_NBBH, line, &removed);
        if (change == receipt::LineChange::Done && removed.drug != 0)
            m_state.stockChanges.append({removed.drug, -removed.quantity});
    });
    if (refused)
        ui::error(this, QStringLiteral("该药品的库存已小于该进货单的此类药品进货数量！不能删除该行！"),
                  QStringLiteral("提示！"));
    if (change == receipt::LineChange::ReceiptGone) {
        ui::error(this, QString::fromUtf8(kReceiptGone));
        reject();
        return;
    }
    Form_Activate();
}

void jhd::save()
{
    const bool hasLines = F1Book1->RowCount() > kFirstLineRow;
    if (!hasLines && !m_state.outer) {
        // A kept receipt opened for editing: saving it without its drug lines
        // would keep nothing, so the clerk is told and the window stays.
        ui::error(this, QStringLiteral("进货单中没有药品，不能保存！请增加药品，或按关闭(ESC)放弃修改。"));
        return;
    }
    m_state.SavedFlag = hasLines;
    if (m_state.SavedFlag && m_transaction) {
        bool held = true;
        std::optional<stock::ShortStock> shortStock;
        const bool written = guard([&] {
            try {
                held = receipt::writeSave(m_state.db(), m_state.CurrentJHJL_NBBH, stock::byDrug(m_state.stockChanges),
                                          m_state.outer != nullptr);
            } catch (const stock::ShortStock& e) {
                shortStock = e;
            }
        });
        if (!written || shortStock || !held) {
            m_state.SavedFlag = false;
            if (shortStock)
                ui::error(this, shortStock->message());
            if (!held) {
                ui::error(this, QString::fromUtf8(kReceiptGone));
                reject();
            }
            return;
        }
        // Written inside the transaction: a failed commit that keeps it open
        // keeps them there.
        m_state.stockChanges.clear();
        try {
            if (m_transaction->active())
                m_transaction->commit();
            if (m_state.outer && m_state.outer->active())
                m_state.outer->commit();
        } catch (const db::DbError& e) {
            m_state.SavedFlag = false;
            if (e.transactionEnded()) {
                // The engine ended the transaction: nothing of the receipt
                // is left, and the window closes.
                ui::error(this, ui::notSavedText(e, QStringLiteral("进货单")), QStringLiteral("错误"));
                reject();
                return;
            }
            // The receipt stays open with its work; saving again retries.
            ui::databaseError(this, e);
            return;
        } catch (...) {
            m_state.SavedFlag = false;
            ui::exceptionError(this, std::current_exception());
            return;
        }
        // The hint is written only now, so that no open receipt holds it.
        if (!m_state.numberHint.isEmpty()) {
            const QString number = m_state.numberHint;
            guarded(this, [&] { SetLastJHBH(m_state.db(), number); });
        }
    }
    accept();
}

}  // namespace his::buybook
