#pragma once

#include <QFont>
#include <QString>

class QPushButton;
class QWidget;
class QLineEdit;

namespace his::ui {

// Maps 宋体 and the default font onto an installed CJK font, and shows Qt's
// own dialogs in Chinese. Call once at start.
void installFonts();
// The system's font (宋体) at a point size.
QFont systemFont(double pointSize);

// A command button whose caption shows its access key in parentheses:
// "确定(E)" takes Alt+E, a caption with "(ESC)" takes Alt+C. Not auto-default.
QPushButton* makeButton(const QString& caption, QWidget* parent, const QString& objectName);

// A password box that shows "*".
QLineEdit* makePasswordBox(QWidget* parent, const QString& objectName);

}  // namespace his::ui
