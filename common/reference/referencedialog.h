#pragma once

#include "borderlessdialog.h"
#include "boxform.h"
#include "modulestate.h"
#include "referencepattern.h"

#include <QList>

class QLineEdit;
class QPushButton;

namespace his::reference {

// The add and change dialogs of a reference list (kszj and ksxg, yszj and
// ysxg, mzjfxmzj and mzjfxmxg): the boxes of the pattern, a save button and
// "取消(ESC)". The add dialog stays open for the next row; the change dialog
// closes after one save.
class ReferenceDialog : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Change };

    // `row`: in the add dialog the owner row the new rows belong to (0 without
    // owner), in the change dialog the row to change.
    ReferenceDialog(const ReferencePattern& pattern, const ModuleState& state, Mode mode, qint64 row,
                    QWidget* list);

    // The load: the rights test (a refusal is shown over the list and the
    // dialog must not show), then the boxes' contents.
    bool load();
    // True when the input may be saved; trims code and name into their boxes
    // and shows any refusal.
    bool examineText();
    void refuseTakenName();

    QLineEdit* box(int i) const { return m_boxes.at(i); }

Q_SIGNALS:
    // The list behind is to be refilled (after each add; after a change where
    // the pattern says so).
    void listChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void save();
    int indexOf(BoxPlan::Kind kind) const;
    QList<int> typedBoxes() const;
    void fillOwner(qint64 ownerNBBH);

    const ReferencePattern& m_pattern;
    ModuleState m_state;
    Mode m_mode;
    qint64 m_row;
    QString m_loadedName;
    QList<QLineEdit*> m_boxes;  // the form's boxes, each of one line
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    // Last, so that the members its boxes' key handling reads are there.
    BoxForm m_form;
};

}  // namespace his::reference
