#pragma once

#include "databaseopener.h"

namespace his::desk {

// A working desk's module state: its open data file and the signed-in user.
struct DeskState {
    OpenDataFile data;
    qint32 YH = 0;

    bool hasDatabase() const { return data.database && data.database->isOpen(); }
    db::Database& database() const;
};

DeskState& state();

// The desk's module routines.
QString GetYHM();          // the signed-in user's name, or empty text
bool GetSFJSCSH();
void CloseDB() noexcept;
// Names the signed-in user (number and name) in what a database server shows
// of the desk's connection; the sign-in goes on whatever the server says.
void NameSessionUser() noexcept;   // closing twice, or a database never opened, does nothing

}  // namespace his::desk
