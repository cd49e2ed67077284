/*
 * A window lists the drugs with their opening quantity and cost and writes back what the clerk
 * changed. The desk calls setDB first, which fills the shared state(), and then showKCCSH, which
 * loads the list and runs the window. load() remembers each row's values as shown; save() checks
 * the whole table, picks the rows that differ from them and writes these in one transaction.
 * Opening and current stock are set together, which is allowed only until setup has ended.
 */
#include "stockinit.h"

#include "messagebox.h"
#include "modules.h"
#include "period.h"
#include "stock.h"
#include "vb.h"
#include "widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace his::stockinit {

// One state for the whole component, made on first use. It names no database until setDB has run,
// so load() and save() must come after that.
ModuleState& state()
{
    static ModuleState s;
    return s;
}

namespace {
// The order must match the header labels set in the constructor; ColumnCount stays last, as it
// gives the number of columns.
enum Column { Number, Code, Name, Packing, Unit, Quantity, Cost, ColumnCount };

QTableWidgetItem* fixed(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    // Shown, never typed in: the keys walk the stock cells alone.
    item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));
    item->setTextAlignment(align);
    return item;
}

QTableWidgetItem* editable(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}
}  // namespace

kccsh::kccsh(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kccsh"));
    setWindowTitle(QStringLiteral("初始化库存"));
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("请输入每种药品的期初库存数量和期初单价："), this);
    heading->setFont(ui::systemFont(11));
    layout->addWidget(heading);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("Table1"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("拼音码"), QStringLiteral("药品名称"),
                                        QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("期初数量"),
                                        QStringLiteral("期初单价")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The drugs' own cells read as plainly as the stock cells.
    QPalette shown = m_table->palette();
    // Cells without ItemIsEnabled are painted from the palette's Disabled group, so that group
    // takes over the active text colour.
    shown.setColor(QPalette::Disabled, QPalette::Text, shown.color(QPalette::Active, QPalette::Text));
    m_table->setPalette(shown);
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("Command1"));
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("Command2"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The local button `save` hides the method of that name, hence this->save(). After a refused
    // or failed save the window stays open with what was typed.
    connect(save, &QPushButton::clicked, this, [this] {
        if (this->save())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void kccsh::load()
{
    m_table->setRowCount(0);
    // m_loaded runs parallel to the table by row index, so both are emptied together. Sorting the
    // table or removing rows afterwards would make save() compare a drug with another drug's
    // values.
    m_loaded.clear();
    db::Database& db = state().database();
    db::ReadTransaction read(db);
    // The left joins keep a drug in the list when it has no unit or no opening stock row. CS is
    // the key of the opening row, so a null there tells a missing row from a stored zero.
    db::Query q = db.query(QStringLiteral(
        "SELECT d.NBBH AS NBBH, d.PYM AS PYM, d.YPMC AS YPMC, d.GG AS GG, u.MC AS DW, "
        "c.YPSL AS YPSL, c.YPDJ AS YPDJ, c.YPZL_NBBH AS CS "
        "FROM K_YPZLB AS d LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH "
        "LEFT JOIN K_KCB_CS AS c ON c.YPZL_NBBH = d.NBBH ORDER BY d.NBBH"));
    while (q.next()) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, Number, fixed(QString::number(q.integer(QStringLiteral("NBBH"))), Qt::AlignRight | Qt::AlignVCenter));
        m_table->setItem(r, Code, fixed(q.text(QStringLiteral("PYM"))));
        m_table->setItem(r, Name, fixed(q.text(QStringLiteral("YPMC"))));
        m_table->setItem(r, Packing, fixed(q.text(QStringLiteral("GG"))));
        m_table->setItem(r, Unit, fixed(q.text(QStringLiteral("DW"))));
        m_table->setItem(r, Quantity, editable(QString::number(q.integer(QStringLiteral("YPSL")))));
        m_table->setItem(r, Cost, editable(q.money(QStringLiteral("YPDJ")).toString()));
        // The default pair holds null texts, which save() tests with isNull(). Texts read from the
        // cells are compared by value later, so they are taken just as the clerk sees them.
        if (q.isNull(QStringLiteral("CS")))
            m_loaded.append(std::pair<QString, QString>());
        else
            m_loaded.append({m_table->item(r, Quantity)->text(), m_table->item(r, Cost)->text()});
    }
    // The first thing typed is the first drug's opening quantity.
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, Quantity);
}

bool kccsh::save()
{
    // Values are gathered for all rows before the first write, so an unacceptable cell near the
    // end leaves the database untouched and no transaction open while the message is shown.
    struct Entry { qint64 drug; qint64 quantity; Money cost; };
    QList<Entry> entries;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QString quantityText = vb::Trim(m_table->item(r, Quantity)->text());
        const std::optional<qint32> quantity = vb::CLng(quantityText);
        // CLng would round "12.5" to 12, so a text with a point is refused outright, "12.0"
        // included. An empty text, or a number beyond 32 bits such as "3000000000", fails as
        // nullopt.
        if (!vb::IsNumeric(quantityText) || !quantity || *quantity < 0 || quantityText.contains(QLatin1Char('.'))) {
            ui::error(this, QStringLiteral("期初数量应为不小于0的整数！"));
            m_table->setCurrentCell(r, Quantity);
            return false;
        }
        const std::optional<Money> cost = vb::CCur(m_table->item(r, Cost)->text());
        if (!cost || *cost < Money()) {
            ui::error(this, QStringLiteral("期初单价应为不小于0的数！"));
            m_table->setCurrentCell(r, Cost);
            return false;
        }
        // Only what was changed here is written: another desk's clerk may
        // be entering the other drugs' opening stock at the same time.
        const auto& loaded = m_loaded.value(r);
        // Numbers are compared, not texts: loaded "10" and "2.5" against typed "+10" and "2.50"
        // count as unchanged. A drug without an opening row is written even when its cells were
        // left alone, which gives it its rows.
        if (!loaded.first.isNull() && std::optional<qint32>(vb::CLng(loaded.first)) == quantity
            && vb::CCur(loaded.second) == cost)
            continue;
        entries.append({m_table->item(r, Number)->text().toLongLong(), *quantity, *cost});
    }
    try {
        db::Database& db = state().database();
        // Leaving this scope without commit() undoes all the drugs' writes, so a save is either
        // complete or absent.
        db::Transaction t(db);
        // Shared: an end of setup at another desk waits for this save, or
        // has ended, and then the working desks' stock stays as it is.
        if (period::setupEnded(db, db::Database::Lock::Share)) {
            // Ended before the message box, so that no lock is held while the clerk reads it.
            t.rollback();
            ui::error(this, period::setupEndedText());
            return false;
        }
        // The entries follow the list's order, by ascending drug number, so two desks saving at
        // once reach shared drugs in the same order.
        for (const Entry& e : entries) {
            // A drug deleted at another desk since the list was read took
            // its stock rows with it: it gets none back.
            if (!stock::holdDrug(db, e.drug))
                continue;
            db.execute(QStringLiteral("UPDATE K_KCB_CS SET YPSL = ?, YPDJ = ? WHERE YPZL_NBBH = ?"),
                       {e.quantity, e.cost, e.drug});
            // Zero rows means the drug has no opening row yet, so one is inserted. The count
            // belongs to the latest statement and must be read before the next one runs.
            if (db.rowsAffected() == 0)
                db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, ?, ?)"),
                           {e.drug, e.quantity, e.cost});
            // The current stock is replaced, not added to: an opening quantity changed from 100 to
            // 80 leaves 80 in stock. After setup this would wipe out the working desks' movements,
            // hence the check above.
            db.execute(QStringLiteral("UPDATE K_KCB SET YPSL = ? WHERE YPZL_NBBH = ?"), {e.quantity, e.drug});
            if (db.rowsAffected() == 0)
                db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)"), {e.drug, e.quantity});
        }
        t.commit();
    } catch (...) {
        // The transaction has already been unwound when this handler runs, so the message appears
        // after the rollback.
        ui::exceptionError(this, std::current_exception());
        return false;
    }
    return true;
}

namespace {
class Class1 : public modules::IStockInit {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override
    {
        // Only the address of the database is kept, so it must outlive the windows opened after
        // this call.
        state() = {&dbTmp, XTnbbh, YHnbbh};
    }
    void showKCCSH() override
    {
        kccsh window;
        // load() catches nothing, so a failed read reaches the caller before a window is shown.
        window.load();
        window.exec();
    }
};
}  // namespace

}  // namespace his::stockinit

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IStockInit::ClassId) == 0)
        return new his::stockinit::Class1;
    return nullptr;
}
