#pragma once

#include "listsupport.h"
#include "inpatientlist.h"


namespace his::wardadmit {

class yjzzybrcx;

// 已结账住院病人: the settled inpatients whose name begins with the query
// dialog's text, with totals, the amount received and its share.
class yjzzybr : public InpatientList {
    Q_OBJECT
public:
    yjzzybr(const yjzzybrcx& query, QWidget* parent);
    void AddToF1Book1();

protected:
    void fillSheet() override { AddToF1Book1(); }

private:
    void prescriptions();
    const yjzzybrcx& m_query;
};

// 已结账病人查询: the beginning of the name, then the list.
class yjzzybrcx : public NameQuery {
    Q_OBJECT
public:
    explicit yjzzybrcx(QWidget* owner = nullptr);

protected:
    void showList() override;
};

}  // namespace his::wardadmit
