#pragma once

#include "buymodule.h"
#include "searchbuilder.h"

namespace his::buybook {

// 进货单查询: six condition rows over K_JHJLB_CX with the fields of
// sys_jhdcx; 查询(F) shows the receipt list, which asks for the condition
// at every fill.
class jhdcx : public search::SearchBuilder {
    Q_OBJECT
public:
    explicit jhdcx(BuyState& state, QWidget* owner = nullptr);
    // The rights test (function 34) and the defaults; false when refused.
    bool load();

    void AddToCombo4_GHS(int i);
    BuyState& state() const { return m_state; }

protected:
    search::FieldKind editorKind(qint64 code) const override;
    search::FieldKind conditionKind(qint64 code, const QString& caption) const override;
    void fillPickList(int i, qint64 code, QComboBox* list) override;
    bool admitted() override;
    void showResult() override;

private:
    BuyState& m_state;
};

}  // namespace his::buybook
