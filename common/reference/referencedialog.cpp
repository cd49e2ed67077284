/*
 * Builds the add or change dialog from a pattern, fills its boxes, checks the input and writes the
 * row. load() comes before the dialog is shown: it tests the right and, for a change, remembers
 * the loaded name that examineText() compares with. save() runs examineText(), writes under a
 * second test for a repeated name and passes the outcome to endSave. The pattern's boxes and
 * m_boxes share one index, so what typedBoxes() and indexOf() return fits both.
 */
#include "referencedialog.h"

#include "callmodule.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "pictures.h"
#include "referencedata.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "typedtext.h"
#include "vb.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::reference {

namespace {
constexpr int kTop = 520;       // below the caption painted on the background
constexpr int kRowStep = 450;
constexpr int kLabelLeft = 250;
constexpr int kLabelWidth = 1750;
constexpr int kBoxLeft = kLabelLeft + kLabelWidth + 80;
constexpr int kButtonWidth = 1150;
constexpr int kButtonHeight = 380;

// The pattern's boxes in the dialog's column, one under the other.
QList<BoxPlan> placed(const ReferencePattern& pattern)
{
    QList<BoxPlan> boxes = pattern.boxes;
    for (int i = 0; i < boxes.size(); ++i) {
        // Row i starts at 520 + i * 450 twips, so the third label is at 1420. Its box starts 15
        // higher and is 30 taller, which puts both on the same centre line.
        const int top = kTop + i * kRowStep;
        boxes[i].labelAt = QRect(kLabelLeft, top, kLabelWidth, 330);
        boxes[i].boxAt = QRect(kBoxLeft, top - 15, pattern.dialogWidth - kBoxLeft - 300, 360);
    }
    return boxes;
}
}  // namespace

// The pattern is kept by reference and must outlive the dialog; the module state is copied.
ReferenceDialog::ReferenceDialog(const ReferencePattern& pattern, const ModuleState& state, Mode mode,
                                 qint64 row, QWidget* list)
    : BorderlessDialog(list), m_pattern(pattern), m_state(state), m_mode(mode), m_row(row),
      m_form(this, placed(pattern), this)
{
    const bool adding = mode == Mode::Add;
    frameEntryDialog(*this, adding ? pattern.addName : pattern.changeName,
                     adding ? pattern.addCaption : pattern.changeCaption, pattern.dialogWidth, pattern.dialogHeight);

    for (int i = 0; i < m_form.size(); ++i) {
        if (pattern.labelColor.isValid()) {
            QLabel* label = m_form.label(i);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, pattern.labelColor);
            label->setPalette(pal);
        }
        // The cast is unchecked, so a reference pattern must not set `notes` on a box: that asks
        // for a box of several lines.
        m_boxes << static_cast<QLineEdit*>(m_form.box(i));
    }

    // The buttons are placed from the bottom right corner: in a dialog 6000 twips wide, cancel
    // starts at 4550 and save at 3250, with a gap of 150 between them.
    const int buttonTop = pattern.dialogHeight - kButtonHeight - 260;
    const int cancelLeft = pattern.dialogWidth - kButtonWidth - 300;
    m_save = ui::makeButton(adding ? QStringLiteral("增加(A)") : QStringLiteral("修改(E)"), this,
                            QStringLiteral("CommandButton1"));
    m_save->setGeometry(ui::twipsRect(cancelLeft - kButtonWidth - 150, buttonTop, kButtonWidth, kButtonHeight));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    m_cancel->setGeometry(ui::twipsRect(cancelLeft, buttonTop, kButtonWidth, kButtonHeight));
    connect(m_save, &QPushButton::clicked, this, &ReferenceDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order: the typed boxes (backwards where the change dialog starts at
    // its last box), then the two buttons in the pattern's order.
    QList<QWidget*> chain;
    QList<int> typed = typedBoxes();
    if (!adding && pattern.changeStartsAtLastBox)
        std::reverse(typed.begin(), typed.end());
    for (int i : typed)
        chain << m_boxes.at(i);
    if (pattern.cancelBeforeSave)
        chain << m_cancel << m_save;
    else
        chain << m_save << m_cancel;
    chainTabs(chain);
    // The list may have been reversed above, so the first entry is the last box in a change dialog
    // that starts there.
    if (!typed.isEmpty())
        m_boxes.at(typed.first())->setFocus();

    // move() takes the top left corner, so half of the dialog's own size is taken off the list's
    // centre.
    if (list)
        move(list->geometry().center() - rect().center());
}

// Indexes of the boxes whose text is stored. Kinds Code, Name, Owner, Free give 0, 1, 3; the owner
// box has no column and must stay out of the fields that save() writes.
QList<int> ReferenceDialog::typedBoxes() const
{
    QList<int> out;
    for (int i = 0; i < m_pattern.boxes.size(); ++i) {
        if (m_pattern.boxes.at(i).kind != BoxPlan::Kind::Owner)
            out << i;
    }
    return out;
}

// Gives the first box of the kind, or -1. Only fillOwner() tests for -1; the other callers index
// with the result directly, so a pattern needs a Code and a Name box.
int ReferenceDialog::indexOf(BoxPlan::Kind kind) const
{
    for (int i = 0; i < m_pattern.boxes.size(); ++i) {
        if (m_pattern.boxes.at(i).kind == kind)
            return i;
    }
    return -1;
}

void ReferenceDialog::fillOwner(qint64 ownerNBBH)
{
    const int at = indexOf(BoxPlan::Kind::Owner);
    if (at >= 0 && m_pattern.owner)
        m_boxes.at(at)->setText(ownerName(m_state.database(), *m_pattern.owner, ownerNBBH));
}

// The answer turns true only at the end of the guarded block, so a refused right or an error on
// the way leaves it false.
bool ReferenceDialog::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), m_state, m_pattern.rightEdit))
            return;
        db::Database& db = m_state.database();
        if (m_mode == Mode::Add) {
            for (int i : typedBoxes())
                m_boxes.at(i)->clear();
            // In the add mode m_row is the owner's number, not a row of the pattern's table.
            fillOwner(m_row);
        } else {
            db::Query q = db.query(
                QStringLiteral("SELECT * FROM %1 WHERE NBBH = ?").arg(db::Database::quoteIdentifier(m_pattern.table)),
                {m_row});
            // A row that has gone meanwhile still opens the dialog, with its typed boxes empty.
            const bool found = q.next();
            for (int i = 0; i < m_pattern.boxes.size(); ++i) {
                const BoxPlan& plan = m_pattern.boxes.at(i);
                if (plan.kind != BoxPlan::Kind::Owner)
                    m_boxes.at(i)->setText(found ? q.text(plan.column) : QString());
            }
            if (found && m_pattern.owner)
                fillOwner(q.integer(m_pattern.owner->linkColumn));
            const int name = indexOf(BoxPlan::Kind::Name);
            // Taken from the box and not from the query, because examineText() compares it with
            // what the box gives back.
            m_loadedName = m_boxes.at(name)->text();
        }
        admitted = true;
    });
    return admitted;
}

// Tests run in a fixed order and stop at the first refusal, with the focus in the box at fault:
// hidden characters, empty code, empty name, repeated name. Free boxes are not examined and are
// stored as typed.
bool ReferenceDialog::examineText()
{
    QLineEdit* code = m_boxes.at(indexOf(BoxPlan::Kind::Code));
    QLineEdit* name = m_boxes.at(indexOf(BoxPlan::Kind::Name));
    for (const BoxPlan::Kind kind : {BoxPlan::Kind::Code, BoxPlan::Kind::Name}) {
        QLineEdit* box = m_boxes.at(indexOf(kind));
        // Tested before trimming, so a refused text stays in the box as it was typed.
        if (typedtext::hasHiddenCharacters(box->text())) {
            QString caption = m_pattern.boxes.at(indexOf(kind)).label;
            caption.remove(QChar(0xff1a));  // the label's "："
            ui::error(this, typedtext::hiddenCharactersRefusal(caption));
            box->setFocus();
            box->selectAll();
            return false;
        }
        // save() reads the boxes again, so the trimmed text has to go back into the box to be the
        // text stored.
        box->setText(typedtext::trimmed(box->text()));
    }
    if (code->text().isEmpty()) {
        ui::error(this, QStringLiteral("拼音码不能为空！"));
        code->setFocus();
        return false;
    }
    if (name->text().isEmpty()) {
        ui::error(this, m_pattern.emptyName);
        name->setFocus();
        return false;
    }
    // The comparison is exact: an untouched name skips the query, while a change from "Abc" to
    // "ABC" goes on to it.
    if (m_mode == Mode::Change && name->text() == m_loadedName)
        return true;
    // The row being changed is no other row: a change of letter case alone passes.
    if (examIsRepeat(m_state.database(), m_pattern.table, m_pattern.nameColumn, name->text(),
                     m_mode == Mode::Change ? m_row : 0)) {
        refuseTakenName();
        return false;
    }
    return true;
}

void ReferenceDialog::refuseTakenName()
{
    QLineEdit* name = m_boxes.at(indexOf(BoxPlan::Kind::Name));
    ui::error(this, m_pattern.nameTaken.arg(name->text()));
    name->setFocus();
    name->selectAll();
}

void ReferenceDialog::save()
{
    // These flags carry the outcome out of the guarded block. If all three stay false, nothing was
    // written, because the input was refused, the name was taken or an error came up.
    bool written = false;
    bool vanished = false;
    bool ownerGone = false;
    guarded(this, [&] {
        if (!examineText())
            return;
        db::Database& db = m_state.database();
        db::Fields fields;
        // The link to the owner is not among these fields: addRow() appends it for a new row, and
        // a change leaves the row with the owner it has.
        for (int i : typedBoxes())
            fields.append({m_pattern.boxes.at(i).column, m_boxes.at(i)->text()});
        // Another desk may have saved the name since examineText.
        const QString typedName = m_boxes.at(indexOf(BoxPlan::Kind::Name))->text();
        const bool adding = m_mode == Mode::Add;
        const bool unrepeated =
            writeUnlessRepeat(db, m_pattern.table, m_pattern.nameColumn, typedName, adding ? 0 : m_row, [&] {
                if (adding)
                    ownerGone = !addRow(db, m_pattern, fields, m_row);
                else
                    vanished = !db::updateRow(db, m_pattern.table, fields, m_row);
            });
        if (!unrepeated) {
            refuseTakenName();
            return;
        }
        written = !ownerGone && !vanished;
    });
    if (ownerGone) {
        // Nothing to add the row to any more: the list shows what is there.
        ui::error(this, m_pattern.owner->gone);
        reject();
        return;
    }
    // A row the data file refused keeps the boxes as typed.
    const Saved saved = vanished ? Saved::Vanished : written ? Saved::Written : Saved::Kept;
    endSave(
        *this, saved, m_mode == Mode::Add,
        [this] {
            // The owner box keeps its text, since the next row goes to the same owner row.
            const QList<int> typed = typedBoxes();
            for (int i : typed)
                m_boxes.at(i)->clear();
            m_boxes.at(typed.first())->setFocus();
            Q_EMIT listChanged();
        },
        [this] {
            // Without this signal the list is still refilled, by runDialog() once the dialog has
            // closed.
            if (m_pattern.refillAfterChange)
                Q_EMIT listChanged();
        });
}

// Up and Down walk the typed boxes as a ring in the pattern's order, even where Tab goes
// backwards. Keys in other widgets go on to the base class.
bool ReferenceDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QList<int> ring = typedBoxes();
            for (int k = 0; k < ring.size(); ++k) {
                if (watched != m_boxes.at(ring.at(k)))
                    continue;
                // Up is a step of size - 1 forward, which keeps the index from going negative:
                // with three boxes, Up from 0 gives (0 + 2) % 3 = 2, and Down from 2 gives 0.
                const int step = key == Qt::Key_Down ? 1 : int(ring.size()) - 1;
                QLineEdit* next = m_boxes.at(ring.at((k + step) % ring.size()));
                next->setFocus();
                if (m_mode == Mode::Change)
                    next->selectAll();
                // The key ends here, so the line edit does not handle it as well.
                return true;
            }
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

}  // namespace his::reference
