#pragma once

#include "borderlessdialog.h"
#include "module1.h"
#include "resultsheet.h"

#include <QHash>

class QLabel;

namespace his::wardorders {

// 该病人所有处方 (and, settled, 该病人所有处方[已结账]): every prescription of
// the current inpatient under a header with his number, name, ward,
// department, deposits and charges; the panes F1Book2 (drugs) and F1Book3
// (fees) show the lines of the selected prescription. The open variant
// edits (creator rule), deletes (right 13) and adds prescriptions; the
// settled variant only shows them read-only. Both open the combined fee list.
class gbrsycf : public ResultSheet {
    Q_OBJECT
public:
    gbrsycf(WardState& state, bool settled, QWidget* parent = nullptr);

    void AddToFormOfBYXX();
    // The header value by field: ZYBH, BRXM, SZBF, SSKS, YJYJ, YCFJE.
    QString headerValue(const QString& field) const;

    SheetGrid* F1Book2 = nullptr;
    SheetGrid* F1Book3 = nullptr;

protected:
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;
    void onPrint() override;
    void onDoubleClick(int row, int col) override;

private:
    void selectionChanged();
    // The drug and fee panes with the lines of prescription `CF_NBBH` (none for 0).
    void fillPanes(qint64 CF_NBBH);
    // Fills the list again after its own change or deletion of prescription
    // `key`, the selection and the panes on it when it is still listed, else
    // the panes empty: they never keep the lines of a prescription as it was.
    void refillWithPanes(qint64 key);

    WardState& m_state;
    bool m_settled;
    bool m_ready = false;
    QHash<QString, QLabel*> m_values;
};

// 处方合并打印: one printable fee list of all the current inpatient's drug
// and fee lines under the hospital's name, with his deposits and charges.
class cf_hbdy : public ui::BorderlessDialog {
    Q_OBJECT
public:
    cf_hbdy(WardState& state, QWidget* owner);
    void Form_Activate();
    void AddToCFXX();
    SheetGrid* sheet() const { return m_grid; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    WardState& m_state;
    SheetGrid* m_grid = nullptr;
};

}  // namespace his::wardorders
