#pragma once

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QPoint>

class QLabel;

namespace his::ui {

// The dialogs' common frame: no border, a background picture stretched over
// the whole window, moved by dragging the background, and optionally a close
// picture in the top right corner.
class BorderlessDialog : public QDialog {
    Q_OBJECT
public:
    explicit BorderlessDialog(QWidget* parent = nullptr);

    void setBackground(const QPixmap& picture);
    void setDraggable(bool on) { m_draggable = on; }
    // The caption painted at the top left of the background (a borderless
    // window has no title bar to show it).
    void setCaptionShown(bool on) { m_captionShown = on; update(); }
    static QFont captionFont();
    // The close picture, 240 x 240 twips, at top 90 and left = width - 240 - 50.
    void setCloseIcon(bool on);
    QLabel* closeIcon() const { return m_closeIcon; }
    // A window that no Esc or close request of the window system ends.
    void setUnclosable(bool on) { m_unclosable = on; }
    // Ends the window even when it is unclosable.
    void finish(int result);

Q_SIGNALS:
    void closeIconClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    void reject() override;

private:
    void placeCloseIcon();

    QPixmap m_background;
    QLabel* m_closeIcon = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_draggable = true;
    bool m_unclosable = false;
    bool m_finishing = false;
    bool m_captionShown = true;
};

}  // namespace his::ui
