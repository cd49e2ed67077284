#pragma once

#include "borderlessdialog.h"
#include "boxform.h"

#include <QList>

class QLineEdit;
class QPushButton;

namespace his::supplierbook {

// The supplier's add window ghszj ("增加供货商") and change window ghsxg
// ("供货商修改"): nine boxes Text1 to Text9 for PYM, MC, FZRXM, DZ, DH, CZ, SJ,
// YZBM and SM, stored exactly as typed.
class GhsDialog : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Change };
    GhsDialog(Mode mode, QWidget* owner = nullptr);

    // The load: the change window first finds its supplier (none: the message
    // and false), then the rights test. False: the window must not show.
    bool load();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void save();
    bool examineNames(bool testRepeat);
    void refuseTakenName(const QString& name);

    static inline const QString kCode = QStringLiteral("PYM");
    static inline const QString kName = QStringLiteral("MC");

    Mode m_mode;
    QList<QWidget*> m_enterOrder;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    qint64 m_row = 0;
    QString m_loadedName;
    // Last, so that the members its boxes' key handling reads are there.
    reference::BoxForm m_boxes;  // Text1 .. Text9, the last the notes box
};

}  // namespace his::supplierbook
