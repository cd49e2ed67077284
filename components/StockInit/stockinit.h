#pragma once

#include "modulestate.h"

#include <QDialog>

class QTableWidget;

namespace his::stockinit {

ModuleState& state();

// "初始化库存": every drug with its opening quantity and opening unit cost.
// Saving writes the drugs whose values were changed in the window into the
// opening stock and makes their current stock equal to the opening
// quantities, all in one transaction, while the data file is in setup.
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
    // Per row, the opening quantity and cost as loaded; empty texts for a
    // drug that had no opening stock row.
    QList<std::pair<QString, QString>> m_loaded;
};

}  // namespace his::stockinit
