#pragma once

#include "db.h"

#include <QString>

// Whole-file work on data files: the backup, the copy of the empty data file
// and the compaction. A data file that a desk has open may hold its latest
// pages in its write-ahead log, so a data file is never copied as a bare main
// file while it may be in use: the backup reads it through the engine, and a
// file is only replaced when no desk has it open, in one rename, so a failure
// half-way leaves the old file as it was.
namespace his::datakeeper {

// Writes the data file `source` as it stands (every committed change, also one
// still in a desk's write-ahead log) to `target`, encrypted with the database
// password. False, with the reason in *why, when `target` is open in a desk or
// any step fails; `target` is then unchanged.
bool backupDataFile(const QString& source, const QString& target, QString* why);
// The same for the data file a desk has open, read through its connection.
bool backupDataFile(db::Database& source, const QString& target, QString* why);

// Copies the empty data file `mdb` beside the programs to `target`, with the
// same rules for an existing `target`.
bool copyEmptyDataFile(const QString& target, QString* why);

enum class Compaction {
    Done,       // the compacted file has replaced the chosen one
    NotCopied,  // compacted, but the result could not replace the chosen file
    Failed,     // refused or failed before (in use, no BackUp folder, no data file)
};

// Compacts the data file at `path` through BackUp\Tmp.yy beside the programs.
// Refused while a desk has the file open, and while another compaction of
// this program folder is at work; while it works no desk can open it.
Compaction compactDataFile(const QString& path, QString* why);

// The compaction's temporary file, BackUp\Tmp.yy beside the programs.
QString compactionTempFile();

}  // namespace his::datakeeper
