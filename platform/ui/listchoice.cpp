#include "listchoice.h"

#include <QEvent>
#include <QTreeWidget>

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

void chooseOnClickOrMove(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> choose)
{
    auto* watch = new PressWatch(list);
    list->viewport()->installEventFilter(watch);
    QObject::connect(list, &QTreeWidget::itemClicked, list, [choose](QTreeWidgetItem* item) {
        if (item)
            choose(item);
    });
    QObject::connect(list, &QTreeWidget::currentItemChanged, list,
                     [list, watch, choose](QTreeWidgetItem* current, QTreeWidgetItem*) {
                         if (!current || watch->pressed || !list->hasFocus())
                             return;
                         // The focus coming in makes the first item current
                         // without selecting it.
                         if (!current->isSelected() && list->selectedItems().isEmpty())
                             current->setSelected(true);
                         choose(current);
                     });
}

}  // namespace his::ui
