#pragma once

#include "resultsheet.h"

namespace his::supplierbook {

class ghscx;

// 供货商查询_显示: the suppliers that the query window's condition finds, with
// add, delete, change and print.
class ghscx_xs : public ResultSheet {
    Q_OBJECT
public:
    ghscx_xs(const ghscx& query, QWidget* parent = nullptr);

protected:
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;

private:
    const ghscx& m_query;
};

}  // namespace his::supplierbook
