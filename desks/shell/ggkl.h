#pragma once

#include "borderlessdialog.h"

class QLineEdit;
class QPushButton;

namespace his::desk {

// The change of password of the signed-in user.
class ggkl : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit ggkl(QWidget* owner);

    // The work of 更改(R).
    void Editsys_YHB();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void focusBox(QLineEdit* box);

    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
};

}  // namespace his::desk
