#pragma once

#include <functional>

class QProgressBar;

namespace his {

// A statistics sheet (a ResultSheet with its stop flag) while it writes its
// rows: the flag cleared, the progress panel shown in the middle and the
// buttons disabled; whatever ends the rows (the last one, 取消, an error)
// clears the flag, hides the panel and gives the buttons back.
template <class Sheet>
class RowsUnderway {
public:
    RowsUnderway(Sheet& sheet, bool& stop) : m_sheet(sheet), m_stop(stop)
    {
        m_stop = false;
        m_sheet.Picture1->centre();
        m_sheet.Picture1->show();
        m_sheet.CommandButtonEnabled(false);
    }
    ~RowsUnderway()
    {
        m_stop = false;
        m_sheet.Picture1->hide();
        m_sheet.CommandButtonEnabled(true);
    }
    RowsUnderway(const RowsUnderway&) = delete;
    RowsUnderway& operator=(const RowsUnderway&) = delete;

private:
    Sheet& m_sheet;
    bool& m_stop;
};

// The rows a statistics sheet has read, written one after the other:
// `writeRow` runs for the rows 0 to count - 1 until the last one or until
// `stop` turns true (the sheet's 取消 sets it). `bar`, when there is one,
// ranges over the rows and 1 and counts each row written; pending events run
// about every `sliceMs` milliseconds, so that 取消 can act.
void writeRowByRow(int count, const bool& stop, QProgressBar* bar, int sliceMs, const std::function<void(int)>& writeRow);

}  // namespace his
