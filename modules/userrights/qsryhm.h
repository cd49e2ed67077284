#pragma once

#include "borderlessdialog.h"

class QLineEdit;

namespace his::userrights {

// 请输入用户名: the name of a new user. Adding the user is one outcome: the
// rights window's save writes the user row, its password and its grants
// together in one short transaction; every other way out writes nothing.
// Nothing holds the data file while the clerk types.
class qsryhm : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit qsryhm(QWidget* owner);
    ~qsryhm() override;

    // The trimmed name is not empty and no user has it yet; refuses otherwise.
    bool examText1();
    // Adds the user row with the name and returns its NBBH (inside the rights
    // window's save).
    static qint64 SaveToYHB(const QString& name);
    // Refuses a name that another desk has given a user since examText1
    // admitted it: the name box takes the focus again.
    void refuseTakenName();

private:
    void save();

    QLineEdit* m_name = nullptr;
};

}  // namespace his::userrights
