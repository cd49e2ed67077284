#pragma once

#include "messagebox.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace his::test {

// Records every message box and answers it: from the queue when there is an
// answer waiting, else with the box's default answer.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answerNext(ui::Answer a) { m_answers.push_back(a); }
    const QList<ui::Message>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<ui::Message> m_shown;
    std::deque<ui::Answer> m_answers;
};

}  // namespace his::test
