#pragma once

#include "borderlessdialog.h"

#include <QList>

class QLineEdit;
class QPushButton;

namespace his::reference {
class NotesBox;
}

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
    QString boxText(int i) const;
    void setBoxText(int i, const QString& text);
    void clearBoxes();

    Mode m_mode;
    QList<QLineEdit*> m_lines;        // Text1 .. Text8
    reference::NotesBox* m_notes;     // Text9
    QPushButton* m_save;
    QPushButton* m_cancel;
    qint64 m_row = 0;
    QString m_loadedName;
};

}  // namespace his::supplierbook
