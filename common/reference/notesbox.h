#pragma once

#include <QPlainTextEdit>

namespace his::reference {

// A text box of several lines for notes: Tab leaves it, Ctrl+Enter breaks a
// line, and it takes at most `maxLength` characters (0: no limit) however the
// text arrives: typed keys, a paste or a drop, or a commit of an input method.
class NotesBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NotesBox(QWidget* parent = nullptr, int maxLength = 0);
    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    void setMaxLength(int n) { m_maxLength = n; }
    int maxLength() const { return m_maxLength; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    int room() const;
    int m_maxLength;
};

}  // namespace his::reference
