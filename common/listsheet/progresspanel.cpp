/*
 * Builds a raised panel with a label, an optional progress bar and a cancel button, placed in
 * twips from the top down, and leaves it hidden. Showing it and acting on cancelClicked() are left
 * to its owner.
 */
#include "progresspanel.h"

#include "twips.h"
#include "widgets.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace his {

ProgressPanel::ProgressPanel(QWidget* parent, const QString& cancelCaption, bool withProgressBar)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    // The height follows the rows below: with a bar the button moves from 600 to 1020 and ends at
    // 1395 of 1700; without one it ends at 975 of 1300.
    const int w = 4800, h = withProgressBar ? 1700 : 1300;
    resize(ui::twipsSize(w, h));
    m_label = new QLabel(QStringLiteral("数据处理中"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(ui::systemFont(12));
    m_label->setGeometry(ui::twipsRect(120, 150, w - 240, 360));
    int y = 600;
    if (withProgressBar) {
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("ProgressBar1"));
        m_bar->setGeometry(ui::twipsRect(240, y, w - 480, 300));
        // A range of 0 to 0 would make Qt show a busy indicator; 0 to 1 shows an empty bar.
        m_bar->setRange(0, 1);
        m_bar->setValue(0);
        m_bar->setTextVisible(false);
        y += 420;
    }
    m_cancel = ui::makeButton(cancelCaption, this, QStringLiteral("Command3"));
    m_cancel->setGeometry(ui::twipsRect((w - 1200) / 2, y, 1200, 375));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Hidden first, so that the slots of cancelClicked() run with the panel already gone.
        hide();
        Q_EMIT cancelClicked();
    });
    hide();
}

void ProgressPanel::centre()
{
    if (QWidget* p = parentWidget())
        move((p->width() - width()) / 2, (p->height() - height()) / 2);
    raise();
}

}  // namespace his
