#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace his::ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::Ok;
};

// Shows a message box with Chinese button texts (确定/取消/是/否) and returns
// the answer. Tests install a responder that answers instead of a person.
Answer message(QWidget* parent, const Message& m);

// The common shapes.
void error(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"));
void information(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"));
void plain(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"));
// Yes and No; `defaultNo` preselects No.
bool askYesNo(QWidget* parent, const QString& text, const QString& title = QStringLiteral("提示"),
              Icon icon = Icon::Question, bool defaultNo = false);

// A database error at the boundary of a handler: the engine's message, error
// icon, title "错误".
void databaseError(QWidget* parent, const QString& engineMessage);

using Responder = std::function<Answer(const Message&)>;
void setResponder(Responder responder);  // empty: show real message boxes

}  // namespace his::ui
