#pragma once

#include "cfcx.h"
#include "cfcx_xs.h"
#include "module1.h"

// The inpatient prescription query and its list.
namespace his::wardorders {

// 处方查询: the fields of sys_zycfcx (their columns those of sys_cfcx with
// the same code), always restricted to inpatient prescriptions of the chosen
// year, month or day. Right 22.
class zycfcx : public prescription::cfcx {
    Q_OBJECT
public:
    explicit zycfcx(WardState& state, QWidget* owner = nullptr);
    WardState& ward() const { return m_ward; }

protected:
    int SFZY() const override { return 1; }
    bool admitted() override;
    void showResult() override;

private:
    WardState& m_ward;
};

// 处方查询_显示: the inpatient prescriptions found, with each one's total and
// received part; edits through the creator rule, deletion unless settled,
// new prescriptions through the inpatient picker.
class zycfcx_xs : public prescription::cfcx_xs {
    Q_OBJECT
public:
    zycfcx_xs(zycfcx& query, QWidget* parent = nullptr);

protected:
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;

private:
    WardState& m_ward;
};

// The columns of "住院处方查询.vts" for one prescription of M_CF_CX (column
// A is the fill's key): B inpatient, C name, D ward, E date, F period, G
// department, H doctor, I total, J received share, K received part, L creator.
// The row comes from inpatientPrescriptions(), which reads each row's totals
// with it.
void writeInpatientRow(SheetGrid& sheet, int row, const db::Query& r);
// "SELECT ... FROM M_CF_CX " + where + " ORDER BY NBBH", each row with its
// prescription total and its inpatient's charged total.
QString inpatientPrescriptions(const QString& where);
// Its totals row: "共" n "张处方" in B, "合计：" in H, the sums of I and K.
TotalsPlan inpatientTotals();

// CreatorCheck: the creator of the prescription or the super user opens it;
// anyone else gets the refusal. True when the list is to be filled again:
// the sheet was opened, or the prescription was found deleted at another
// desk (and the clerk told so).
bool openIfCreator(QWidget* window, WardState& state, qint64 CF_NBBH);
// The confirmation and the deletion of a prescription with its drugs returned
// to stock, in one transaction. True when deleted.
bool deletePrescription(QWidget* window, WardState& state, qint64 CF_NBBH);

}  // namespace his::wardorders
