/*
 * Runs one window for both adding and changing a supplier, with m_mode deciding the caption, the
 * loading and the kind of write. The list from supplierBoxes() lays out the boxes, and load() and
 * save() loop over the same plans to move text between the boxes and the columns of K_GHSB. load()
 * must return true before exec(): in change mode it sets m_row and m_loadedName, which save()
 * needs to find the row and to tell whether the name was altered.
 */
#include "ghsdialog.h"

#include "callmodule.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "module1.h"
#include "boxform.h"
#include "pictures.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::supplierbook {

namespace {
using reference::BoxPlan;
// In twips, like the other measures here; an ordinary box is 360 high.
constexpr int kNotesHeight = 900;

// A box at (left, top) of `width` twips, stored exactly as typed; its label
// stands to its left.
BoxPlan box(const char* column, const char* label, int limit, int left, int top, int width, bool notes = false)
{
    // The right-hand boxes need the narrower label. For left = 4700 the label starts at 4700 - 900
    // - 80 = 3720, clear of the box before it, which ends at 1600 + 1900 = 3500; a width of 1400
    // would start it at 3220, on top of that box.
    const int labelWidth = left > 3000 ? 900 : 1400;
    BoxPlan b = reference::placedBox(
        column, label, limit, QRect(left - labelWidth - 80, notes ? top + 30 : top, labelWidth, 330),
        notes ? QRect(left, top, width, kNotesHeight) : QRect(left, top - 15, width, 360), notes);
    b.labelAlign = Qt::AlignRight | (notes ? Qt::AlignTop : Qt::AlignVCenter);
    return b;
}

// Rows: code, name, person in charge, address, telephone and fax, mobile and
// postal code, notes.
const QList<BoxPlan>& supplierBoxes()
{
    // The order matters: it numbers the boxes and sets the path of Enter and Tab, and the first
    // entry gets the focus when the window opens. The list is built once and outlives every
    // window.
    static const QList<BoxPlan> boxes = {
        box("PYM", "拼音码：*", 50, 1600, 520, 2300),
        box("MC", "供货商名称：*", 100, 1600, 940, 5000),
        box("FZRXM", "负责人姓名：", 100, 1600, 1360, 2300),
        box("DZ", "地址：", 100, 1600, 1780, 5000),
        box("DH", "电话：", 50, 1600, 2200, 1900),
        box("CZ", "传真：", 50, 4700, 2200, 1900),
        box("SJ", "手机：", 50, 1600, 2620, 1900),
        box("YZBM", "邮编：", 50, 4700, 2620, 1900),
        box("SM", "说明：", 100, 1600, 3040, 5000, true),
    };
    return boxes;
}
}  // namespace

GhsDialog::GhsDialog(Mode mode, QWidget* owner)
    : BorderlessDialog(owner), m_mode(mode), m_boxes(this, supplierBoxes(), this)
{
    const bool adding = mode == Mode::Add;
    reference::frameEntryDialog(*this, adding ? QStringLiteral("ghszj") : QStringLiteral("ghsxg"),
                                adding ? QStringLiteral("增加供货商") : QStringLiteral("供货商修改"), 6900, 4965);
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar

    reference::requiredNote(this, QStringLiteral("Label10"), QRect(4100, 520, 1800, 330));
    const auto buttons = reference::entryButtons(this, adding, QRect(4000, 4180, 1150, 380),
                                                 QRect(5450, 4180, 1150, 380));
    m_save = buttons.save;
    m_cancel = buttons.cancel;
    // Without the filter on both buttons, eventFilter would not see their Enter key.
    m_save->installEventFilter(this);
    m_cancel->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &GhsDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Enter and Tab walk Text1 to Text9 and on to the save button.
    m_enterOrder = m_boxes.boxes();
    // The Enter path ends at the save button; the cancel button is added only to the copy used for
    // the Tab order.
    m_enterOrder << m_save;
    reference::chainTabs(QList<QWidget*>(m_enterOrder) << m_cancel);
    m_boxes.box(0)->setFocus();

    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool GhsDialog::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        db::Database& db = state().database();
        if (m_mode == Mode::Change) {
            // In add mode m_row keeps its initial 0.
            m_row = currentGHS();
            db::Query q = db.query(QStringLiteral("SELECT * FROM K_GHSB WHERE NBBH = ?"), {m_row});
            // Leaving here keeps admitted false, so the window stays shut and the rights test is
            // not reached.
            if (!q.next()) {
                ui::error(parentWidget(), QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
                return;
            }
            for (int i = 0; i < m_boxes.size(); ++i)
                m_boxes.setText(i, q.text(m_boxes.plan(i).column));
            // Read back from the box rather than from the row, so that save() compares box text
            // with box text even if the box changed what it was given.
            m_loadedName = m_boxes.text(kName);
        }
        // Adding and changing are tested against the same right.
        admitted = requireRight(parentWidget(), state(), kSystem, Right::EditSupplier);
    });
    return admitted;
}

// Stops at the first failing test, in the order code, name, repeat, with a message and the focus
// on the box to correct. The database is asked only when both boxes are filled and testRepeat is
// set.
bool GhsDialog::examineNames(bool testRepeat)
{
    // Only a box without any character is empty; blanks count as typed.
    if (m_boxes.text(kCode).isEmpty()) {
        ui::error(this, QStringLiteral("请输入'拼音码'"));
        m_boxes.box(kCode)->setFocus();
        return false;
    }
    const QString name = m_boxes.text(kName);
    if (name.isEmpty()) {
        ui::error(this, QStringLiteral("请输入'供货商名称'"));
        m_boxes.box(kName)->setFocus();
        return false;
    }
    if (testRepeat && examIsRepeat(state().database(), QStringLiteral("K_GHSB"), kName, name, m_row)) {
        refuseTakenName(name);
        return false;
    }
    return true;
}

void GhsDialog::refuseTakenName(const QString& name)
{
    ui::error(this, QStringLiteral("名称为'%1'的供货商已存在").arg(name));
    m_boxes.box(kName)->setFocus();
}

void GhsDialog::save()
{
    // Kept stands for every way out without a write: an empty box, a taken name, or a failure
    // inside the guarded block.
    reference::Saved saved = reference::Saved::Kept;
    guarded(this, [&] {
        const bool adding = m_mode == Mode::Add;
        // An added name is tested every time, a changed one only when it differs from the loaded
        // name, so correcting just the telephone skips this early test.
        if (!examineNames(adding || m_boxes.text(kName) != m_loadedName))
            return;
        db::Database& db = state().database();
        db::Fields fields;
        for (int i = 0; i < m_boxes.size(); ++i)
            fields.append({m_boxes.plan(i).column, m_boxes.text(i)});
        // Another desk may have saved the name since examineNames.
        const QString name = m_boxes.text(kName);
        bool vanished = false;
        // The result tells only whether the name was free, so a row that updateRow did not find is
        // reported separately through vanished. Unlike the early test, this one also runs for an
        // unchanged name.
        const bool unrepeated = writeUnlessRepeat(db, QStringLiteral("K_GHSB"), kName, name, adding ? 0 : m_row, [&] {
            if (adding)
                db.insert(QStringLiteral("K_GHSB"), fields);
            else
                vanished = !db::updateRow(db, QStringLiteral("K_GHSB"), fields, m_row);
        });
        if (!unrepeated) {
            refuseTakenName(name);
            return;
        }
        // Vanished: another desk deleted the supplier meanwhile.
        saved = vanished ? reference::Saved::Vanished : reference::Saved::Written;
    });
    // Outside the guarded block, so that a refused save reaches endSave too, as Kept. The callback
    // empties the form and returns to the code box, ready for another supplier.
    reference::endSave(*this, saved, m_mode == Mode::Add, [this] {
        m_boxes.clear();
        m_boxes.box(0)->setFocus();
    });
}

bool GhsDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // The save button is itself in m_enterOrder, so the press below is reached only when
        // enterWalks leaves the key alone.
        if (ke->modifiers() == Qt::NoModifier && reference::enterWalks(m_enterOrder, watched, *ke))
            return true;
        // On a button Enter presses that button.
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (enter && ke->modifiers() == Qt::NoModifier && (watched == m_save || watched == m_cancel)) {
            static_cast<QPushButton*>(watched)->click();
            // True ends the handling here, so the dialog does not act on the same Enter again.
            return true;
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

}  // namespace his::supplierbook
