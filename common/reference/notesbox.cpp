#include "notesbox.h"

#include <QInputMethodEvent>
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

namespace {
// The first `n` characters of `text`, never half of a surrogate pair.
QString fitted(const QString& text, int n)
{
    if (n <= 0)
        return {};
    if (text.size() <= n)
        return text;
    QString cut = text.left(n);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
}  // namespace

void NotesBox::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    const bool isLineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if ((isLineBreak && room() < 1) || (printable && typed.size() > room())) {
        // A key may bring several characters: as many as there is room for.
        if (printable)
            insertPlainText(fitted(typed, room()));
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
    const QString text = fitted(source->text(), room());
    if (!text.isEmpty())
        insertPlainText(text);
}

void NotesBox::inputMethodEvent(QInputMethodEvent* e)
{
    // The commit replaces the selection and the characters it names around
    // the cursor; the text being composed is not part of the box's text.
    const QString commit = e->commitString();
    if (m_maxLength <= 0 || commit.size() <= room() + e->replacementLength()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent cut(e->preeditString(), e->attributes());
    cut.setCommitString(fitted(commit, room() + e->replacementLength()), e->replacementStart(),
                        e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    e->accept();
}

}  // namespace his::reference
