#pragma once

#include "cfmodule.h"
#include "resultsheet.h"

namespace his::prescription {

class cfcx;

// 处方查询_显示: the prescriptions that the query's condition finds, with
// their totals, amounts received and payment states, closed by a totals
// row; the panes F1Book2 (drugs) and F1Book3 (fees) show the lines of the
// selected prescription. A prescription is opened for editing (by its
// creator or the super user) inside its own transaction, deleted with its
// drugs returned to stock, and a new one started from here.
class cfcx_xs : public ResultSheet {
    Q_OBJECT
public:
    cfcx_xs(cfcx& query, QWidget* parent = nullptr);

    void AddToF1Book2(qint64 CF_NBBH);
    void AddToF1Book3(qint64 CF_NBBH);
    qint64 GetCF_YH_NBBH(qint64 CF_NBBH);

    SheetGrid* F1Book2 = nullptr;
    SheetGrid* F1Book3 = nullptr;

protected:
    // The list and the panes take the window's width, less their margins.
    void resizeEvent(QResizeEvent* e) override;
    void fillSheet() override;
    void onAdd() override;
    void changeRecord(qint32 key) override;
    void onDelete() override;

    void selectionChanged();
    // Rebuilds the list after a change to prescription `key` and shows its
    // row again with its lines in the panes (empty panes once it is gone),
    // so that they never show lines the change replaced.
    void refillWithPanes(qint64 key);

    // For the variants of the list: the query, the state, and whether the
    // panes follow the selection (set once a fill has written its rows).
    cfcx& m_query;
    CfState& m_state;
    bool m_ready = false;
};

}  // namespace his::prescription
