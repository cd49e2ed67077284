#pragma once

#include "buymodule.h"
#include "drugpicker.h"

#include <functional>

class QDateEdit;
class QLineEdit;

namespace his::buybook {

// 进货单-增加药品: adds drug lines to the current receipt inside the sheet's
// transaction. A drug is found by the start of its pinyin code (Text1, Enter
// or focus, which reads the list again each time), chosen in ListView1, given a whole quantity (Text6) and a unit
// price (Text8; the amount Text7 follows), production and expiry dates
// (DTPicker2, DTPicker3), batch number (Text9) and notes (Text12), and
// added: the line is written and the drug's stock raised at once, together.
// Stays open for the next line.
class jhd_zjyp : public drugpicker::DrugPicker {
    Q_OBJECT
public:
    jhd_zjyp(BuyState& state, std::function<void()> refresh, QWidget* owner);

    void ClearAll();
    // False when the line was refused and the clerk's entries stay to be mended.
    bool AddToJHD();

protected:
    void drugDetails(const db::Query& row) override;

private:
    void placeLineBoxes();
    bool examJHYP();
    // Recomputes the amount after `edited` changed.
    void amountChanged(QLineEdit* edited);
    // The refusals of a quantity, price or amount beyond what is stored.
    static QString quantityTooLarge();
    static QString priceTooLarge();
    static QString amountTooLarge();
    void refuse(const QString& text, QLineEdit* box, bool select = true);

    BuyState& m_state;
    std::function<void()> m_refresh;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_unit = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_perUnit = nullptr;
    QLineEdit* m_amount = nullptr;
    QDateEdit* m_made = nullptr;
    QDateEdit* m_expires = nullptr;
    QLineEdit* m_batch = nullptr;
    QLineEdit* m_notes = nullptr;
    bool m_checking = false;
};

}  // namespace his::buybook
