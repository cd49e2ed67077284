#pragma once

#include "borderlessdialog.h"

class QComboBox;
class QPushButton;

namespace his::incomestats {

class SRTJ;

// 选择科室 (mzks) and 选择医生 (mzys): the department, or the department and
// its doctor, whose income 确定(A) lists.
class Chooser : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Kind { Department, Doctor };
    Chooser(Kind kind, SRTJ& srtj, QWidget* owner);

    void AddToCombo1MZKS();
    void AddToCombo2(const QString& department);

    Kind kind() const { return m_kind; }
    QComboBox* Combo1() const { return m_combo1; }
    QComboBox* Combo2() const { return m_combo2; }

private:
    void departmentChanged();
    void ok();

    Kind m_kind;
    SRTJ& m_srtj;
    QComboBox* m_combo1;
    QComboBox* m_combo2 = nullptr;
    QPushButton* m_ok;
};

}  // namespace his::incomestats
