#pragma once

#include "buymodule.h"
#include "resultsheet.h"

namespace his::buybook {

class jhdcx;

// 进货单查询_显示: the receipts that the query's condition finds, by date,
// with their totals and creators, closed by a totals row. A receipt opens in
// its sheet for its creator or the super user; a deletion takes its lines'
// quantities back out of stock and deletes lines and header together; 增加
// starts a new receipt.
class jhdcx_xs : public ResultSheet {
    Q_OBJECT
public:
    jhdcx_xs(jhdcx& query, QWidget* parent = nullptr);

    qint64 GetJHD_YH_NBBH(qint64 NBBH);
    // Whether receipt `NBBH` is still there: another desk may have deleted it.
    bool ExistReceipt(qint64 NBBH);

protected:
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;

private:
    jhdcx& m_query;
    BuyState& m_state;
};

}  // namespace his::buybook
