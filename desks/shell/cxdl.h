#pragma once

#include "borderlessdialog.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace his::desk {

// The lock screen: only the signed-in user's password opens it again.
class cxdl : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit cxdl(QWidget* owner);

    // The work of the picture button 返回.
    void returnClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void tick();

    QLabel* m_clock;
    QLineEdit* m_password;
    QLabel* m_return;
    QTimer* m_timer;
};

}  // namespace his::desk
