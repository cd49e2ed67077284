#pragma once

#include "money.h"
#include "resultsheet.h"

namespace his::stockstats {

class kctj_tjtj;

// 库存统计: every drug of the condition's pinyin prefix with its stock and
// moving average unit cost at the end of the current accounting month,
// recomputed month by month from the opening period.
class kctj_xs : public ResultSheet {
    Q_OBJECT
    // Each drug's figures from the statements of the per-drug functions below,
    // month by month, instead of the three grouped reads of the whole list:
    // the two give the same figures; the grouped reads are the fast road.
    Q_PROPERTY(bool rowByRow READ rowByRow WRITE setRowByRow)
public:
    kctj_xs(kctj_tjtj& condition, QWidget* parent = nullptr);

    // The stock and unit cost of one drug at the end of the current month.
    static void GetKCSL_DJ(qint32 valueOFYPZL_NBBH, qint32& valueOfKCSL, Money& valueOfDJ);
    // The opening quantity and unit cost; none gives 0 and 0.
    static void GetCSYPSL_YPDJE(qint32 valueOFYPZL_NBBH, qint32& valueOfYPSL, Money& valueOfYPDJ);
    // The quantity and amount purchased in a month.
    static void GetBYJHSL_JHJE(qint32 valueOFYPZL_NBBH, int valueOFNF, int valueOFYF, qint32& valueOfBYJHSL,
                               Money& valueOfBYJHJE);
    // The quantity issued in a month.
    static qint32 GetBYCKSL(qint32 valueOFYPZL_NBBH, int valueOFNF, int valueOFYF);

    bool rowByRow() const { return m_rowByRow; }
    void setRowByRow(bool on) { m_rowByRow = on; }

protected:
    void fillSheet() override;
    void onPrint() override;

private:
    kctj_tjtj& m_condition;
    bool m_rowByRow = false;
};

}  // namespace his::stockstats
