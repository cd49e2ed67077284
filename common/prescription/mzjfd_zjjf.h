#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace his::prescription {

// 非处方(门诊交费)单_增加交费: adds fee lines with typed amounts to the open
// prescription, one per fee item, each setting it back to unpaid. Stays open
// for the next item.
class mzjfd_zjjf : public ui::BorderlessDialog {
    Q_OBJECT
public:
    // `refresh` is the sheet's refresh, run after each line added.
    mzjfd_zjjf(CfState& state, std::function<void()> refresh, QWidget* owner);
    // Lists the fee items (AddToCombo1) and reads, in the same statement,
    // whether prescription `CF_NBBH` is still there: false when it is gone
    // (read alone where there is no fee item to read it with). Failures are
    // the caller's to guard.
    bool listItems(qint64 CF_NBBH);

    bool GetSFCZ(qint64 MZJFXM_NBBH);
    void AddToJFXM(const Money& amount);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void CommandButton1_Click();

private:
    CfState& m_state;
    std::function<void()> m_refresh;
    QComboBox* m_items = nullptr;
    QLineEdit* m_amount = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace his::prescription
