#pragma once

#include "borderlessdialog.h"
#include "boxform.h"
#include "db.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace his::drugbook {

// 药品种类增加 (ypzlzj) enters new drugs one after another, each with its two
// stock rows; 药品种类修改 (ypzlxg) changes the drug CurrentYPZL_NBBH once and
// closes. Text boxes Text1..Text13: PYM, YPMC, PZWH, GG, BZ, YXQ, XSJG, SCDW,
// DZ, DH, CZ, YB, SM; Combo1 the category, Combo2 the unit, each with its
// picture button (Command3, Command4) that opens the pick-list editor;
// Command1 增加(A) / 修改(E), Command2 取消(ESC).
class YpzlDialog : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Change };
    explicit YpzlDialog(Mode mode, QWidget* owner = nullptr);

    // The load: lists, the drug (change), the rights test. False: the window
    // must not show.
    bool load();

    // True when the entry was refused (trims the text boxes first).
    bool examIsNull();
    enum class Written { Done, Refused, Vanished, CategoryGone, UnitGone };
    // Refused: another desk took the approval number meanwhile;
    // CategoryGone, UnitGone: another desk deleted the chosen category or
    // unit meanwhile (catalogue::addDrug). Nothing is written then.
    Written AddToK_YPZLB();
    void AddToK_KCB(qint64 drug);
    // As AddToK_YPZLB; Vanished: the drug no longer exists.
    Written EditK_YPZLB();
    void ClearValue();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    enum Box { PYM, YPMC, PZWH, GG, BZ, YXQ, XSJG, SCDW, DZ, DH, CZ, YB, SM, BoxCount };
    QLineEdit* line(Box b) const;
    db::Fields drugFields() const;
    void refuse(QWidget* field, const QString& message, bool select);
    // A category or unit deleted at another desk: the lists filled again.
    void refuseGone(Written w);
    void fillList(QComboBox* list, const QString& table);
    void editList(bool units);
    void save();
    void checkApproval();  // leaving the approval-number box (adding)
    // The approval number of another drug that `text` or its trimmed text
    // matches; empty when none.
    QString approvalTaken(const QString& text);
    void refuseApproval(const QString& taken);

    Mode m_mode;
    QComboBox* m_category = nullptr;
    QComboBox* m_unit = nullptr;
    QPushButton* m_categoryButton = nullptr;
    QPushButton* m_unitButton = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QWidget*> m_enterOrder;
    bool m_approvalChanged = false;
    qint64 m_row = 0;
    QString m_loadedApproval;
    // Last, so that the members its boxes' key handling reads are there.
    reference::BoxForm m_boxes;  // Text1 .. Text13, in the order of Box
};

}  // namespace his::drugbook
