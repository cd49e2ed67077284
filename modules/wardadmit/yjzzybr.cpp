#include "yjzzybr.h"

#include "callmodule.h"
#include "condition.h"
#include "inpatient.h"
#include "module1.h"
#include "pictures.h"
#include "progresspanel.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::wardadmit {

yjzzybr::yjzzybr(const yjzzybrcx& query, QWidget* parent)
    : InpatientList(QStringLiteral("已结账住院病人"), parent), m_query(query)
{
    setObjectName(QStringLiteral("yjzzybr"));
    QPushButton* show = addButton(QStringLiteral("显示处方"), QStringLiteral("Command4"), QStringLiteral("显示该病人的所有处方"));
    QPushButton* print = addButton(QStringLiteral("打印预览"), QStringLiteral("Command5"));
    QPushButton* close = addButton(QStringLiteral("关闭"), QStringLiteral("Command6"));
    placeButtons({show, print, close});
    Picture1->cancelButton()->setObjectName(QStringLiteral("Command8"));
    connect(show, &QPushButton::clicked, this, [this] { if (!filling()) prescriptions(); });
    connect(print, &QPushButton::clicked, this, &ResultSheet::printClicked);
    connect(close, &QPushButton::clicked, this, &ResultSheet::closeClicked);
}

void yjzzybr::AddToF1Book1()
{
    guarded(this, [&] {
        db::Database& db = state().database();
        const QString where = QStringLiteral(" WHERE SFJZ = 1 AND BYXM LIKE ? ESCAPE '\\'");
        const db::Params params{search::prefixPattern(m_query.nameText())};
        SheetFillSpec spec;
        spec.templateName = QStringLiteral("已结账病人列表.vts");
        spec.sql = QStringLiteral("SELECT * FROM M_BYB_CX") + where + QStringLiteral(" ORDER BY NBBH");
        spec.params = params;
        spec.progressMaximum = 1 + db.scalar(QStringLiteral("SELECT COUNT(*) FROM M_BYB_CX") + where, params).toInt();
        spec.writeRow = [&db](SheetGrid& s, int row, const db::Query& q) {
            const qint64 patient = q.integer(QStringLiteral("NBBH"));
            s.setCellText(row, 2, q.text(QStringLiteral("BYXM")));
            s.setCellText(row, 3, q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
            s.setCellText(row, 4, q.text(QStringLiteral("BYNL")));
            s.setCellText(row, 5, q.text(QStringLiteral("JTZZ")));
            s.setCellText(row, 6, q.text(QStringLiteral("LXFS")));
            s.setCellText(row, 7, q.text(QStringLiteral("SZBF")));
            s.setCellText(row, 8, q.text(QStringLiteral("KSMC")));
            s.setCellText(row, 9, dateText(q.text(QStringLiteral("ZYRQ"))));
            s.setCellText(row, 10, dateText(q.text(QStringLiteral("CYRQ"))));
            s.setCellText(row, 11, dateTimeText(q.text(QStringLiteral("JZSJ"))));
            const Money charged = inpatient::GetSumOfFY(db, patient);
            const Money received = q.money(QStringLiteral("SJZJE"));
            s.setCellMoney(row, 12, inpatient::GetSumOfYJJE(db, patient));
            s.setCellMoney(row, 13, charged);
            s.setCellMoney(row, 14, received);
            // Without a charge there is no share to show.
            if (!charged.isZero())
                s.setCellNumber(row, 15, double(received.raw()) / double(charged.raw()));
            s.setCellText(row, 16, q.text(QStringLiteral("YHM")));
            s.setCellText(row, 17, inpatient::GetYHM(db, q.integer(QStringLiteral("JZYH_NBBH"))));
        };
        TotalsSpec totals = TotalsSpec::plain(QStringLiteral("个住院病人"));
        totals.labelColumn = 10;
        totals.label = QStringLiteral("合计：");
        totals.sumColumns = {12, 13, 14};
        spec.totals = totals;
        runFill(db, spec);
    });
}

void yjzzybr::prescriptions()
{
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    afterChild([&] {
        callModule<modules::IWardOrders>(this, [&](modules::IWardOrders& m) {
            m.setDB(state().database(), 3, state().yhnbbh);
            m.showBRSYCF_YJZ(key);
        });
    });
}

yjzzybrcx::yjzzybrcx(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("yjzzybrcx"));
    setWindowTitle(QStringLiteral("已结账病人查询"));
    if (!owner)
        setWindowFlag(Qt::Tool);
    setFixedSize(ui::twipsSize(4200, 1800));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);
    auto* label = new QLabel(QStringLiteral("病人姓名："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    label->setGeometry(ui::twipsRect(240, 560, 1100, 300));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(ui::twipsRect(1340, 560, 2500, 300));
    QPushButton* ok = ui::makeButton(QStringLiteral("确定(S)"), this, QStringLiteral("CommandButton1"));
    ok->setGeometry(ui::twipsRect(840, 1150, 1200, 435));
    QPushButton* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2340, 1150, 1200, 435));
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool yjzzybrcx::load()
{
    bool admitted = false;
    guarded(nullptr, [&] { admitted = requireRight(nullptr, state(), 15); });
    return admitted;
}

QString yjzzybrcx::nameText() const { return vb::Trim(m_name->text()); }

void yjzzybrcx::ok()
{
    m_name->setText(vb::Trim(m_name->text()));
    yjzzybr list(*this, this);
    list.exec();
    accept();
}

}  // namespace his::wardadmit
