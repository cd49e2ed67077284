#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

#include <QHash>

class QLabel;
class QPushButton;

namespace his {
class SheetGrid;
}

namespace his::prescription {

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

    void AddToCFXX();
    void AddToBYXX(qint64 BY_NBBH);
    void removeDrugLine();
    void removeFeeLine();
    void payment();
    virtual void saveClicked();
    // 处方信息 and 整理打印: the details dialog and the print layout.
    virtual void showDetails();
    virtual void showLayout();
    // Runs after each refresh of the header (a variant's locks).
    virtual void headerLoaded() {}
    // The top buttons (Command1 to Command5) and the line buttons (Command6 to Command9).
    QPushButton* m_buttons[9] = {};

    CfState& m_state;
    QHash<QString, QLabel*> m_values;
    QLabel* m_drugTotal = nullptr;
    QLabel* m_feeTotal = nullptr;
    SheetGrid* m_drugs = nullptr;
    SheetGrid* m_fees = nullptr;
    QPushButton* m_pay = nullptr;
    bool m_shown = false;
};

}  // namespace his::prescription
