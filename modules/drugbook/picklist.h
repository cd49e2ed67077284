#pragma once

#include "borderlessdialog.h"

class QLineEdit;
class QListWidget;

namespace his::drugbook {

// One pick list of the drug windows: the categories (K_YPLBB) or the smallest
// sales units (K_ZSXSLDWB).
struct PickListKind {
    QString window, caption;          // yplb "药品类别" / zsxsldw "最少销售量单位"
    QString addWindow, addCaption;    // yplb_A / zsxsldw_A
    QString editWindow, editCaption;  // yplb_E / zsxsldw_E
    QString table;
    QString drugField;                // YPLB_NBBH / ZSXSLDW_NBBH
    QString emptyName;                // the message for an empty name
    QString inUse;                    // the in-use message's first line
    bool lastAfterAdd;                // the list window selects the last entry after its add dialog
};

// The list window: List1 (entries "*" & name for built-in ones), Command1
// 增加(A), Command2 修改(E), Command3 删除(R), Command4 关闭(ESC).
class PickListWindow : public ui::BorderlessDialog {
    Q_OBJECT
public:
    static const PickListKind& categories();
    static const PickListKind& units();

    PickListWindow(const PickListKind& kind, QWidget* owner = nullptr);
    bool load();

    const PickListKind& kind() const { return m_kind; }
    QListWidget* List1() const { return m_list; }

    // Fills the list again and selects its first entry.
    void UpdataList1();
    // True when a drug refers to the entry.
    bool examInK_YPZLB(qint64 entry);

private:
    void add();
    void rename();
    void remove();

    const PickListKind& m_kind;
    QListWidget* m_list = nullptr;
};

// The add dialog (adding) or the rename dialog of a list window: Text1
// "名称：", Command1 增加(A) / 修改(E), Command2 取消(ESC).
class PickNameDialog : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Rename };
    PickNameDialog(Mode mode, PickListWindow& list);
    // Rename: finds the entry selected in the list window; false: it is gone.
    bool load();

    // AddToK_YPLBB / AddToK_ZSXSLDWB.
    void addRow();

private:
    void save();

    Mode m_mode;
    PickListWindow& m_listWindow;
    QLineEdit* m_name = nullptr;
    qint64 m_row = 0;
    QString m_oldName;
    int m_position = 0;
};

}  // namespace his::drugbook
