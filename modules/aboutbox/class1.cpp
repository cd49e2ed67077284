/*
 * Opens the About box with the picture of the desk that asks, through one helper that runs it
 * modally.
 */
#include "class1.h"

#include "frmabout.h"

namespace his::aboutbox {

namespace {
void show(int picture)
{
    // Set before the window is constructed, since its constructor draws the picture.
    pictureNumber() = picture;
    frmAbout window;
    window.exec();
}
}  // namespace

void Class1::ShowAboutCSH() { show(101); }
void Class1::ShowAboutKCGL() { show(102); }
void Class1::ShowAboutMZHJ() { show(103); }
void Class1::ShowAboutZYGL() { show(104); }
void Class1::ShowAboutXTWH() { show(105); }

}  // namespace his::aboutbox

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IAboutBox::ClassId) == 0)
        return new his::aboutbox::Class1;
    return nullptr;
}
