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

    // The moving average after a month's purchases: (A + q × c) / (q + P),
    // rounded to four decimals, a half to the even neighbour; 0 when q + P is 0.
    static Money averageCost(qint64 q, Money c, qint64 P, Money A);

protected:
    void fillSheet() override;
    void onPrint() override;

private:
    kctj_tjtj& m_condition;
};

}  // namespace his::stockstats
