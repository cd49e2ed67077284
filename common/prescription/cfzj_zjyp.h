#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace his::prescription {

// 处方_增加药品: adds drug lines to the open prescription. A drug is found by
// its pinyin code (Text1, a contains search), chosen in ListView1, given a
// whole quantity within its stock (Text5), and added: the line is written,
// the drug's stock lowered at once and the prescription set back to unpaid.
// Stays open for the next drug.
//   Text2 name, Text3 approval number, Text4 maker, Text6 unit, Label_KC
//   stock, Text7 price, Text8 "元/" unit, Text9 amount;
//   CommandButton1 "增加(A)", CommandButton2 "取消(ESC)".
class cfzj_zjyp : public ui::BorderlessDialog {
    Q_OBJECT
public:
    cfzj_zjyp(CfState& state, std::function<void()> refresh, QWidget* owner);

    void AddToFrame1();
    bool examSFHF();
    void AddToCF();
    bool GetSFCZ(qint64 YPZL_NBBH);
    // Lists the drugs whose pinyin code contains the search box's text
    // (Enter in the box).
    void search();
    // The same when the box holds another text than the list was filled
    // for (the box taking the focus, the dialog showing, a line added): the
    // drug list does not change while the dialog is open.
    void searchIfChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void AddToListView1(db::Query& q);
    void quantityCheck();
    void refuseQuantity(const QString& text);
    // The refusal of a line amount beyond what is stored.
    static QString amountTooLarge();

    CfState& m_state;
    std::function<void()> m_refresh;
    qint64 m_drug = 0;   // the chosen drug, 0 before one is chosen
    qint64 m_stock = 0;  // its stock as read when it was chosen
    Money m_price;
    Money m_amount;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_approval = nullptr;
    QLineEdit* m_maker = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_unit = nullptr;
    QLabel* m_stockCaption = nullptr;
    QLineEdit* m_priceBox = nullptr;
    QLineEdit* m_perUnit = nullptr;
    QLineEdit* m_amountBox = nullptr;
    QPushButton* m_add = nullptr;
    bool m_checking = false;
    std::optional<QString> m_listed;  // the text the list was last filled for
};

}  // namespace his::prescription
