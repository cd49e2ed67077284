/*
 * Installs itself as the message box responder for its lifetime, logging each message before
 * answering it.
 */
#include "messagerecorder.h"

namespace his::test {

MessageRecorder::MessageRecorder()
{
    ui::setResponder([this](const ui::Message& m) {
        m_shown << m;
        if (!m_answers.empty()) {
            const ui::Answer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return m.defaultAnswer;
    });
}

// The responder captures this, so it must be replaced before the members are destroyed.
MessageRecorder::~MessageRecorder() { ui::setResponder({}); }

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const ui::Message& m : m_shown)
        out << m.text;
    return out;
}

}  // namespace his::test
