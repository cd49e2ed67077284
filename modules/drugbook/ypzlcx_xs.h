#pragma once

#include "resultsheet.h"

namespace his::drugbook {

class ypzlcx;

// 药品种类查询_显示: the drugs that the drug query's condition finds, with
// change, delete, add and print.
class ypzlcx_xs : public ResultSheet {
    Q_OBJECT
public:
    ypzlcx_xs(ypzlcx& query, QWidget* parent = nullptr);

    // A purchase receipt line / a prescription drug line names the drug.
    static bool examInK_JHJLB(qint64 drug);
    static bool examInM_CF(qint64 drug);

protected:
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;

private:
    ypzlcx& m_query;
};

}  // namespace his::drugbook
