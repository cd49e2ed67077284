#pragma once

#include "borderlessdialog.h"

#include <QList>

class QLineEdit;

namespace his::reference {
class NotesBox;
}

namespace his::hospitalbook {

// 医院信息: the one record of the hospital's own details. Nothing is written
// until 保存(S), which writes every box in one short transaction.
class yyxx : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit yyxx(QWidget* owner = nullptr);
    // Fills the boxes from sys_yyxx; false when the record cannot be read.
    bool load();

private:
    void save();

    QList<QLineEdit*> m_boxes;  // YYMC ... FZRLXDH
    reference::NotesBox* m_notes = nullptr;
};

}  // namespace his::hospitalbook
