#pragma once

#include "borderlessdialog.h"
#include "db.h"

class QLabel;

namespace his {
class PeriodChoice;
}

namespace his::drugsalestats {


// 药品销售统计: the choice of an accounting year, month or day, whose drug
// sales 统计(T) lists.
class ypxstj : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit ypxstj(QWidget* owner = nullptr);

    // The rights test (function 12) and the current period; false when refused.
    bool load();

    // The statement of the statistics for the chosen kind and values, with
    // its bound values.
    QString GetCXstring(db::Params& params) const;
    // The statement of the statistics under a period condition on M_CF
    // (" WHERE NF = ? AND YF = ?").
    static QString statement(const QString& where);
    // The sheet's title for the chosen kind and values.
    QString title() const;

    void showNothing();
    void showN();
    void showY();
    void showR();

private:
    void statistics();

    QLabel* m_label4;
    PeriodChoice* m_period;
};

}  // namespace his::drugsalestats
