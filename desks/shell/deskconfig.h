#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace his::desk {

class Manager;

// One picture button of a desk's menu.
struct MenuButton {
    QString control;   // the control's name, e.g. "Picture1"
    int bitmap;        // n: normal picture n, lit picture n + 1
    QString caption;   // the caption drawn in the picture
    int block;         // framed block, from 0 at the top
    int row;           // row within the block, from 0
    int column;        // 0 left, 1 middle, 2 right
    int width = 170;   // pixels as drawn (the pictures are 40 high)
    std::function<void(Manager&)> action;
};

struct DeskConfig {
    QString program;          // "clinicdesk"
    QString systemTitle;      // the frame's caption
    QString deskName;         // the menu's caption, "门诊划价"
    bool setupDesk = false;   // takes its user from the command line
    // The status bar's data-file fallback at start-up when no path is recorded.
    QString startupFallback = QStringLiteral("db1.mdb");
    // The picture lit when the menu loads: the first button's n + 1, or n.
    bool firstButtonLit = false;
    QList<MenuButton> buttons;  // the first is the desk's first button
};

// The five working desks.
const DeskConfig& setupdesk();
const DeskConfig& clinicdesk();
const DeskConfig& admindesk();
const DeskConfig& stockdesk();
const DeskConfig& warddesk();
const DeskConfig* deskByProgram(const QString& program);

}  // namespace his::desk
