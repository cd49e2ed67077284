#include "notesbox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace his::reference {

NotesBox::NotesBox(QWidget* parent, int maxLength) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
}

void NotesBox::setText(const QString& text)
{
    setPlainText(m_maxLength > 0 ? text.left(m_maxLength) : text);
}

int NotesBox::room() const
{
    if (m_maxLength <= 0)
        return INT_MAX;
    return m_maxLength - int(toPlainText().size()) + int(textCursor().selectedText().size());
}

void NotesBox::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    const bool isLineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if ((isLineBreak || (!typed.isEmpty() && typed.at(0).isPrint())) && room() < 1) {
        e->accept();
        return;
    }
    if (isLineBreak && (e->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Enter types the line break where a window lets plain Enter
        // move on to the next control.
        insertPlainText(QStringLiteral("\n"));
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void NotesBox::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    const int n = room();
    if (n <= 0)
        return;
    insertPlainText(source->text().left(n));
}

}  // namespace his::reference
