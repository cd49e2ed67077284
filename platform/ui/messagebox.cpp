/*
 * Shows modal questions and notices, and turns exceptions into the text a user reads. The notice
 * and question helpers all end in message(), so one installed responder takes the place of every
 * box shown from here. Error texts are built by functions that only return strings, and
 * databaseError() and exceptionError() pass those strings on to error(). The responder is state
 * shared by the whole program.
 */
#include "messagebox.h"

#include "db.h"
#include "refused.h"

#include <QMessageBox>
#include <QPushButton>

#include <new>

namespace his::ui {

namespace {
// Held in a function so that it is constructed at first use, whatever the order in which other
// static objects are set up.
Responder& responder()
{
    static Responder r;
    return r;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

Answer message(QWidget* parent, const Message& m)
{
    // The responder's answer is returned unchecked, even one that m.buttons does not offer, and
    // the parent plays no part.
    if (responder())
        return responder()(m);

    QMessageBox box(qtIcon(m.icon), m.title, m.text, QMessageBox::NoButton, parent);
    struct Choice { Answer answer; QString text; QMessageBox::ButtonRole role; };
    QList<Choice> choices;
    switch (m.buttons) {
    case Buttons::Ok: choices = {{Answer::Ok, QStringLiteral("确定"), QMessageBox::AcceptRole}}; break;
    case Buttons::OkCancel:
        choices = {{Answer::Ok, QStringLiteral("确定"), QMessageBox::AcceptRole},
                   {Answer::Cancel, QStringLiteral("取消"), QMessageBox::RejectRole}};
        break;
    case Buttons::YesNo:
        choices = {{Answer::Yes, QStringLiteral("是"), QMessageBox::YesRole},
                   {Answer::No, QStringLiteral("否"), QMessageBox::NoRole}};
        break;
    case Buttons::YesNoCancel:
        choices = {{Answer::Yes, QStringLiteral("是"), QMessageBox::YesRole},
                   {Answer::No, QStringLiteral("否"), QMessageBox::NoRole},
                   {Answer::Cancel, QStringLiteral("取消"), QMessageBox::RejectRole}};
        break;
    }
    // Buttons added with their own text have no standard button code for exec() to return, so each
    // is remembered with its answer and looked up after the box closes.
    QList<QPair<QAbstractButton*, Answer>> made;
    for (const Choice& c : choices) {
        QPushButton* b = box.addButton(c.text, c.role);
        made.append({b, c.answer});
        // A default that is not among the choices matches nothing: Message's own default, Ok, with
        // YesNo buttons leaves the preselection to Qt.
        if (c.answer == m.defaultAnswer)
            box.setDefaultButton(b);
    }
    // Runs a nested event loop until the box closes, so timers and other events of the program may
    // be handled before message() returns.
    box.exec();
    for (const auto& [button, answer] : made) {
        if (box.clickedButton() == button)
            return answer;
    }
    // Closed by Esc or the window system.
    return m.buttons == Buttons::YesNo ? Answer::No
         : m.buttons == Buttons::Ok    ? Answer::Ok
                                        : Answer::Cancel;
}

void error(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, {text, title, Icon::Error, Buttons::Ok, Answer::Ok});
}

void information(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, {text, title, Icon::Information, Buttons::Ok, Answer::Ok});
}

void plain(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, {text, title, Icon::None, Buttons::Ok, Answer::Ok});
}

// Only Answer::Yes counts as consent; closing the box gives No, whichever button was preselected.
bool askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon, bool defaultNo)
{
    return message(parent, {text, title, icon, Buttons::YesNo, defaultNo ? Answer::No : Answer::Yes}) == Answer::Yes;
}

// The subject is used only for the three causes where another desk is in the way. With the subject
// 进货单“J001” the text reads 另一个工作台正在使用进货单“J001”，请稍后再试。 A lost connection and other failures ignore
// it and append the engine's message instead.
QString databaseErrorText(const db::DbError& e, const QString& subject)
{
    using Cause = db::DbError::Cause;
    const QString what = !subject.isEmpty() ? subject
                       : e.fromServer()     ? QStringLiteral("同一数据")
                                            : QStringLiteral("数据文件");
    switch (e.cause()) {
    case Cause::Busy:
    case Cause::Deadlock:
    case Cause::Serialization:
        return QStringLiteral("另一个工作台正在使用%1，请稍后再试。").arg(what);
    case Cause::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接已断开，本次操作没有完成。下一次操作时将重新连接服务器。\n%1")
            .arg(e.engineMessage());
    case Cause::Failed:
        break;
    }
    return QStringLiteral("数据库操作失败，本次操作没有完成。\n%1").arg(e.engineMessage());
}

void databaseError(QWidget* parent, const db::DbError& e, const QString& subject)
{
    error(parent, databaseErrorText(e, subject), QStringLiteral("错误"));
}

QString notSavedText(const db::DbError& e, const QString& what, const QString& subject)
{
    // Both values go into one arg() call, which replaces the markers in a single pass; a %1 or %2
    // inside the engine's message or the name is left as it is.
    return QStringLiteral("%1没有保存，其中的内容都没有留下。\n%2").arg(what, databaseErrorText(e, subject));
}

QString exceptionText(const std::exception_ptr& e)
{
    const QString failed = QStringLiteral("程序出错，本次操作没有完成。");
    // Rethrowing a null exception_ptr is undefined, so an empty one gets the general sentence
    // here.
    if (!e)
        return failed;
    try {
        // Rethrown to find its type. The first matching handler wins, so std::bad_alloc has to
        // stand before std::exception, from which it derives. A throw of any other type falls
        // through to the general sentence at the end.
        std::rethrow_exception(e);
    } catch (const db::DbError& dbError) {
        return databaseErrorText(dbError);
    } catch (const Refused& refused) {
        return refused.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("内存不足，本次操作没有完成。");
    } catch (const std::exception& other) {
        const QString what = QString::fromUtf8(other.what());
        return what.isEmpty() ? failed : failed + QLatin1Char('\n') + what;
    } catch (...) {
    }
    return failed;
}

void exceptionError(QWidget* parent, const std::exception_ptr& e)
{
    error(parent, exceptionText(e), QStringLiteral("错误"));
}

// Replaces the responder set before; there is no stack, so a caller that wants the earlier one
// back has to set it again.
void setResponder(Responder r) { responder() = std::move(r); }

}  // namespace his::ui
