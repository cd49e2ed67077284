#pragma once

#include "cfmodule.h"
#include "searchbuilder.h"

class QLabel;

namespace his {
class PeriodChoice;
}

namespace his::prescription {

// 处方查询: the prescription query. Six condition rows over M_CF_CX with the
// fields of sys_cfcx, and always the restriction to outpatient prescriptions
// of one accounting year (OptionButton1_0 "年"), month (OptionButton1_1
// "月") or day (OptionButton1_2 "日") chosen on the spinners UpDown1 (year),
// UpDown2 (month) and UpDown3 (signed day). 查询(F) shows the list.
class cfcx : public search::SearchBuilder {
    Q_OBJECT
public:
    explicit cfcx(CfState& state, QWidget* owner = nullptr);
    // The outpatient query's set-up; a variant starts from it.
    static search::SearchBuilder::Setup outpatientSetup();
    // The rights test (function 12) and the defaults; false when refused.
    bool load();

    // The department remembered from the last department row's pick list.
    qint64 rememberedDepartment() const { return m_department; }

    void AddToCombo4_KSXX(int i);
    void AddToCombo4_YSXX(int i);
    void AddToCombo4_SKFS(int i);
    void AddToCombo4_YHXX(int i);
    void showNothing();
    void showN();
    void showY();
    void showR();

    CfState& state() const { return m_state; }

protected:
    // A variant of the query with its own field table.
    cfcx(CfState& state, const search::SearchBuilder::Setup& setup, QWidget* owner);
    // The patients of the list: SFZY 0 outpatients, 1 inpatients.
    virtual int SFZY() const { return 0; }

    search::FieldKind editorKind(qint64 code) const override;
    search::FieldKind conditionKind(qint64 code, const QString& caption) const override;
    void fillPickList(int i, qint64 code, QComboBox* list) override;
    bool admitted() override;
    void showResult() override;
    QString restriction(db::Params& params) override;

private:
    CfState& m_state;
    qint64 m_department = 0;
    PeriodChoice* m_period = nullptr;
    QLabel* m_label4 = nullptr;
};

}  // namespace his::prescription
