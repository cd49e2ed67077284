#pragma once

#include "resultsheet.h"

#include <functional>

class QLabel;

namespace his::modules {
class IWardOrders;
}

namespace his::wardadmit {

// The frame of the register and of the settled list: the list F1Book1 with
// its buttons along the top, then "预交押金记录：" and the deposit sheet
// F1Book2 of the patient selected in the list (once the list is complete).
// Both sheets take the window's inner width; their heights stay.
class InpatientList : public ResultSheet {
    Q_OBJECT
public:
    // The list closes by its 关闭 alone; Esc leaves it open.
    InpatientList(const QString& caption, QWidget* parent);

    SheetGrid* F1Book2 = nullptr;

    // The deposit payments of patient `valueOfBY_NBBH` (0: none) with their total.
    void AddToF1Book2(qint64 valueOfBY_NBBH);
    // Enables or disables every top button together.
    void CommandButtonEnabled(bool enabled);

protected:
    // A button of the list's own, placed after the ones before it.
    QPushButton* addButton(const QString& caption, const QString& name, const QString& tip = {});
    // Places the buttons from the left in `order`.
    void placeButtons(const QList<QPushButton*>& order);
    // The inpatient prescriptions library, bound to the inpatient system and
    // the signed-in user, shows a window of the selected inpatient (`show`
    // with his number); the list is refilled once it has closed. Nothing
    // without a selected inpatient.
    void showWardOrders(const std::function<void(modules::IWardOrders&, qint32 inpatient)>& show);
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutSheets();
    void selectionMoved();

    QList<QPushButton*> m_own;
    QLabel* m_label = nullptr;
    // The inpatient whose deposits the lower sheet shows.
    qint64 m_shownKey = 0;
};

}  // namespace his::wardadmit
