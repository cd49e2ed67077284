/*
 * Builds and runs the common parts of entry dialogs: labelled boxes made from plans, the frame,
 * the buttons, keyboard movement and the end of a save. BoxForm keeps plans, labels and boxes in
 * parallel lists, so one index names the same entry in all three, and lookups by column first turn
 * the name into that index. The free functions hold no state and work on the dialog or widget list
 * they are given. Widgets are created with the dialog as parent, which owns them.
 */
#include "boxform.h"

#include "borderlessdialog.h"
#include "messagebox.h"
#include "notesbox.h"
#include "pictures.h"
#include "twips.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace his::reference {

namespace {
// Plans give their rectangles in twips, while setGeometry needs pixels.
QRect twips(const QRect& r) { return ui::twipsRect(r.x(), r.y(), r.width(), r.height()); }
}  // namespace

// Object names count from 1 while indexes count from 0, so plan 0 gets Label1 and Text1.
BoxForm::BoxForm(QWidget* dialog, const QList<BoxPlan>& plans, QObject* keys) : m_plans(plans)
{
    for (int i = 0; i < plans.size(); ++i) {
        const BoxPlan& plan = plans.at(i);
        auto* label = new QLabel(plan.label, dialog);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(plan.labelAlign);
        label->setGeometry(twips(plan.labelAt));
        QWidget* box = nullptr;
        if (plan.notes) {
            box = new NotesBox(dialog, plan.limit);
        } else {
            auto* line = new QLineEdit(dialog);
            // A limit of 0 must not reach setMaxLength, where it would keep the box from taking
            // any character.
            if (plan.limit > 0)
                line->setMaxLength(plan.limit);
            box = line;
        }
        box->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        box->setGeometry(twips(plan.boxAt));
        // An Owner box is disabled and cannot be typed in, so it gets no key filter either.
        if (plan.kind == BoxPlan::Kind::Owner)
            box->setEnabled(false);
        else if (keys)
            box->installEventFilter(keys);
        m_labels << label;
        m_boxes << box;
    }
}

// An unknown column is a programming mistake, not an input error: qFatal ends the program, so
// callers never receive an invalid index.
int BoxForm::indexOf(const QString& column) const
{
    for (int i = 0; i < m_plans.size(); ++i) {
        if (m_plans.at(i).column == column)
            return i;
    }
    qFatal("no box for the column %s", qPrintable(column));
}

QWidget* BoxForm::box(const QString& column) const { return m_boxes.at(indexOf(column)); }

QLineEdit* BoxForm::line(const QString& column) const { return qobject_cast<QLineEdit*>(box(column)); }

// The constructor makes just two kinds of box, so whatever is not a NotesBox is a QLineEdit and
// the static cast holds.
QString BoxForm::text(int i) const
{
    if (auto* notes = qobject_cast<NotesBox*>(m_boxes.at(i)))
        return notes->text();
    return static_cast<QLineEdit*>(m_boxes.at(i))->text();
}

// Both kinds of box cut a text longer than their limit, so reading it back can give less than was
// set.
void BoxForm::setText(int i, const QString& text)
{
    if (auto* notes = qobject_cast<NotesBox*>(m_boxes.at(i)))
        notes->setText(text);
    else
        static_cast<QLineEdit*>(m_boxes.at(i))->setText(text);
}

// Owner boxes keep their text, since the clerk could not type it again.
void BoxForm::clear()
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_plans.at(i).kind != BoxPlan::Kind::Owner)
            setText(i, QString());
    }
}

// The plan's kind is left at its default. The label is read as UTF-8 because it may be Chinese,
// the column name as Latin-1.
BoxPlan placedBox(const char* column, const char* label, int limit, const QRect& labelAt, const QRect& boxAt,
                  bool notes)
{
    BoxPlan b;
    b.label = QString::fromUtf8(label);
    b.column = QString::fromLatin1(column);
    b.limit = limit;
    b.notes = notes;
    b.labelAt = labelAt;
    b.boxAt = boxAt;
    return b;
}

void frameEntryDialog(ui::BorderlessDialog& dialog, const QString& name, const QString& title, int width, int height)
{
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    // The size has to be fixed before the next line, which asks for a background picture of the
    // dialog's current size.
    dialog.setFixedSize(ui::twipsSize(width, height));
    dialog.setBackground(ui::pictures::dialogBackground(dialog.size()));
    dialog.setCloseIcon(true);
    QObject::connect(&dialog, &ui::BorderlessDialog::closeIconClicked, &dialog, &QDialog::reject);
}

QLabel* requiredNote(QWidget* dialog, const QString& name, const QRect& at)
{
    auto* note = new QLabel(QStringLiteral("'*'为必填空"), dialog);
    note->setObjectName(name);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(pal);
    note->setGeometry(twips(at));
    return note;
}

// The buttons are only made and placed; connecting their clicks is left to the caller.
EntryButtons entryButtons(QWidget* dialog, bool adding, const QRect& save, const QRect& cancel)
{
    EntryButtons b;
    b.save = ui::makeButton(adding ? QStringLiteral("增加(A)") : QStringLiteral("修改(E)"), dialog,
                            QStringLiteral("Command1"));
    b.save->setGeometry(twips(save));
    b.cancel = ui::makeButton(QStringLiteral("取消(ESC)"), dialog, QStringLiteral("Command2"));
    b.cancel->setGeometry(twips(cancel));
    return b;
}

void chainTabs(const QList<QWidget*>& order)
{
    // Each widget is linked to its successor: A, B, C gives A to B, then B to C. A list of fewer
    // than two links nothing.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

bool enterWalks(const QList<QWidget*>& order, QObject* watched, const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    const qsizetype at = order.indexOf(qobject_cast<QWidget*>(watched));
    // indexOf gives -1 for a widget outside the list. With three boxes, Enter moves on from
    // indexes 0 and 1; at index 2 the result is false and the key stays the caller's to handle.
    if (at < 0 || at + 1 >= order.size())
        return false;
    // With the Tab reason a line edit selects its whole text, just as when Tab itself brings the
    // focus.
    order.at(at + 1)->setFocus(Qt::TabFocusReason);
    return true;
}

// `beforeClose` may be empty and is tested before each call. `clearForNext` is called untested, so
// it must be set whenever `adding` is true.
void endSave(QDialog& dialog, Saved saved, bool adding, const std::function<void()>& clearForNext,
             const std::function<void()>& beforeClose)
{
    switch (saved) {
    case Saved::Kept:
        return;
    case Saved::Vanished:
        ui::error(&dialog, QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
        // Runs after the message is dismissed but before the dialog closes, also on this path,
        // although the dialog ends as rejected.
        if (beforeClose)
            beforeClose();
        dialog.reject();
        return;
    case Saved::Written:
        if (adding) {
            clearForNext();
            return;
        }
        if (beforeClose)
            beforeClose();
        dialog.accept();
        return;
    }
}

}  // namespace his::reference
