#pragma once

#include <QString>

// What a clerk types into a name or code box before it is stored: blanks of
// any kind (the ideographic space U+3000, the no-break space, ...) are
// trimmed at both ends, and text holding a control or format character (TAB,
// line breaks, ESC, DEL, a zero-width space U+200B, ...) is refused, so that
// two names that look alike in a list are alike.
namespace his::typedtext {

// `text` without the blanks at its ends.
QString trimmed(const QString& text);

// Whether `text` holds a character of the categories Cc, Cf, Zl or Zp.
bool hasHiddenCharacters(const QString& text);

// The refusal shown for such text in the box captioned `caption` ("用户名").
QString hiddenCharactersRefusal(const QString& caption);

}  // namespace his::typedtext
