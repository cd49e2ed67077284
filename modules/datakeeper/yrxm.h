#pragma once

#include "borderlessdialog.h"

#include <QList>

class QCheckBox;
class QPushButton;

namespace his::datakeeper {

// "选择引入项目": the choice of the groups of reference data to take from the
// chosen data file.
class YRXM : public ui::BorderlessDialog {
    Q_OBJECT
public:
    YRXM(const QString& sourcePath, QWidget* parent = nullptr);

    // The refusals of the current data file (a prescription or a purchase
    // receipt in it): shows the refusal and returns false.
    bool admits();

private:
    void importChosen();

    QString m_source;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_import;
    QPushButton* m_close;
};

}  // namespace his::datakeeper
