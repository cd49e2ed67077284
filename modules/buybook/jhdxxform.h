#pragma once

#include "borderlessdialog.h"
#include "buymodule.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace his::buybook {

// The receipt header's dialog: receipt number (Text1), date (DTPicker1) and
// supplier (Combo1, item data the supplier's NBBH), 确定(A) CommandButton1
// (the default button) and 取消(ESC) CommandButton2. The new header and the
// header edit derive from it.
class jhdxxForm : public ui::BorderlessDialog {
    Q_OBJECT
public:
    jhdxxForm(BuyState& state, const QString& objectName, const QString& caption, QWidget* owner);

    // Every supplier by NBBH; the first selected. Returns whether there is one.
    bool AddToCombo1();

protected:
    void refuse(const QString& text);
    qint64 chosenSupplier() const;
    virtual void okClicked() = 0;

    BuyState& m_state;
    QLineEdit* m_number = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_supplier = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace his::buybook
