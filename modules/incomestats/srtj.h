#pragma once

#include "borderlessdialog.h"
#include "db.h"

class QLabel;

namespace his {
class PeriodChoice;
}

namespace his::ui {
class LabelButton;
}

namespace his::incomestats {


// 收入统计: the kind and the values of the accounting period, and the way
// to the income of one department (科室销售统计) or one doctor (医生销售统计).
class SRTJ : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit SRTJ(QWidget* owner = nullptr);

    // The rights test (function 62) and the current period; false when refused.
    bool load();

    void showMZKE();
    void showMZYS();
    void showNothing();
    void showN();
    void showY();
    void showR();

    // What the income sheet reads: the visible period boxes as a condition
    // (" and NF = ?" ...) with its values, and as text ("2003年5月").
    QString periodCondition(db::Params& params) const;
    QString periodText() const;

private:
    QLabel* m_label4;
    PeriodChoice* m_period;
    ui::LabelButton* m_buttons[2];  // Label1(0), Label1(1)
};

}  // namespace his::incomestats
