/*
 * Trims typed text and detects characters a clerk could not see. Trimming works on single UTF-16
 * units, while the search for hidden characters joins surrogate pairs first, so that format
 * characters beyond U+FFFF are found too.
 */
#include "typedtext.h"

namespace his::typedtext {

namespace {

bool blank(char32_t c)
{
    return QChar::isSpace(c);
}

// The text's characters, surrogate pairs read as one.
template <class F>
bool anyCharacter(const QString& text, F&& test)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // The pair DB40 DC01 is tested once, as U+E0001. A surrogate without its partner is tested
        // as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (test(c))
            return true;
    }
    return false;
}

}  // namespace

QString trimmed(const QString& text)
{
    // For text of blanks only, `begin` reaches `end` and the result is empty. Blanks between words
    // stay.
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text.at(begin).unicode()))
        ++begin;
    while (end > begin && blank(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

bool hasHiddenCharacters(const QString& text)
{
    // A TAB at either end counts here too, unless the text went through trimmed() first.
    return anyCharacter(text, [](char32_t c) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    });
}

QString hiddenCharactersRefusal(const QString& caption)
{
    return QStringLiteral("'%1'中不能有制表符、换行符或看不见的字符！").arg(caption);
}

}  // namespace his::typedtext
