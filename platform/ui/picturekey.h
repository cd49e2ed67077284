#pragma once

#include <QByteArray>
#include <QString>

// The keys of kept pictures: the bytes of everything a picture's pixels
// follow from, one after another.
namespace his::ui::picturekey {

template <class T>
void add(QByteArray& key, const T& v)
{
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A text with its length before it, so that two texts side by side cannot
// read as two others.
inline void addText(QByteArray& key, const QString& text)
{
    add(key, text.size());
    key.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

} // namespace his::ui::picturekey
