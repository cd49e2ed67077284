#pragma once

#include "cf.h"
#include "cf_zldy.h"
#include "cfxxform.h"
#include "module1.h"

// The prescription windows in their inpatient variants: the new-prescription
// dialog for the current inpatient, the sheet saved on account and locked
// once the inpatient is settled, its details dialog and its print layout.
namespace his::wardorders {

// 对话框标题: a new prescription of the current inpatient. 确定(A) begins
// the editing transaction, adds the prescription stamped with the current
// accounting period and shows the sheet; the dialog closes after it.
class zycf_cfxx_first : public prescription::cfxxForm {
    Q_OBJECT
public:
    explicit zycf_cfxx_first(WardState& state, QWidget* owner = nullptr);
    // The rights test (function 21) and the fill; false when refused.
    bool load();
    qint64 AddToCF(qint64 NBBH);

protected:
    void doctorsFilled(bool any) override;
    void CommandButton1_Click();

    WardState& m_ward;
};

// 处方_处方信息: the prescription's date, department and doctor.
class zycf_cfxx : public prescription::cfxxForm {
    Q_OBJECT
public:
    zycf_cfxx(WardState& state, QWidget* owner);
    // The rights test (function 22) and the fill; false when refused.
    bool load();

protected:
    void examCFXX();
};

// 处方: the inpatient prescription sheet. No payment: 保存(S) marks the
// prescription on account and commits. A settled inpatient's prescription
// can only be looked at and printed.
class zycf : public prescription::cf {
    Q_OBJECT
public:
    zycf(WardState& state, QWidget* owner = nullptr);
    bool load() override;
    bool settledLock() const { return m_locked; }

protected:
    void saveClicked() override;
    void showDetails() override;
    void showLayout() override;
    void headerLoaded() override;
    void placeTopButtons() override;

    WardState& m_ward;
    bool m_locked = false;
};

// 处方_整理打印: the printable inpatient prescription.
class zycf_zldy : public prescription::cf_zldy {
    Q_OBJECT
public:
    explicit zycf_zldy(zycf& sheet);
    void AddToCFXX() override;

protected:
    QString templateName() const override { return QStringLiteral("住院处方_整理打印.vts"); }
    QString titleSuffix() const override { return QStringLiteral("住院处方"); }
};

}  // namespace his::wardorders
