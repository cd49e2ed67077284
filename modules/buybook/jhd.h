#pragma once

#include <functional>

#include "borderlessdialog.h"
#include "buymodule.h"

#include <memory>

class QPushButton;

namespace his {
class SheetGrid;
}

namespace his::buybook {

// 进货单: the current receipt as a printable sheet (F1Book1): the title with
// the hospital's name, the header cells, one row per line from row 5 and the
// totals row. The sheet holds a transaction for its whole life, begun at its
// load (inside the new header's transaction on the new-receipt road):
// 保存(S) with at least one line commits it (and the new header's) before the
// window closes; a failed commit keeps the window open with its work. Every
// other way out rolls everything back, lines and stock included.
class jhd : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit jhd(BuyState& state, QWidget* owner = nullptr);
    ~jhd() override;
    // Begins the sheet's transaction; false when it cannot begin.
    bool load();

    // Reads the receipt anew: title, header and lines.
    void Form_Activate();
    // Writes the header cells; false when the receipt is gone (deleted at
    // another desk).
    bool AddToJHDXX();

    SheetGrid* F1Book1 = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void execChild(QDialog& child);
    void removeLine();
    // A handler's work in the receipt's transaction: a transaction the
    // engine ended under it (a lost connection) closes the window.
    bool guard(const std::function<void()>& work);
    void save();

    BuyState& m_state;
    std::unique_ptr<db::Transaction> m_transaction;
    bool m_shown = false;
};

}  // namespace his::buybook
