#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The views that code reads join by join, declared once as data: the schema's
// CREATE VIEW is made from the declaration.
namespace his::views {

// One table of a view: its alias, how it is joined (empty for the view's
// first table) and the view's columns that come from it, each under its own
// name.
struct Join {
    QString alias;
    QString table;
    QString on;  // the join's condition; empty for the first table
    QStringList columns;

    // " LEFT JOIN table AS alias ON on" (the first table: "table AS alias").
    QString clause() const;
};

// A view of one table and rows joined to it, each join meeting at most one
// row (by that row's key) and hiding no row of the first table.
struct View {
    QString name;
    QList<Join> joins;  // the first is the view's own table

    QString createStatement() const;
};

// M_CF_CX: one row per prescription with its patient, department, doctor
// and creator.
const View& prescriptions();

// Every declared view's CREATE VIEW, in one script.
QString createScript();

}  // namespace his::views
