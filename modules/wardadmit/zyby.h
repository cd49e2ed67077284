#pragma once

#include "listsupport.h"
#include "inpatientlist.h"

class QMenu;

namespace his::wardadmit {

class zybycx;

// 住院病人: the unsettled inpatients whose name begins with the name
// dialog's text, with deposits and charges; admission, registration edits,
// deposits, discharge, settlement and the patient's prescriptions.
class zyby : public InpatientList {
    Q_OBJECT
public:
    explicit zyby(const zybycx& query, QWidget* parent);

    void AddToF1Book1();
    QMenu* popupMenu() const { return m_file; }

protected:
    void fillSheet() override { AddToF1Book1(); }
    void onAdd() override;
    void changeRecord(qint32 key) override;

private:
    void deposit();
    void discharge();
    void settle();
    void wardOrders(bool all);

    const zybycx& m_query;
    QMenu* m_file;
};

// 住院病员查询: the beginning of the name, then the register.
class zybycx : public NameQuery {
    Q_OBJECT
public:
    explicit zybycx(QWidget* owner = nullptr);

protected:
    void showList() override;
};

}  // namespace his::wardadmit
