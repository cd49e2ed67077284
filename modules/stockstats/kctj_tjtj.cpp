/*
 * Asks for the pinyin prefix and opens the stock sheet for it. The sheet keeps a reference to this
 * window and calls prefix() when it fills, so this window must outlive the sheet. When the sheet
 * is closed, this window closes too.
 */
#include "kctj_tjtj.h"

#include "kctj_xs.h"
#include "pictures.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::stockstats {

kctj_tjtj::kctj_tjtj(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("kctj_tjtj"));
    setWindowTitle(QStringLiteral("库存统计[统计条件]"));
    setFixedSize(ui::twipsSize(4300, 2100));
    setBackground(ui::pictures::dialogBackground(size()));

    auto* label = new QLabel(QStringLiteral("药品拼音码："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setGeometry(ui::twipsRect(300, 700, 1300, 330));
    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(ui::twipsRect(1600, 680, 2300, 360));

    auto* ok = ui::makeButton(QStringLiteral("确定(S)"), this, QStringLiteral("CommandButton1"));
    ok->setGeometry(ui::twipsRect(500, 1400, 1400, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2400, 1400, 1400, 420));
    connect(ok, &QPushButton::clicked, this, &kctj_tjtj::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Trims at each call, so blanks around the code do not count. An empty box is accepted; the sheet
// then reads the stock history without a prefix filter.
QString kctj_tjtj::prefix() const
{
    return vb::Trim(m_text1->text());
}

void kctj_tjtj::ok()
{
    // Writes the trimmed text back, so the box shows the prefix that is really used.
    m_text1->setText(vb::Trim(m_text1->text()));
    {
        // The block ends the sheet's life before accept(), while the window it refers to is still
        // open.
        kctj_xs sheet(*this, this);
        sheet.exec();
    }
    accept();
}

}  // namespace his::stockstats
