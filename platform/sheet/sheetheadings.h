#pragma once

#include <QTableView>

namespace his {

// The heading rows of a long list kept in view: a second view of the same
// model and selection laid over the top of the sheet's view, showing rows
// 1..rows, whenever the sheet's rows have scrolled away from the top. Its
// columns follow the sheet's widths and horizontal scroll; clicks on it do
// nothing. Not shown while the sheet shows its first row.
class SheetHeadings : public QTableView {
public:
    SheetHeadings(QTableView* sheet, int rows);
    int rows() const { return m_rows; }

    // The height the heading rows take over the sheet while they show; 0
    // while hidden.
    int coveredHeight() const;
    // Takes the sheet's columns, heading rows, spans and font again and
    // shows or hides itself for the sheet's scroll position.
    void follow();
    // The same once the event loop turns (after a template's layout).
    void followLater();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int headingHeight() const;

    QTableView* m_sheet;
    int m_rows;
    bool m_pending = false;
};

}  // namespace his
