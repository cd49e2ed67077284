#pragma once

// The layer's SQL dialect and its translation for the server.
//
// Statements and schema scripts are written once, in the embedded engine's
// SQL, and run there as written. For the server they pass through here:
// a statement is read as a list of tokens
//
//   text      ::= { token }
//   token     ::= space | comment | quoted-text | dollar-text | quoted-name
//               | word | number | mark | symbol
//   comment   ::= "--" { any but newline } | "/*" { any } "*/"
//   quoted-text ::= "'" { any but "'" | "''" } "'"
//   dollar-text ::= "$" [ tag ] "$" { any } "$" [ tag ] "$"   (the server's own, as it is)
//   quoted-name ::= '"' { any but '"' | '""' } '"'
//   word      ::= ( letter | "_" ) { letter | digit | "_" | "$" }
//   number    ::= digit { letter | digit | "." }
//   mark      ::= "?"                                       (a value bound by position)
//   symbol    ::= any other single character but "`"; "::" is the server's cast
//
// and given back in the server's words, token by token:
//   - each mark `?` becomes `$1`, `$2`... in order;
//   - a quoted name is folded to lower case, as the server folds unquoted
//     names, so that "K_KCB.YPSL" names what the schema made;
//   - LIKE becomes ILIKE (the embedded LIKE ignores the case of Latin
//     letters), trim( becomes btrim(, and datetime('now', 'localtime')
//     becomes the local time as the same text;
//   - the rest goes as it is.
// In a schema script also (schemaForServer):
//   - INTEGER becomes BIGINT and REAL DOUBLE PRECISION, and a column
//     INTEGER PRIMARY KEY AUTOINCREMENT a BIGINT identity column;
//   - a TEXT column with COLLATE NOCASE a CITEXT column (the collation gone);
//   - a line "-- server: statement" the statement (what only the server has).
//
// What the translation would get wrong is refused with a DbError before
// anything goes to the server: an unfinished quoted text,
// quoted name, comment or dollar text; marks other than a bare `?` (`?1`,
// `:name`, `@name`, `$1`); names in backticks; and the embedded engine's own
// words that the server lacks or reads otherwise: GLOB, REGEXP, PRAGMA,
// ATTACH, DETACH, AUTOINCREMENT and COLLATE outside a schema's column,
// INSERT OR REPLACE (or IGNORE, ABORT, FAIL, ROLLBACK; a trigger's INSERT OR
// UPDATE is the server's own), REPLACE INTO, ROWID, and the functions
// ifnull, iif, group_concat, instr, printf, strftime, julianday, typeof,
// total, last_insert_rowid, changes and datetime but for the local time.
// A translated text without marks translates again to itself.

#include <QString>
#include <QStringList>

namespace his::db::dialect {

// `sql` in the server's words; `count` receives the number of marks.
// Throws DbError (operation "translate") for what it refuses.
QString statementForServer(const QString& sql, int* count = nullptr);

// One schema script in the server's words; the tables with a number column
// (NBBH ... AUTOINCREMENT) are added to `numberedTables`. Throws DbError
// for what it refuses.
QString schemaForServer(const QString& script, QStringList* numberedTables = nullptr);

// The names a statement or condition uses: its words and quoted names,
// upper-cased, in order; not its quoted texts, numbers or comments. Throws
// DbError for a text the translation refuses.
QStringList names(const QString& sql);

}  // namespace his::db::dialect
