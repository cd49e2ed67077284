#include "ypxstj.h"

#include "callmodule.h"
#include "module1.h"
#include "period.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "updown.h"
#include "widgets.h"
#include "xs.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace his::drugsalestats {

namespace {
// The background with the blue rounded frame.
QPixmap framedBackground(const QSize& size)
{
    QPixmap p = ui::pictures::dialogBackground(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 0, 255), 2));
    g.drawRoundedRect(QRectF(ui::twipsRect(120, 420, 4620, 2460)), 10, 10);
    return p;
}
}  // namespace

ypxstj::ypxstj(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("ypxstj"));
    setWindowTitle(QStringLiteral("药品销售统计"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    setFixedSize(ui::twipsSize(4860, 3000));
    setBackground(framedBackground(size()));

    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    QFont f = ui::systemFont(14.25);
    f.setBold(true);
    f.setUnderline(true);
    m_label4->setFont(f);
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    m_label4->setGeometry(ui::twipsRect(240, 540, 4400, 420));

    auto* group = new QButtonGroup(this);
    const QString options[] = {QStringLiteral("年统计"), QStringLiteral("月统计"), QStringLiteral("日统计")};
    const QString captions[] = {QStringLiteral("年度"), QStringLiteral("月"), QStringLiteral("日")};
    const int ranges[3][2] = {{2000, 2050}, {1, 12}, {-31, 31}};
    for (int k = 0; k < 3; ++k) {
        m_options[k] = new QRadioButton(options[k], this);
        m_options[k]->setObjectName(QStringLiteral("OptionButton1_%1").arg(k));
        m_options[k]->setGeometry(ui::twipsRect(360 + k * 1450, 1080, 1300, 360));
        group->addButton(m_options[k]);
        connect(m_options[k], &QRadioButton::clicked, this, &ypxstj::optionClicked);

        m_boxes[k] = new QLineEdit(this);
        m_boxes[k]->setObjectName(QStringLiteral("Text%1").arg(k + 1));
        m_boxes[k]->setEnabled(false);
        m_boxes[k]->setAlignment(Qt::AlignRight);
        m_boxes[k]->setStyleSheet(QStringLiteral("QLineEdit { background: palette(tooltip-base); color: black; }"));
        const int left = 360 + k * 1450;
        m_boxes[k]->setGeometry(ui::twipsRect(left, 1620, k == 0 ? 750 : 550, 330));
        m_spinners[k] = new ui::UpDown(m_boxes[k], ranges[k][0], ranges[k][1], this);
        m_spinners[k]->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
        m_spinners[k]->setGeometry(ui::twipsRect(left + (k == 0 ? 750 : 550), 1620, 240, 330));
        m_captions[k] = new QLabel(captions[k], this);
        m_captions[k]->setObjectName(QStringLiteral("Label%1").arg(k == 0 ? 2 : k == 1 ? 3 : 5));
        m_captions[k]->setGeometry(ui::twipsRect(left + (k == 0 ? 1020 : 820), 1620, 450, 330));
    }
    m_options[1]->setChecked(true);

    auto* count = ui::makeButton(QStringLiteral("统计(T)"), this, QStringLiteral("CommandButton1"));
    count->setGeometry(ui::twipsRect(700, 2280, 1400, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2760, 2280, 1400, 420));
    connect(count, &QPushButton::clicked, this, &ypxstj::statistics);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

bool ypxstj::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), state(), 12))
            return;
        db::Database& db = state().database();
        db::ReadTransaction read(db);
        const int nf = period::GetNF(db);
        // A current year outside the spinner's years still can be chosen.
        m_spinners[0]->setRange(qMin(2000, nf), qMax(2050, nf));
        m_spinners[0]->setValue(nf);
        m_spinners[1]->setValue(period::GetYF(db));
        m_spinners[2]->setValue(period::GetRF(db));
        optionClicked();
        m_label4->setText(QStringLiteral("当前会计期为") + QString::number(period::GetNF(db)) + QStringLiteral("年") +
                          QString::number(period::GetYF(db)) + QStringLiteral("月") +
                          QString::number(period::GetRF(db)) + QStringLiteral("日"));
        admitted = true;
    });
    return admitted;
}

void ypxstj::optionClicked()
{
    if (m_options[0]->isChecked())
        showN();
    else if (m_options[1]->isChecked())
        showY();
    else if (m_options[2]->isChecked())
        showR();
}

void ypxstj::showNothing()
{
    for (int k = 0; k < 3; ++k) {
        m_boxes[k]->hide();
        m_spinners[k]->hide();
        m_captions[k]->hide();
    }
}

void ypxstj::showN()
{
    showNothing();
    m_boxes[0]->show();
    m_spinners[0]->show();
    m_captions[0]->show();
}

void ypxstj::showY()
{
    showN();
    m_boxes[1]->show();
    m_spinners[1]->show();
    m_captions[1]->show();
}

void ypxstj::showR()
{
    showY();
    m_boxes[2]->show();
    m_spinners[2]->show();
    m_captions[2]->show();
}

QString ypxstj::GetCXstring(db::Params& params) const
{
    // The chosen period is a condition on the rows; grouping by drug sums
    // the lines of the period, with the drug's unit and stock once each.
    QString where = QStringLiteral(" WHERE NF = ?");
    params = {m_spinners[0]->value()};
    if (m_options[1]->isChecked() || m_options[2]->isChecked()) {
        where += QStringLiteral(" AND YF = ?");
        params << m_spinners[1]->value();
    }
    if (m_options[2]->isChecked()) {
        where += QStringLiteral(" AND RF = ?");
        params << m_spinners[2]->value();
    }
    return QStringLiteral("SELECT Sum(\"M_CF_YPZLB.YPSL\") AS SumOfYPSL, MC, YPZL_NBBH, YPMC, \"K_KCB.YPSL\" "
                          "FROM M_ypxstj_cx") +
           where +
           QStringLiteral(" GROUP BY YPZL_NBBH, MC, YPMC, \"K_KCB.YPSL\" ORDER BY YPZL_NBBH");
}

QString ypxstj::title() const
{
    const QString y = QString::number(m_spinners[0]->value()) + QStringLiteral("年");
    if (m_options[0]->isChecked())
        return y + QStringLiteral("药品销售明细表");
    const QString m = y + QString::number(m_spinners[1]->value()) + QStringLiteral("月");
    if (m_options[1]->isChecked())
        return m + QStringLiteral("药品销售明细表");
    return m + QString::number(m_spinners[2]->value()) + QStringLiteral("日药品销售明细表");
}

void ypxstj::statistics()
{
    {
        xs sheet(*this, this);
        sheet.exec();
    }
    accept();
}

}  // namespace his::drugsalestats
