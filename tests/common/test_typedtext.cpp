/*
 * Checks the rules for names and codes that a user types: a text with a control or invisible
 * character anywhere is refused, and any other loses the blanks at its ends, Unicode blanks
 * included. One table drives both steps in the order a caller needs them, first the check on the
 * text as typed and then the trimming of what passed.
 */
#include "suite.h"
#include "typedtext.h"

#include <QtTest>

using namespace his;

class TestTypedText : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    // Each typed text: refused for a hidden character, or else stored trimmed.
    void typedNamesAndCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored");
        // The stored text is compared only for accepted rows, so the refused rows leave it out.
        auto row = [](const char* name, const QString& typed, bool refused, const QString& stored = {}) {
            QTest::newRow(name) << typed << refused << stored;
        };
        row("plain", QStringLiteral("张三"), false, QStringLiteral("张三"));
        row("ascii blanks", QStringLiteral("  张三  "), false, QStringLiteral("张三"));
        row("ideographic space after", QStringLiteral("张三\u3000"), false, QStringLiteral("张三"));
        row("no-break space before", QStringLiteral("\u00a0张三"), false, QStringLiteral("张三"));
        row("thin and em spaces", QStringLiteral("\u2009\u2003zs\u2002"), false, QStringLiteral("zs"));
        row("blank inside kept", QStringLiteral("Zhang San"), false, QStringLiteral("Zhang San"));
        row("ideographic space inside kept", QStringLiteral("张\u3000三"), false, QStringLiteral("张\u3000三"));
        // Blanks alone are not refused but trimmed to nothing, so whoever needs a name has to test
        // for empty after trimming.
        row("only blanks", QStringLiteral("\u3000 \u00a0"), false, QString());
        row("tab inside", QStringLiteral("张\t三"), true);
        // A tab at the end is refused, not trimmed away. This is why the check sees the text as
        // typed: QString::trimmed, for one, would drop the tab and hide it.
        row("tab at the end", QStringLiteral("张三\t"), true);
        row("line feed", QStringLiteral("张三\n"), true);
        row("carriage return", QStringLiteral("\r张三"), true);
        row("escape", QStringLiteral("张三\x1b"), true);
        row("delete", QStringLiteral("张三\x7f"), true);
        row("C1 control", QStringLiteral("张三\u0085"), true);
        row("zero-width space", QStringLiteral("张三\u200b"), true);
        row("zero-width joiner", QStringLiteral("张\u200d三"), true);
        row("byte order mark", QStringLiteral("\ufeff张三"), true);
        row("right-to-left mark", QStringLiteral("zs\u200f"), true);
        // QChar::isSpace counts this separator and the next as blanks, yet both are refused like a
        // line feed.
        row("line separator", QStringLiteral("张三\u2028"), true);
        row("paragraph separator", QStringLiteral("张三\u2029"), true);
        // This character takes two UTF-16 units in a QString, so a check of single units would see
        // only surrogates and miss it. The next row is the counterpart: a letter made of two units
        // must pass and stay whole.
        row("format beyond the first plane", QString::fromUcs4(U"zs\U000E0001"), true);
        row("letter beyond the first plane kept", QString::fromUcs4(U"\U00020000三 "), false,
            QString::fromUcs4(U"\U00020000三"));
    }
    void typedNamesAndCodes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        QCOMPARE(typedtext::hasHiddenCharacters(typed), refused);
        if (!refused)
            QCOMPARE(typedtext::trimmed(typed), stored);
    }

    void theRefusalNamesTheBox()
    {
        QCOMPARE(typedtext::hiddenCharactersRefusal(QStringLiteral("用户名")),
                 QStringLiteral("'用户名'中不能有制表符、换行符或看不见的字符！"));
    }
};

QTEST_MAIN(TestTypedText)
#include "test_typedtext.moc"
