#pragma once

#include "borderlessdialog.h"

class QLineEdit;

namespace his::stockstats {

// 库存统计[统计条件]: the pinyin prefix of the drugs whose stock 确定(S) lists.
class kctj_tjtj : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit kctj_tjtj(QWidget* owner = nullptr);

    // The prefix as the sheet reads it at every fill.
    QString prefix() const;

private:
    void ok();

    QLineEdit* m_text1;
};

}  // namespace his::stockstats
