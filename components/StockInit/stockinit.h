#pragma once

#include "modulestate.h"

#include <QDialog>

class QTableWidget;

namespace his::stockinit {

ModuleState& state();

// "初始化库存": every drug with its opening quantity and opening unit cost.
// Saving writes them into the opening stock and makes the current stock equal
// to the opening quantities, all in one transaction.
class kccsh : public QDialog {
    Q_OBJECT
public:
    explicit kccsh(QWidget* parent = nullptr);

    void load();
    // False, with the offending cell active, when a value is not acceptable.
    bool save();

    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
};

}  // namespace his::stockinit
