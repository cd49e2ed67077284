#pragma once

#include "searchbuilder.h"

namespace his::drugbook {

// 药品种类查询: the drug query over sys_ypzlcx and K_YPZLB_CX; its result is
// the drug list ypzlcx_xs.
class ypzlcx : public search::SearchBuilder {
    Q_OBJECT
public:
    explicit ypzlcx(db::Database& db, QWidget* owner = nullptr);

    // Refills the pick list of row i with the categories.
    void AddToCombo4(int i);

protected:
    search::FieldKind editorKind(qint64 code) const override;
    search::FieldKind conditionKind(qint64 code, const QString& caption) const override;
    void fillPickList(int i, qint64 code, QComboBox* list) override;
    bool admitted() override;
    void showResult() override;
};

}  // namespace his::drugbook
