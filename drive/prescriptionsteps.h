#pragma once

// A clerk's steps on the outpatient prescription windows, through their
// real controls: the patient of the first dialog, then on the sheet a drug
// line through the drug dialog, a fee line through the fee dialog and the
// payment in cash.

#include "driver.h"

#include <QTreeView>

namespace his::test {

// In the first dialog of a prescription: the patient's name and age.
inline void fillPatient(QDialog* w, const QString& name, const QString& age)
{
    type(w, "Text1", name);
    type(w, "Text2", age);
}

// Inside the drug dialog: search, choose the drug, type the quantity, add.
inline void addDrugLine(QDialog* w, const QString& code, int drugRow, const QString& quantity)
{
    auto* search = control<QLineEdit>(w, "Text1");
    if (!search)
        return;
    search->setText(code);
    QTest::keyClick(search, Qt::Key_Return);
    auto* list = control<QTreeView>(w, "ListView1");
    if (!list)
        return;
    QVERIFY(drugRow < list->model()->rowCount());
    clickIndex(list, list->model()->index(drugRow, 1));
    type(w, "Text5", quantity);
    click(w, "CommandButton1");
}

// On the prescription sheet: opens the drug dialog and adds one line.
inline void drugLine(QDialog* sheet, const QString& code, int row, const QString& quantity)
{
    inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) { addDrugLine(w, code, row, quantity); });
}

// On the prescription sheet: opens the fee dialog and adds one line.
inline void feeLine(QDialog* sheet, const QString& item, const QString& amount)
{
    inModal([&] { click(sheet, "Command8"); }, [&](QDialog* w) {
        chooseCombo(w, "Combo1", item);
        type(w, "Text1", amount);
        click(w, "CommandButton1");
    });
}

// On the prescription sheet: pays in cash with the amount due received (or
// `handed`). The payment window comes and goes within the call: nothing of
// it is left waiting for a later window.
inline void payCash(QDialog* sheet, const QString& handed = {})
{
    inModal([&] { click(sheet, "Command2"); }, [&](QDialog* w) {
        if (!handed.isEmpty())
            type(w, "Text3", handed);
        click(w, "CommandButton1");
    });
}

}  // namespace his::test
