#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

class QWidget;
class QLineEdit;

namespace his::ui {

// Maps 宋体 and the default font onto an installed CJK font. Call once at
// start.
void installFonts();
// Shows Qt's own dialogs (file dialogs, their buttons) in Chinese. Call once
// at start, after the application is made.
void installTranslations();
// The system's font (宋体) at a point size.
QFont systemFont(double pointSize);

// A command button as clerks know it: Enter or Space on the focused button
// clicks it, and the focused button draws its focus frame however the focus
// came to it. It is never a window's default button by itself, so Enter in
// a text box still does nothing unless the window names a default.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

// A command button whose caption shows its access key in parentheses:
// "确定(E)" takes Alt+E, a caption with "(ESC)" takes Alt+C and, when it
// marks its key ("关闭(&ESC)"), underlines the C. Not auto-default.
QPushButton* makeButton(const QString& caption, QWidget* parent, const QString& objectName);

// Gives a button a new caption and the access key that caption shows, as
// makeButton does; a bare setText would leave the button without its key.
void setButtonCaption(QAbstractButton* button, const QString& caption);

// A password box that shows "*".
QLineEdit* makePasswordBox(QWidget* parent, const QString& objectName);

}  // namespace his::ui
