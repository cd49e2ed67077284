#pragma once

// SearchBuilder: the query window of a result list. Six condition rows
// (ConditionRow 1 to 6, controls with index i = row - 1):
//   Combo1_i  the field list: every row of the query-field table (caption
//             `cxmc`, item data the code `BH`);
//   Combo3_i  the operator list, refilled when the field changes;
//   Text1_i, Combo4_i, DTPicker1_i  the value editors, one visible at a time
//             (the date picker only in windows with date fields);
//   Combo2_(i-1)  for rows 2 to 6, the join list "和" (and) / "或" (or).
// Buttons "查询(F)" CommandButton1 and "取消(ESC)" CommandButton2, the hidden
// Label1 with the last condition built (a double click on the background
// shows or hides it), the close picture.
//
// An instance derives from it and supplies the kinds of its field codes, its
// pick lists, its rights test, its result window and any restriction:
//
//   class ypzlcx : public search::SearchBuilder {
//       FieldKind editorKind(qint64 code) const override;
//       void fillPickList(int i, qint64 code, QComboBox* list) override;
//       bool admitted() override;            // the rights test of the load
//       void showResult() override;          // the result list, modally
//   };
//   ypzlcx w(...); if (w.load()) w.exec();
//
// The columns that the field table names (`zdm`) are checked against the
// columns of the result's saved query and quoted; typed values are bound.

#include "borderlessdialog.h"
#include "condition.h"

#include <QList>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace his::search {

class SearchBuilder : public ui::BorderlessDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 6;

    struct Setup {
        QString objectName;     // e.g. "ypzlcx"
        QString caption;        // e.g. "药品种类查询"
        QString fieldTable;     // e.g. "sys_ypzlcx"
        // The table whose `zdm` gives a field's column, looked up by `BH`;
        // empty: the field table itself.
        QString columnTable;
        QString fieldOrder = QStringLiteral("BH");  // the order of the field lists
        QString view;           // the result's saved query, e.g. "K_YPZLB_CX"
        bool dates = false;     // rows have date pickers
        int rowsTop = 600;      // twips from the top to the first row (room for controls above)
        bool framed = false;    // a blue rounded frame around the rows
    };

    SearchBuilder(db::Database& db, const Setup& setup, QWidget* owner = nullptr);

    // The load: fills the field lists and their starting entries, sets the
    // join lists to "和", then runs the rights test; false: refused (the
    // window must not show).
    bool load();

    // The condition of the rows as they stand, with the instance's restriction.
    SearchCondition MakeSearchString();

    void AddToCombo1();
    // The column of the field chosen in row i, or an empty text when the code
    // is no longer in the field table (`found` false) or names no column of
    // the saved query; quoted.
    QString getCombo1ZDM(int i, bool* found = nullptr);
    QString getcombo3sqlM(int i) const;
    // The join in front of row i + 1: "and" or "or".
    QString getcombo2sqlM(int i) const;

    QComboBox* Combo1(int i) const { return m_rows.at(i).field; }
    QComboBox* Combo3(int i) const { return m_rows.at(i).op; }
    QComboBox* Combo4(int i) const { return m_rows.at(i).pick; }
    QLineEdit* Text1(int i) const { return m_rows.at(i).text; }
    QDateEdit* DTPicker1(int i) const { return m_rows.at(i).date; }
    QComboBox* Combo2(int i) const { return m_joins.at(i); }
    QLabel* Label1() const { return m_label1; }

protected:
    // The kind that decides a row's editor and operators.
    virtual FieldKind editorKind(qint64 code) const = 0;
    // The kind that decides a row's condition; by default the editor's.
    virtual FieldKind conditionKind(qint64 code, const QString& caption) const;
    // Refills the pick list of row i for the field `code` (select its first entry).
    virtual void fillPickList(int i, qint64 code, QComboBox* list);
    // The rights test of the load (shows the refusal itself).
    virtual bool admitted() = 0;
    // Shows the result window modally, owned by this window.
    virtual void showResult() = 0;
    // Added to every condition (without WHERE); none by default.
    virtual QString restriction(db::Params& /*params*/) { return {}; }

    // Field change in row i (Combo1_Click).
    virtual void fieldChanged(int i);

    db::Database& database() const { return m_db; }
    const Setup& setup() const { return m_setup; }
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    struct Row {
        QComboBox* field = nullptr;
        QComboBox* op = nullptr;
        QLineEdit* text = nullptr;
        QComboBox* pick = nullptr;
        QDateEdit* date = nullptr;
    };
    void query();
    // Refuses (with its message) a typed number that its field cannot compare.
    bool valuesInRange();
    void setOperators(int i, const QStringList& ops);

    db::Database& m_db;
    Setup m_setup;
    QList<Row> m_rows;
    QList<QComboBox*> m_joins;
    QLabel* m_label1 = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_viewColumns;  // lower-cased, read at the first check
};

}  // namespace his::search
