#pragma once

#include <QLabel>

namespace his::ui {

// A label that acts as a button among the labels beside it (its siblings of
// this class). The mouse moving over it highlights it: every label beside it
// gets normal weight and no border, then this one bold weight and a single
// border; nothing clears the highlight when the mouse leaves. A click on it
// (press and release inside) presses it.
//
// The keyboard: the label takes the focus by Tab in its place in the
// window's focus order and shows it with the same highlight; Enter or Space
// presses it. While one of the labels has the focus the mouse brings the
// focus along with the highlight, so that Enter presses the label shown.
// The window growing active again gives the focus back without moving the
// highlight.
class LabelButton : public QLabel {
    Q_OBJECT
public:
    LabelButton(const QString& text, QWidget* parent);

    // The highlight described above, on this label.
    void highlight();
    bool isHighlighted() const;

Q_SIGNALS:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QList<LabelButton*> beside() const;  // this label and its siblings
    void pointedAt();
};

}  // namespace his::ui
