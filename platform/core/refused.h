#pragma once

#include <QString>

#include <stdexcept>

namespace his {

// Work refused for a reason the clerk is told in so many words (the signed-in
// user deleted at another desk): thrown by the rules below the windows, shown
// by the windows' guards as it stands, not as a program fault. Whatever the
// refused work had begun is rolled back by its transaction's scope.
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace his
