/*
 * Reworks how Qt's date edit takes focus and arrow keys, so that they act on whole date parts;
 * other keys and focus reasons reach the base class unchanged.
 */
#include "datebox.h"

#include <QKeyEvent>

namespace his::ui {

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {}

DateBox::DateBox(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {}

bool DateBox::focusNextPrevChild(bool next)
{
    // QDateTimeEdit walks its own parts on Tab; the window's focus chain
    // takes over here instead.
    return QWidget::focusNextPrevChild(next);
}

void DateBox::focusInEvent(QFocusEvent* e)
{
    if (e->reason() == Qt::BacktabFocusReason) {
        // The base class picks the part to select from the event's reason, so it gets a copy that
        // says Tab.
        QFocusEvent asTab(e->type(), Qt::TabFocusReason);
        QDateEdit::focusInEvent(&asTab);
        return;
    }
    QDateEdit::focusInEvent(e);
}

void DateBox::keyPressEvent(QKeyEvent* e)
{
    const bool left = e->key() == Qt::Key_Left;
    if ((left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier && sectionCount() > 0) {
        // Stops at either end: with three parts, Right on index 2 gives 3, bounded back to 2.
        const int at = qBound(0, currentSectionIndex() + (left ? -1 : 1), sectionCount() - 1);
        setCurrentSectionIndex(at);
        setSelectedSection(sectionAt(at));
        e->accept();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

}  // namespace his::ui
