#include "listchoice.h"

#include <QEvent>
#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace his::ui {

namespace {

// Tells a move of the current item by a mouse press (the click that follows
// chooses) from one by the keyboard.
class PressWatch : public QObject {
public:
    explicit PressWatch(QObject* parent) : QObject(parent) {}
    bool pressed = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            pressed = true;
        else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::FocusOut || e->type() == QEvent::Leave)
            pressed = false;
        return false;
    }
};

}  // namespace

void chooseOnClickOrMove(QAbstractItemView* list, std::function<void(const QModelIndex&)> choose)
{
    auto* watch = new PressWatch(list);
    list->viewport()->installEventFilter(watch);
    QObject::connect(list, &QAbstractItemView::clicked, list, [choose](const QModelIndex& index) {
        if (index.isValid())
            choose(index);
    });
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list,
                     [list, watch, choose](const QModelIndex& current, const QModelIndex&) {
                         if (!current.isValid() || watch->pressed || !list->hasFocus())
                             return;
                         // The focus coming in makes the first row current
                         // without selecting it.
                         QItemSelectionModel* selection = list->selectionModel();
                         if (!selection->isSelected(current) && !selection->hasSelection())
                             selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                         choose(current);
                     });
}

}  // namespace his::ui
