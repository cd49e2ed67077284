#include "srtj.h"

#include "callmodule.h"
#include "choosers.h"
#include "module1.h"
#include "period.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "updown.h"
#include "widgets.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace his::incomestats {

SRTJ::SRTJ(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("SRTJ"));
    setWindowTitle(QStringLiteral("收入统计"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // no taskbar entry
    setFixedSize(ui::twipsSize(5400, 3900));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    QFont f = ui::systemFont(12);
    f.setBold(true);
    m_label4->setFont(f);
    m_label4->setGeometry(ui::twipsRect(300, 500, 4800, 380));

    // The two decorative rectangles around the options and the boxes.
    for (int k = 0; k < 2; ++k) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setGeometry(ui::twipsRect(240, 980 + k * 620, 4920, 560));
        frame->lower();
    }
    auto* group = new QButtonGroup(this);
    const QString options[] = {QStringLiteral("年统计"), QStringLiteral("月统计"), QStringLiteral("日统计")};
    const QString captions[] = {QStringLiteral("年度"), QStringLiteral("月"), QStringLiteral("日")};
    const char* captionNames[] = {"Label2", "Label3", "Label5"};
    const int ranges[3][2] = {{2000, 2050}, {1, 12}, {-31, 31}};
    for (int k = 0; k < 3; ++k) {
        const int left = 420 + k * 1600;
        m_options[k] = new QRadioButton(options[k], this);
        m_options[k]->setObjectName(QStringLiteral("OptionButton1_%1").arg(k));
        m_options[k]->setGeometry(ui::twipsRect(left, 1080, 1400, 360));
        group->addButton(m_options[k]);
        connect(m_options[k], &QRadioButton::clicked, this, &SRTJ::optionClicked);

        m_boxes[k] = new QLineEdit(this);
        m_boxes[k]->setObjectName(QStringLiteral("Text%1").arg(k + 1));
        m_boxes[k]->setEnabled(false);
        m_boxes[k]->setAlignment(Qt::AlignRight);
        m_boxes[k]->setStyleSheet(QStringLiteral("QLineEdit { background: palette(tooltip-base); color: black; }"));
        const int width = k == 0 ? 750 : 550;
        m_boxes[k]->setGeometry(ui::twipsRect(left, 1700, width, 330));
        m_spinners[k] = new ui::UpDown(m_boxes[k], ranges[k][0], ranges[k][1], this);
        m_spinners[k]->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
        m_spinners[k]->setGeometry(ui::twipsRect(left + width, 1700, 240, 330));
        m_captions[k] = new QLabel(captions[k], this);
        m_captions[k]->setObjectName(QLatin1String(captionNames[k]));
        m_captions[k]->setGeometry(ui::twipsRect(left + width + 270, 1700, 450, 330));
    }
    m_options[1]->setChecked(true);

    const QString labels[] = {QStringLiteral("科室销售统计"), QStringLiteral("医生销售统计")};
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = new QLabel(labels[i], this);
        m_buttons[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        m_buttons[i]->setAlignment(Qt::AlignCenter);
        m_buttons[i]->setFont(ui::systemFont(12));
        m_buttons[i]->setStyleSheet(QStringLiteral("color: blue;"));
        m_buttons[i]->setGeometry(ui::twipsRect(480 + i * 2500, 2440, 1950, 420));
        m_buttons[i]->setMouseTracking(true);
        m_buttons[i]->setCursor(Qt::PointingHandCursor);
        m_buttons[i]->installEventFilter(this);
    }
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton1"));
    close->setGeometry(ui::twipsRect(1950, 3180, 1500, 420));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

bool SRTJ::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), state(), 62))
            return;
        db::Database& db = state().database();
        db::ReadTransaction read(db);
        const int nf = period::GetNF(db);
        // A current year outside the spinner's years still can be chosen.
        m_spinners[0]->setRange(qMin(2000, nf), qMax(2050, nf));
        m_spinners[0]->setValue(nf);
        m_spinners[1]->setValue(period::GetYF(db));
        m_spinners[2]->setValue(period::GetRF(db));
        m_label4->setText(QStringLiteral("当前会计期为") + QString::number(period::GetNF(db)) + QStringLiteral("年") +
                          QString::number(period::GetYF(db)) + QStringLiteral("月") +
                          QString::number(period::GetRF(db)) + QStringLiteral("日"));
        optionClicked();
        admitted = true;
    });
    return admitted;
}

void SRTJ::optionClicked()
{
    if (m_options[0]->isChecked())
        showN();
    else if (m_options[1]->isChecked())
        showY();
    else if (m_options[2]->isChecked())
        showR();
}

void SRTJ::showNothing()
{
    for (int k = 0; k < 3; ++k) {
        m_boxes[k]->hide();
        m_spinners[k]->hide();
        m_captions[k]->hide();
    }
}

void SRTJ::showN()
{
    showNothing();
    m_boxes[0]->show();
    m_spinners[0]->show();
    m_captions[0]->show();
}

void SRTJ::showY()
{
    showN();
    m_boxes[1]->show();
    m_spinners[1]->show();
    m_captions[1]->show();
}

void SRTJ::showR()
{
    showY();
    m_boxes[2]->show();
    m_spinners[2]->show();
    m_captions[2]->show();
}

void SRTJ::showMZKE()
{
    Chooser mzks(Chooser::Kind::Department, *this, this);
    mzks.exec();
}

void SRTJ::showMZYS()
{
    Chooser mzys(Chooser::Kind::Doctor, *this, this);
    mzys.exec();
}

QString SRTJ::periodCondition(db::Params& params) const
{
    QString out;
    const char* columns[] = {"NF", "YF", "RF"};
    for (int k = 0; k < 3; ++k) {
        if (m_boxes[k]->isHidden())
            continue;
        out += QStringLiteral(" AND ") + QLatin1String(columns[k]) + QStringLiteral(" = ?");
        params << m_spinners[k]->value();
    }
    return out;
}

QString SRTJ::periodText() const
{
    QString out;
    const QString units[] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")};
    for (int k = 0; k < 3; ++k)
        if (!m_boxes[k]->isHidden())
            out += m_boxes[k]->text() + units[k];
    return out;
}

void SRTJ::highlight(int i)
{
    for (QLabel* l : m_buttons) {
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
        l->setFrameShape(QFrame::NoFrame);
    }
    QFont f = m_buttons[i]->font();
    f.setBold(true);
    m_buttons[i]->setFont(f);
    m_buttons[i]->setFrameShape(QFrame::Box);
}

bool SRTJ::eventFilter(QObject* watched, QEvent* e)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != m_buttons[i])
            continue;
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
            highlight(i);
        } else if (e->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            if (i == 0)
                showMZKE();
            else
                showMZYS();
            return true;
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

}  // namespace his::incomestats
