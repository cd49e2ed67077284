#pragma once

#include "jhdxxform.h"

namespace his::buybook {

// 进货单_进货单信息: changes the current receipt's number, date and supplier
// inside the open sheet's transaction.
class jhd_jhdxx : public jhdxxForm {
    Q_OBJECT
public:
    explicit jhd_jhdxx(BuyState& state, QWidget* owner = nullptr);
    // The supplier list and the receipt's header; false when a read failed.
    bool load();

protected:
    void okClicked() override;

private:
    QString m_ownNumber;  // the receipt's number when the dialog opened
};

}  // namespace his::buybook
