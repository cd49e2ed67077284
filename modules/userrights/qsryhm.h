#pragma once

#include "borderlessdialog.h"
#include "db.h"

#include <memory>

class QLineEdit;

namespace his::userrights {

// 请输入用户名: the name of a new user. Adding the user is one transaction,
// begun here and ended by the rights window's save or by a cancel.
class qsryhm : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit qsryhm(QWidget* owner);
    ~qsryhm() override;

    // Begins the transaction; false (with the engine's message) when the data
    // file cannot be written now.
    bool load();

    // The trimmed name is not empty and no user has it yet; refuses otherwise.
    bool examText1();
    // Adds the user row with the name and returns its NBBH.
    static qint64 SaveToYHB(const QString& name);

public Q_SLOTS:
    void reject() override;

private:
    void save();

    QLineEdit* m_name = nullptr;
    std::unique_ptr<db::Transaction> m_transaction;
};

}  // namespace his::userrights
