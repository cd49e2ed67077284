#pragma once

#include "resultsheet.h"

namespace his::incomestats {

class Chooser;
class SRTJ;

// The income detail sheet: the department sheet mzkssrtj (门诊科室收入统计)
// or the doctor sheet mzyssrtj (门诊医生收入统计), with the drug lines
// totalled per drug, the fee lines per fee item, the two subtotals and the
// grand total of the period chosen in SRTJ.
class srmx : public ResultSheet {
    Q_OBJECT
    Q_PROPERTY(int timeSlice READ timeSlice WRITE setTimeSlice)
public:
    srmx(SRTJ& srtj, Chooser& chooser, QWidget* parent = nullptr);

    void CommandButtonEnabled(bool b) { CommandEnabled(b); }
    // The grouped reads of the drug lines and the fee lines under a condition
    // on their prescription (" WHERE CF_NBBH IN (...)").
    static QString drugStatement(const QString& condition);
    static QString feeStatement(const QString& condition);
    // How often pending events run during a fill, in milliseconds (50).
    int timeSlice() const { return m_sliceMs; }
    void setTimeSlice(int ms) { m_sliceMs = ms; }

protected:
    void fillSheet() override;
    void onPrint() override;

private:
    // Writes the groups of one statement from row RowCount on, until 取消.
    void fillGroups(db::Database& db, const QString& sql, const db::Params& params, bool drugs);
    void shade(int row);

    SRTJ& m_srtj;
    Chooser& m_chooser;
    bool m_zd = false;
    int m_sliceMs = 50;
};

}  // namespace his::incomestats
