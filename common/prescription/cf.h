#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

#include <QHash>

#include <functional>
#include <initializer_list>

class QLabel;
class QPushButton;

namespace his {
class SheetGrid;
}

namespace his::prescription {

class cfzj_zjyp;

// What the clerk is told when the open prescription was deleted at another
// desk.
extern const QString kPrescriptionGone;
// Tells the clerk so, once per editing transaction.
void tellGone(QWidget* window, CfState& state);

// 处方: the prescription sheet of the current prescription, shown modally
// inside its editing transaction. It shows the header, the drug lines
// (F1Book1) and the fee lines (F1Book2) with their subtotals and the amount
// due, removes lines (a drug's quantity back to stock first), opens the
// line, payment, details and print-layout dialogs, and saves: 保存(S)
// commits the transaction once the prescription is paid.
class cf : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit cf(CfState& state, QWidget* owner = nullptr);
    // The rights test of the sheet; false when refused (the sheet never shows).
    virtual bool load();

    // Reads everything anew: header, both grids, subtotals, amount due.
    void Form_Activate();

    // The header values as shown, by field: CFBH, KJQ, RQ, BYXM, BYXB, BYNL,
    // YSJE, KSMC, YSXM, SKZT, SFJE.
    QString caption(const QString& field) const;
    SheetGrid* drugGrid() const { return m_drugs; }
    SheetGrid* feeGrid() const { return m_fees; }
    CfState& state() const { return m_state; }

protected:
    void showEvent(QShowEvent* e) override;
    // Runs a dialog owned by the sheet, then refreshes.
    void execChild(QDialog& child);
    // Runs a line dialog, which refreshes the sheet after each line it adds:
    // the sheet then shows its last line and need not be read again as it
    // closes. One that added none is followed by a refresh, as execChild.
    void execLines(QDialog& child);
    // Runs `work` as guarded() does; but when the engine has ended the
    // sheet's transaction under it (the connection to the server was lost)
    // the clerk is told that the prescription was not saved and the sheet
    // closes. False when the work failed.
    bool guard(const std::function<void()>& work);
    // Whether the prescription is still there; when another desk deleted it
    // the clerk is told and the sheet closes (its transaction rolls back).
    bool stillThere();
    // Closes the sheet after the prescription was found gone.
    void closeGone();
    // The save's writes and the commit: writeSave with the lines' stock
    // changes and `write`, then the commit. A drug that ran short, a
    // settled patient or a failed commit is told and keeps the sheet open
    // with its work; a deleted prescription closes it.
    bool commitSheet(const std::function<void(db::Database&)>& write = {});

    // The refresh's read: the header and a row per line (fillLineGrids).
    db::Query readSheet();
    // Shows the header anew from the refresh's read, which it moves to its
    // first row; false when the prescription is gone.
    bool AddToCFXX(db::Query& q);
    void removeDrugLine();
    void removeFeeLine();
    void payment();
    virtual void saveClicked();
    // 处方信息 and 整理打印: the details dialog and the print layout.
    virtual void showDetails();
    virtual void showLayout();
    // Runs after each refresh of the header (a variant's locks).
    virtual void headerLoaded() {}
    // Places the top row of buttons, once, before the sheet first shows: all
    // five side by side. A variant without some of them closes up the row.
    virtual void placeTopButtons();
    // Places `buttons` side by side in the top row, from the left.
    void placeTopRow(std::initializer_list<QPushButton*> buttons);

    // The top buttons (Command1 to Command5).
    QPushButton* m_details = nullptr;  // 处方信息
    QPushButton* m_pay = nullptr;      // 收款(P)
    QPushButton* m_save = nullptr;     // 保存(S)
    QPushButton* m_layout = nullptr;   // 整理打印
    QPushButton* m_close = nullptr;    // 关闭(ESC)
    // The line buttons (Command6 to Command9).
    QPushButton* m_addDrug = nullptr;
    QPushButton* m_removeDrug = nullptr;
    QPushButton* m_addFee = nullptr;
    QPushButton* m_removeFee = nullptr;

    CfState& m_state;
    QHash<QString, QLabel*> m_values;
    QLabel* m_drugTotal = nullptr;
    QLabel* m_feeTotal = nullptr;
    SheetGrid* m_drugs = nullptr;
    SheetGrid* m_fees = nullptr;
    bool m_shown = false;
    int m_refreshes = 0;  // the sheet's refreshes so far

private:
    void connectButtons();

    cfzj_zjyp* m_drugLines = nullptr;  // the drug dialog, once first opened
};

}  // namespace his::prescription
