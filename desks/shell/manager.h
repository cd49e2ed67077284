#pragma once

#include "deskconfig.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QFrame;

namespace his::desk {

class MDIForm1;

// A borderless picture that shows bitmap n, or n + 1 when lit.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    PictureButton(const MenuButton& plan, QWidget* parent);
    const MenuButton& plan() const { return m_plan; }
    int bitmap() const { return m_bitmap; }
    void setBitmap(int id, const QPixmap& picture);

    // Tab walks `buttons` in reading order: block by block, row by row,
    // left to right.
    static void setFocusOrder(QList<PictureButton*> buttons);
    // The button of `buttons` an arrow `key` moves to from `from` on their
    // grid (the blocks one under the other): the same row's nearest to the
    // left or right, or the nearest row above or below and in it the nearest
    // column; none at the grid's edge.
    static PictureButton* neighbour(const QList<PictureButton*>& buttons, const PictureButton* from, int key);
    // Picture `id` (n normal, n + 1 lit) of one of `buttons`, painted the
    // first time it is asked for and kept in `painted`; null when no button
    // has it. Most lit pictures are never shown.
    static QPixmap picture(const QList<PictureButton*>& buttons, QHash<int, QPixmap>& painted, int id);
    // Shows picture `id` on `button` and every other of `buttons` unlit.
    static void light(const QList<PictureButton*>& buttons, QHash<int, QPixmap>& painted, PictureButton* button,
                      int id);

Q_SIGNALS:
    void hovered(PictureButton* self);
    void clicked(PictureButton* self);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The keyboard: the button with the focus is lit as under the mouse;
    // Enter or Space presses it, the arrow keys move on the grid of buttons
    // (neighbour) among the buttons of the same window.
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // A button the mouse lit while its window was not active (the window
    // shown under a resting pointer) takes the focus when the window becomes
    // active: the lit button is the one Enter presses.
    bool event(QEvent* e) override;

private:
    void lightUnderTheMouse();

    MenuButton m_plan;
    int m_bitmap = 0;
};

// The menu's background under the banner: the 800x600 background picture
// stretched over the widget as a label with scaled contents stretches it
// (smoothly), painted a run of rows of one colour at a time. Each row of
// the picture is one colour, and so is each row of its stretch: the stretch
// of the picture's one column gives every row's colour, and no picture of
// the menu's size is made. Where the stretch would shrink the picture, the
// screen's pixels are not the widget's, or the menu is disabled, it is
// painted as the label paints it.
class MenuBackground : public QWidget {
public:
    explicit MenuBackground(QWidget* parent);
    static constexpr QSize PictureSize{800, 600};

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_rows;  // the column stretched to the widget's height
};

// The desk's menu of picture buttons under a banner (a PictureMenu).
class Manager : public QWidget {
    Q_OBJECT
public:
    explicit Manager(MDIForm1& frame);

    MDIForm1& frame() const { return m_frame; }
    void load();

    // Sets every button to its normal picture, then `button` to picture `id`.
    void SetImagePicture(PictureButton* button, int id);

    PictureButton* button(const QString& control) const;
    QList<PictureButton*> buttons() const { return m_buttons; }
    PictureButton* litButton() const;  // the one showing its n + 1, or null
    // Picture `id` of a button (n normal, n + 1 lit); null when no button has it.
    QPixmap picture(int id) const;

    // An arrow key on `from`: Left and Right move to the nearest button of
    // its row, Up and Down to the nearest row above or below (the blocks
    // stacked as one grid), in it the nearest column. At an edge nothing moves.

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void layoutBlocks();
    void focusButton(PictureButton* button);

    MDIForm1& m_frame;
    QLabel* m_banner;
    MenuBackground* m_background;
    QList<PictureButton*> m_buttons;
    mutable QHash<int, QPixmap> m_pictures;  // the pictures painted so far
    QList<QFrame*> m_blockFrames;
};

}  // namespace his::desk
