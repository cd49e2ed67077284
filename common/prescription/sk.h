#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

class QLineEdit;
class QRadioButton;

namespace his::prescription {

// 收款: the payment of the open prescription, in cash (SKFS 1 with the amount
// received) or on account (SKFS 2, nothing received). Only the amount
// received is stored; the change is shown.
//   Option1_0 "现金", Option1_1 "欠费"; Text1 amount due, Text2 amount
//   received, Text3 amount handed over, Text4 change.
class sk : public ui::BorderlessDialog {
    Q_OBJECT
public:
    sk(CfState& state, QWidget* owner);
    // Shows the payment as the sheet read it.
    void load(const Payment& payment);

protected:
    void amountsChanged(QLineEdit* changed);
    void optionChosen();
    void CommandButton1_Click();

private:
    void refuse(const QString& text, QLineEdit* box);

    CfState& m_state;
    QRadioButton* m_cash = nullptr;
    QRadioButton* m_account = nullptr;
    QLineEdit* m_due = nullptr;
    QLineEdit* m_received = nullptr;
    QLineEdit* m_handed = nullptr;
    QLineEdit* m_change = nullptr;
    Payment m_seen;  // the prescription as this window shows it
};

}  // namespace his::prescription
