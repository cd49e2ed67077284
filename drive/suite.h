#pragma once

// The base of every test class. Its cleanup() ends the test's waits for
// modal windows and fails the test for each window it expected that never
// came, so that nothing a test armed can act in the next one. A test class
// with a cleanup() of its own calls finishModals() from it.

#include <QObject>

namespace his::test {

// Ends every wait for a modal window that the current test armed: one still
// waiting gets the rest of its time (none when the test has failed already)
// and fails the test when its window does not come.
void finishModals();

class Suite : public QObject {
    Q_OBJECT
public:
    explicit Suite(QObject* parent = nullptr);
    ~Suite() override;

private Q_SLOTS:
    void cleanup() { finishModals(); }
};

}  // namespace his::test
