#pragma once

#include "borderlessdialog.h"
#include "modulestate.h"
#include "referencepattern.h"

class QPushButton;

namespace his {
class SheetGrid;
}

namespace his::reference {

class ReferenceDialog;

// The list window of departments (ksxx), doctors (ysxx) or fee items
// (mzjfxm): the rows of the pattern's table in the sheet F1Book1, with
// 增加(A), 修改(E), 删除(R), 打印(预览) and 关闭(ESC). With an owner (the
// doctors' departments) the owner rows stand in a second sheet, F1Book2, from
// which the user chooses whose rows are listed. Every user may open the list;
// its dialogs and its delete button test the rights.
class ReferenceList : public ui::BorderlessDialog {
    Q_OBJECT
public:
    ReferenceList(const ReferencePattern& pattern, const ModuleState& state, QWidget* owner = nullptr);
    ~ReferenceList() override;

    // The opening: with an owner, fills the owner sheet and chooses its first
    // row. Runs before the window shows.
    void open();
    // Refills the list (with an owner: for the owner sheet's active row).
    void Form_Activate();
    // Fills the list; with an owner, for row `ownerRow` of the owner sheet.
    void AddToF1Book1(int ownerRow = 0);
    // The chosen owner row's number (0: all owners, or none chosen).
    qint64 szksNBBH() const { return m_chosenOwner; }

    SheetGrid* sheet() const { return m_sheet; }
    SheetGrid* ownerSheet() const { return m_ownerSheet; }

    // Shows the list modally: the opening, then the window.
    static void show(const ReferencePattern& pattern, const ModuleState& state);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fill(int ownerRow);
    void fillOwners();
    void chooseOwner(int row, int col);
    bool isDataRow(const SheetGrid* grid, int row) const;
    qint64 keyOf(const SheetGrid* grid, int row) const;
    void add();
    void change(int row, int col);
    void remove();
    void print();
    // Runs a dialog over the list; the list refills when it closes.
    void runDialog(ReferenceDialog& dialog);

    const ReferencePattern& m_pattern;
    ModuleState m_state;
    SheetGrid* m_sheet = nullptr;
    SheetGrid* m_ownerSheet = nullptr;
    qint64 m_chosenOwner = 0;
    int m_chosenRow = 0;  // the owner sheet's row of m_chosenOwner
    bool m_shownOnce = false;
};

}  // namespace his::reference
