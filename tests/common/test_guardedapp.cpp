// The desks' application object: an exception that a handler lets pass ends
// at the delivery of its event, with a message, and the program goes on.
#include "callmodule.h"
#include "suite.h"
#include "testsupport.h"

#include <QPushButton>
#include <QtTest>

#include <new>
#include <stdexcept>

using namespace his;

class TestGuardedApp : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void anUnguardedHandlersExceptionEndsAtItsEvent()
    {
        test::MessageRecorder messages;
        QPushButton button(QStringLiteral("保存(S)"));
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            if (++clicks == 1)
                throw std::bad_alloc();
            throw std::runtime_error("handler failed");
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks, 2);
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("内存不足，本次操作没有完成。"),
                                                QStringLiteral("程序出错，本次操作没有完成。\nhandler failed")}));
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("错误"));
        // The button still works.
        QObject::disconnect(&button, nullptr, nullptr, nullptr);
        bool clickedAgain = false;
        QObject::connect(&button, &QPushButton::clicked, [&] { clickedAgain = true; });
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(clickedAgain);
    }
};

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    TestGuardedApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_guardedapp.moc"
