#pragma once

#include "referencepattern.h"

#include <QList>
#include <QString>

#include <functional>

class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace his::ui {
class BorderlessDialog;
}

namespace his::reference {

class NotesBox;

// The boxes of an entry dialog, made from its plans: a label (Label1, ...)
// and a box (Text1, ...) for each plan, in the plans' order, placed where
// the plan says, each typed box watched by `keys`. A box is found by its
// plan's column.
class BoxForm {
public:
    BoxForm(QWidget* dialog, const QList<BoxPlan>& plans, QObject* keys);

    int size() const { return int(m_boxes.size()); }
    const BoxPlan& plan(int i) const { return m_plans.at(i); }
    QWidget* box(int i) const { return m_boxes.at(i); }
    QLabel* label(int i) const { return m_labels.at(i); }
    // By column; the notes box has no line (null).
    QWidget* box(const QString& column) const;
    QLineEdit* line(const QString& column) const;
    QString text(int i) const;
    QString text(const QString& column) const { return text(indexOf(column)); }
    void setText(int i, const QString& text);
    void setText(const QString& column, const QString& text) { setText(indexOf(column), text); }
    void clear();
    int indexOf(const QString& column) const;
    // The boxes in the plans' order.
    const QList<QWidget*>& boxes() const { return m_boxes; }

private:
    QList<BoxPlan> m_plans;
    QList<QLabel*> m_labels;
    QList<QWidget*> m_boxes;
};

// The plan of a box stored as typed, of a dialog that places its boxes
// itself: at most `limit` characters (0: no limit), the notes box where
// `notes`.
BoxPlan placedBox(const char* column, const char* label, int limit, const QRect& labelAt, const QRect& boxAt,
                  bool notes = false);

// An entry dialog's frame: its object name and title, a fixed size (twips)
// on the dialog background, the close picture, which cancels.
void frameEntryDialog(ui::BorderlessDialog& dialog, const QString& name, const QString& title, int width, int height);

// "'*'为必填空" in red, named `name`, at `at` (twips): the mark of the
// required boxes' labels explained.
QLabel* requiredNote(QWidget* dialog, const QString& name, const QRect& at);

// The save button Command1, "增加(A)" when adding, else "修改(E)", and the
// cancel button Command2 "取消(ESC)", at `save` and `cancel` (twips).
struct EntryButtons {
    QPushButton* save;
    QPushButton* cancel;
};
EntryButtons entryButtons(QWidget* dialog, bool adding, const QRect& save, const QRect& cancel);

// Tab walks `order`, from the first to the last.
void chainTabs(const QList<QWidget*>& order);

// Enter on a widget of `order` but the last moves the focus to the next one;
// true when it did. Which modifiers count is the caller's to decide.
bool enterWalks(const QList<QWidget*>& order, QObject* watched, const QKeyEvent& key);

// How an entry dialog's save ended: nothing written (refused, or failed:
// the boxes keep what was typed), the row written, or the row gone (another
// desk deleted it since the change window loaded it).
enum class Saved { Kept, Written, Vanished };

// The end of an entry dialog's save, the same for every entry dialog. Gone:
// "严重错误！不能找到此记录", then `beforeClose`, and the dialog closes as
// cancelled. Written: when adding, `clearForNext` readies the boxes for the
// next row and the dialog stays; when changing, `beforeClose`, and the
// dialog closes as accepted. Kept: nothing.
void endSave(QDialog& dialog, Saved saved, bool adding, const std::function<void()>& clearForNext,
             const std::function<void()>& beforeClose = {});

}  // namespace his::reference
