#pragma once

#include "borderlessdialog.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <future>
#include <optional>

class QFrame;
class QLabel;

namespace his::desk {
class PictureButton;
}

namespace his::datadesk {

// The current data file's place as datakeeper reads it, read on a thread of
// its own; nothing where it cannot be read (the library not to be had, the
// settings file refused). A thread that cannot be had reads nothing.
std::future<std::optional<QString>> readLocationAhead();

// "数据库管理": the database desk's one window. Its picture buttons hand the
// upkeep of the data files to datakeeper and the upgrade to the
// DatabaseUpgrade component; the label at the bottom shows where the current
// data file lies.
class Manager : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit Manager(QWidget* parent = nullptr);

    // Sets every button to its normal picture, then `button` to picture `id`.
    void SetImagePicture(desk::PictureButton* button, int id);
    // Writes the current data file's place into the location label.
    void ShowDQSJKWZ();
    // The place read beside the desk's start (readLocationAhead), which the
    // window's first showing writes instead of reading it again; where that
    // read found nothing (the library or the settings file refused it) the
    // showing reads it, and reports what refuses it, as without.
    void takeLocationReadAhead(std::future<std::optional<QString>> location);

    desk::PictureButton* button(const QString& control) const;
    desk::PictureButton* litButton() const;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Only the close picture and 退出系统 end the desk: Esc does not.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // What every activation does: the first button lit, the label rewritten.
    void activated();
    void clicked(desk::PictureButton* b);
    // Picture `id` of a button (n normal, n + 1 lit), painted when first asked for.
    QPixmap picture(int id);

    QFrame* m_block;
    QLabel* m_location;
    QList<desk::PictureButton*> m_buttons;
    QHash<int, QPixmap> m_pictures;  // the pictures painted so far
    std::future<std::optional<QString>> m_locationAhead;
    bool m_shownOnce = false;
    bool m_away = false;
};

}  // namespace his::datadesk
