#pragma once

#include "condition.h"
#include "modulestate.h"

// The drug library's module state and shared routines.
namespace his::drugbook {

ModuleState& state();

// CurrentYPZL_NBBH: the drug last chosen in the drug list for a change or a
// deletion; the change window loads it.
qint64& CurrentYPZL_NBBH();

// Module1.GetRecordCount: the rows of a table or saved query under a condition.
inline qint32 GetRecordCount(const QString& source, const search::SearchCondition& condition = {})
{
    return search::GetRecordCount(state().database(), source, condition);
}

}  // namespace his::drugbook
