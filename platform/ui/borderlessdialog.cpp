#include "borderlessdialog.h"

#include "keptpaints.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace his::ui {

BorderlessDialog::BorderlessDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    // The background picture covers the whole window and is opaque: the
    // window need not be filled with its palette's colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BorderlessDialog::setBackground(const QPixmap& picture)
{
    m_background = picture;
    update();
}

void BorderlessDialog::setCloseIcon(bool on)
{
    if (on && !m_closeIcon) {
        m_closeIcon = new QLabel(this);
        m_closeIcon->setObjectName(QStringLiteral("CloseIcon"));
        m_closeIcon->setPixmap(pictures::closePicture(twipsSize(240, 240)));
        m_closeIcon->setFixedSize(twipsSize(240, 240));
        m_closeIcon->setCursor(Qt::PointingHandCursor);
        m_closeIcon->setToolTip(QStringLiteral("关闭"));
        m_closeIcon->installEventFilter(this);
        placeCloseIcon();
    }
    if (m_closeIcon)
        m_closeIcon->setVisible(on);
}

void BorderlessDialog::placeCloseIcon()
{
    if (m_closeIcon)
        m_closeIcon->move(width() - twips(240) - twips(50), twips(90));
}

bool BorderlessDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_closeIcon && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && m_closeIcon->rect().contains(me->position().toPoint())) {
            Q_EMIT closeIconClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

QFont BorderlessDialog::captionFont()
{
    QFont f = systemFont(10.5);
    f.setBold(true);
    return f;
}

void BorderlessDialog::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QPixmap picture = m_background.isNull() ? pictures::dialogBackground(size()) : m_background;
    const bool caption = m_captionShown && !windowTitle().isEmpty();
    // The same picture and caption at each showing are copied from a
    // picture of them, not painted and laid out again.
    QByteArray key;
    const qint64 pictureKey = picture.cacheKey();
    const QSize at = size();
    key.append(reinterpret_cast<const char*>(&pictureKey), sizeof pictureKey);
    key.append(reinterpret_cast<const char*>(&at), sizeof at);
    if (caption)
        key.append(windowTitle().toUtf8());
    // The picture covers the whole window: what was there before never shows through.
    ui::paintKept(&p, key, !picture.hasAlphaChannel(), [&](QPainter* on) {
        // A picture of the window's own size is copied as it is, row by
        // row: the same pixels as stretching it over the window, without the
        // fills a stretch is painted through (which a tall window hands to
        // other threads and waits for).
        if (picture.deviceIndependentSize() == QSizeF(size()))
            on->drawPixmap(QPoint(0, 0), picture);
        else
            on->drawPixmap(rect(), picture);
        if (caption) {
            on->setFont(captionFont());
            on->setPen(QColor(0x1f, 0x4e, 0x9c));
            on->drawText(QRect(twips(150), twips(60), width() - twips(600), twips(300)),
                       Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
        }
    });
    QDialog::paintEvent(e);
}

void BorderlessDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    placeCloseIcon();
}

void BorderlessDialog::mousePressEvent(QMouseEvent* e)
{
    if (m_draggable && e->button() == Qt::LeftButton) {
        m_pressAt = e->globalPosition().toPoint();
        m_pressed = true;
    }
    QDialog::mousePressEvent(e);
}

void BorderlessDialog::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_pressed && e->button() == Qt::LeftButton) {
        m_pressed = false;
        move(pos() + (e->globalPosition().toPoint() - m_pressAt));
    }
    QDialog::mouseReleaseEvent(e);
}

void BorderlessDialog::closeEvent(QCloseEvent* e)
{
    if (m_unclosable && !m_finishing) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void BorderlessDialog::reject()
{
    if (m_unclosable && !m_finishing)
        return;
    QDialog::reject();
}

void BorderlessDialog::finish(int result)
{
    m_finishing = true;
    done(result);
    m_finishing = false;
}

}  // namespace his::ui
