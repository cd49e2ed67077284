#pragma once

#include "cfmodule.h"
#include "drugpicker.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace his::prescription {

// 处方_增加药品: adds drug lines to the open prescription. A drug is found by
// its pinyin code (Text1, a contains search; the list is read again only
// when the box holds another text than it was filled for: the drug list does
// not change while the dialog is open), chosen in ListView1, given a
// whole quantity within its stock (Text5), and added: the line is written,
// the drug's stock lowered at once and the prescription set back to unpaid.
// Stays open for the next drug. The sheet keeps it from one opening to the
// next, each opening started afresh (startAfresh).
//   Text2 name, Text3 approval number, Text4 maker, Text6 unit, Label_KC
//   stock, Text7 price, Text8 "元/" unit, Text9 amount;
//   CommandButton1 "增加(A)", CommandButton2 "取消(ESC)".
class cfzj_zjyp : public drugpicker::DrugPicker {
    Q_OBJECT
public:
    cfzj_zjyp(CfState& state, std::function<void()> refresh, QWidget* owner);

    bool examSFHF();
    void AddToCF();
    bool GetSFCZ(qint64 YPZL_NBBH);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void drugDetails(const db::Query& row) override;
    // 增加(A) only while the list shows a drug.
    void listed(int count) override;
    void clearDetails() override;

private:
    void quantityCheck();
    void refuseQuantity(const QString& text);
    // The refusal of a line amount beyond what is stored.
    static QString amountTooLarge();

    CfState& m_state;
    std::function<void()> m_refresh;
    qint64 m_stock = 0;  // the chosen drug's stock as read when it was chosen
    Money m_price;
    Money m_amount;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_unit = nullptr;
    QLabel* m_stockCaption = nullptr;
    QLineEdit* m_priceBox = nullptr;
    QLineEdit* m_perUnit = nullptr;
    QLineEdit* m_amountBox = nullptr;
    QPushButton* m_add = nullptr;
    bool m_checking = false;
};

}  // namespace his::prescription
