#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace his::db {
class DbError;
}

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

// What the clerk reads when a handler fails, error icon, title "错误". A
// refusal because another desk held the same data (busy, deadlock,
// serialisation): that another workstation is using it, naming `subject`
// where the caller knows it (e.g. "药品“阿莫西林”", "住院病人“张三”",
// "进货单“J001”"); without one, the data file on a data file and "the same
// data" on a server. A lost server connection says so. Any other database
// error: a sentence of ours, then the engine's message. The texts are made
// here and nowhere else.
QString databaseErrorText(const db::DbError& e, const QString& subject = {});
void databaseError(QWidget* parent, const db::DbError& e, const QString& subject = {});
// A save whose commit failed and whose transaction the engine ended: that
// `what` (处方, 进货单, 住院登记, 用户) was not saved, why, and that nothing of
// it was kept.
QString notSavedText(const db::DbError& e, const QString& what, const QString& subject = {});

// Any exception at the boundary of a handler: a database error as above;
// anything else (memory exhausted, a failed password hash, an unknown throw)
// with a sentence of ours and its own text where it has one.
QString exceptionText(const std::exception_ptr& e);
void exceptionError(QWidget* parent, const std::exception_ptr& e);

using Responder = std::function<Answer(const Message&)>;
void setResponder(Responder responder);  // empty: show real message boxes

}  // namespace his::ui
