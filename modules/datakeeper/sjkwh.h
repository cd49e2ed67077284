#pragma once

#include "borderlessdialog.h"

#include <QList>

class QLabel;
class QPushButton;

namespace his::datakeeper {

// "数据库维护": the upkeep window. Loaded hidden, it runs one operation for
// each of the module object's upkeep members; shown, its four labels run them.
class sjkwh : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit sjkwh(QWidget* parent = nullptr);

    // The upkeep operations.
    void SJBF();   // backup of the current data file
    void SJYR();   // import of reference data
    void XZSJK();  // choice of another current data file
    void XJSJK();  // a new data file, made current
    void ZLSJK();  // compaction of a data file

    QLabel* label(int index) const { return m_labels.value(index); }

private:
    QWidget* messageParent();
    // The open dialog: the chosen file or server database, or empty when
    // none was chosen or, told so, the chosen one is not there.
    QString chooseOpen();
    // `server`: a server database may be chosen instead of a file.
    QString chooseSave(bool server);
    // The save dialog and the overwrite question: the chosen file, or empty.
    QString chooseTarget(bool server);
    // The choice of a data file; true when its path was recorded.
    bool chooseCurrent();
    // Copies the empty data file to a chosen file; true when it was copied,
    // with its path in *made.
    bool makeDataFile(QString* made);
    void labelClicked(int index);

    QList<QLabel*> m_labels;
    QPushButton* m_close;
};

}  // namespace his::datakeeper
