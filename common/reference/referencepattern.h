#pragma once

#include "rights.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// What the departments, doctors and fee-items windows differ in. One list
// window and one dialog read these values; each library brings only its own.
namespace his::reference {

// One box of the add and change dialogs.
struct BoxPlan {
    enum class Kind {
        Code,   // the quick code: trimmed, required
        Name,   // the name: trimmed, required, unique in the table
        Free,   // stored exactly as typed
        Owner,  // the owner row's name, shown and never typed or stored
    };
    QString label;   // "拼音码："
    QString column;  // "PYM"; empty for Kind::Owner
    Kind kind = Kind::Free;
    // Where a dialog of its own layout puts the label and the box (twips);
    // empty: the reference dialog's column of boxes.
    QRect labelAt{}, boxAt{};
    Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    int limit = 0;       // the most characters typed; 0: no limit
    bool notes = false;  // a notes box of several lines instead of one line
};

// A rule that keeps a row from being deleted while another table names it.
struct InUseTest {
    QString sql;      // one bound value: the row's NBBH; a row found means in use
    QString message;  // shown with the error icon, title "提示"
};

// The rows that own the listed rows (a doctor's department): a second sheet
// on the list window from which the user chooses whose rows are listed.
struct OwnerPlan {
    QString table;         // "M_KSXXB"
    QString nameColumn;    // "KSMC"
    QString linkColumn;    // the listed table's reference to the owner: "M_KSXXB_NBBH"
    QString templateName;  // the owner sheet's template
    QStringList columns;   // the owner sheet's columns 1..n
    QString sheetLabel;    // above the owner sheet: "所在科室："
    QString listLabel;     // above the listed rows' sheet: "医生名称："
    QString allRows;       // the last row, key 0, that lists the rows of every owner
    QString gone;          // an add refused: the owner row was deleted at another desk
};

struct ReferencePattern {
    // The table and its fields.
    QString table;        // "M_KSXXB"
    QString nameColumn;   // "KSMC"
    QStringList columns;  // the list sheet's columns 1..n; with an owner, the
                          // last one is the owner's name
    // Windows: object names and captions.
    QString listName, listCaption;
    QString addName, addCaption;
    QString changeName, changeCaption;
    QString templateName;  // the list sheet's template in F1BOOK
    QList<BoxPlan> boxes;  // Text1, Text2, ...
    // Rights: add and change / delete, under the library's system number.
    Right rightEdit{};
    Right rightDelete{};
    QList<InUseTest> inUse;   // all run, in order, before a delete
    QString confirmDelete;    // empty: the row goes without a question
    // Messages of the input test.
    QString emptyName;        // "科室名称不能为空！"
    QString nameTaken;        // %1 is the name
    // The change dialog refills the list itself before it closes.
    bool refillAfterChange = false;
    // Tab walks the boxes, then "取消(ESC)" before the save button.
    bool cancelBeforeSave = false;
    // The change dialog opens in its last box and Tab walks the boxes backwards.
    bool changeStartsAtLastBox = false;
    QColor labelColor;        // invalid: the ordinary colour
    std::optional<OwnerPlan> owner;
    // Fixed sizes in twips.
    int listWidth = 0, listHeight = 0;
    int dialogWidth = 0, dialogHeight = 0;
};

}  // namespace his::reference
