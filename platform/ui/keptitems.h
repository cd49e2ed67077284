#pragma once

#include <QStyledItemDelegate>

namespace his::ui {

// An item delegate that paints each item as QStyledItemDelegate does, but
// through a picture of it kept for what it shows: its text, font, colours,
// background, state, alignment and size, and its view's style. A view that
// paints the same items again (a list shown again, a sheet refreshed, a row
// chosen and left) copies their pictures instead of laying out and drawing
// their texts anew. The picture holds what lies under the item as well (the
// view's background and its row's panel), so that it is the item's pixels
// as the view paints them. Items with an icon or a check box, the current
// item of a focused view, or items painted other than straight onto a view
// are painted as they are.
class KeptItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // How many pictures are kept now, for all views.
    static qsizetype keptPictures();

protected:
    // Paints the item itself, into its picture or, when it has none, onto
    // the view: as QStyledItemDelegate does.
    virtual void paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace his::ui
