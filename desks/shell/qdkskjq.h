#pragma once

#include "borderlessdialog.h"
#include "updown.h"

class QLineEdit;

namespace his::desk {

// The opening accounting period.
class qdkskjq : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit qdkskjq(QWidget* owner);

    void AddToForm();
    // 确定(S): writes the opening period and starts the current period at its
    // first day, both in one transaction, while the data file is in setup;
    // when another desk has ended setup, says so, writes nothing and closes.
    void save();

    ui::UpDown* yearSpinner() const { return m_year; }
    ui::UpDown* monthSpinner() const { return m_month; }

private:
    QLineEdit* m_yearBox;
    QLineEdit* m_monthBox;
    ui::UpDown* m_year;
    ui::UpDown* m_month;
};

// 结束初始化: refused until the opening period is set; then the data file's
// setup is finished and the setup desk ends. True when setup was ended.
bool endSetup(QWidget* parent);

}  // namespace his::desk
