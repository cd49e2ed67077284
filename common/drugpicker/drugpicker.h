#pragma once

#include "borderlessdialog.h"
#include "druglist.h"

#include <QRect>
#include <QSize>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;
class QTreeView;

namespace his::drugpicker {

// The widths of the list's name, approval number and maker columns.
using ColumnWidths = std::array<int, 3>;

// Where a drug dialog puts its pieces (twips) and how it searches.
struct DrugPickerSetup {
    QString name;   // the dialog's object name
    QString title;  // its caption
    QSize size;
    QRect list;
    CodeMatch match = CodeMatch::Contains;
    // True: every time the search box takes the focus the list is read
    // again; false: only when the box holds another text than the list was
    // filled for.
    bool searchOnEveryFocus = false;
    // The background of the boxes the clerk cannot edit.
    QString shade;
    // The search box and the chosen drug's name, approval number and maker,
    // one under the other: inside a group box (Frame1) at `frame`, or on the
    // dialog itself (then `frame` is not used).
    bool framed = false;
    QRect frame;
    int captionX = 0;      // the captions' left edge
    int captionWidth = 0;
    int boxX = 0;          // the boxes' left edge
    int boxWidth = 0;
    int firstY = 0;        // the search box's top
    int step = 0;          // from one box's top to the next
};

// The drug dialog: a drug is found by its pinyin code typed into the search
// box (Text1; Enter, or the box taking the focus, lists the drugs found in
// ListView1), and chosen by a click on the list or by the keyboard moving
// through it; the chosen drug's details (Text2 name, Text3 approval number,
// Text4 maker) follow, with what the dialog shows besides them
// (drugDetails). Each dialog adds its line boxes and buttons. The list of
// every drug (the box empty) shows its first screen first, with the widths
// every drug needed at the last such read in this program, and reads the
// rest once that screen has been painted and left alone a moment (or at
// once when a row beyond it is asked for); the columns then fit every drug
// read, and those widths are kept for the next opening.
class DrugPicker : public ui::BorderlessDialog {
    Q_OBJECT
public:
    DrugPicker(db::Database& db, const DrugPickerSetup& setup, QWidget* owner);

    // Lists the drugs whose pinyin code matches the search box's text.
    void search();
    // The same when the box holds another text than the list was filled for.
    void searchIfChanged();
    // Loads the chosen drug's details.
    void AddToFrame1();
    // Makes a dialog that has been shown and closed start its next showing
    // as a new one does: no code typed (nor its undo), no drug chosen or its
    // details shown, the list read anew as it shows, at its top, and the
    // dialog back in the middle of its owner.
    void startAfresh();
    // Lists the drugs now, before the dialog shows, as its showing would
    // list them for the search box's text (which it then does not list
    // again), with the value of `also` read in the same statement where the
    // list is read as its first screen (see firstDrugs): null where it is
    // read otherwise (a code typed, or every drug at once the first time in
    // the program). Failures are the caller's to guard.
    QVariant listFirst(const QString& also, const db::Params& alsoParams);

    // The list's model: the drugs it shows.
    const DrugListModel& drugs() const { return *m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

    // The chosen drug's further details from its row of K_YPZLB_CX (PYM,
    // YPMC, PZWH, SCDW, XSJG, "K_KCB.YPSL", "K_ZSXSLDWB.MC").
    virtual void drugDetails(const db::Query& row) = 0;
    // After each fill of the list with the number of drugs it shows.
    virtual void listed(int count) { Q_UNUSED(count); }
    // What startAfresh() clears of what the dialog shows besides the drug's
    // name, approval number and maker.
    virtual void clearDetails() {}

    // A box the clerk cannot edit, shaded.
    QLineEdit* shadedBox(QWidget* parent, const QString& name, const QRect& twips) const;
    // A caption right-aligned before its box.
    static QLabel* caption(QWidget* parent, const QString& text, const QRect& twips);

    db::Database& m_db;
    qint64 m_drug = 0;  // the chosen drug, 0 before one is chosen
    QTreeView* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_approval = nullptr;
    QLineEdit* m_maker = nullptr;

private:
    void placeDetails(const DrugPickerSetup& setup);
    void searchOnFocus();
    // Lists the drugs `code` finds; with `also`, its value read with the
    // first screen into `value` (see listFirst).
    void fill(const QString& code, const QString& also = {}, const db::Params& alsoParams = {},
              QVariant* value = nullptr);
    // search() unguarded.
    void list(const QString& also = {}, const db::Params& alsoParams = {}, QVariant* value = nullptr);
    void readRest();
    ColumnWidths widthsOf(const std::vector<DrugRow>& rows, const ColumnWidths* atLeast = nullptr) const;
    void applyWidths(const ColumnWidths& widths);
    // The columns fitted to the rows listed; `everyDrug`: they are every
    // drug, and their widths are kept for the next opening.
    void fitColumns(bool everyDrug);

    DrugListModel* m_model = nullptr;
    CodeMatch m_match;
    bool m_searchOnEveryFocus;
    QString m_shade;
    std::optional<QString> m_listed;  // the text the list was last filled for
    bool m_listedSinceFocusOut = false;  // filled since the search box last lost the focus
    QTimer* m_restTimer = nullptr;  // the rest read once the first screen is left alone
    bool m_readingRest = false;  // the rest of the list read by the dialog itself
    int m_fills = 0;             // the list's fills so far
};

}  // namespace his::drugpicker
