#pragma once

#include "borderlessdialog.h"
#include "db.h"

class QLineEdit;
class QRadioButton;

namespace his::supplierbook {

// A condition of the supplier list: the WHERE text (empty: every supplier)
// with its bound values.
struct SearchCondition {
    QString where;
    db::Params params;
};

// 供货商查询: the beginning of a pinyin code or of a supplier name.
class ghscx : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit ghscx(QWidget* owner = nullptr);
    // The load: the rights test (system 1, function 24).
    bool load();
    // The list's condition, asked anew at every fill: the typed text, untrimmed
    // and taken literally, as the beginning of the chosen column.
    SearchCondition MakeSearchString() const;

private:
    void query();

    QRadioButton* m_byCode;
    QRadioButton* m_byName;
    QLineEdit* m_text;
};

}  // namespace his::supplierbook
