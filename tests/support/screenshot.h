#pragma once

// What the screenshot tools share (programs run by hand under xvfb-run, not
// CTest tests): where the pictures go and how a window is grabbed.

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace his::test {

// The folder named on the command line, else the current one.
inline QString& screenshotFolder()
{
    static QString folder;
    return folder;
}

inline void setScreenshotFolder(int argc, char** argv)
{
    screenshotFolder() = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
}

// Grabs the window as it is shown now into NAME (a file name in the folder).
inline void grab(QWidget* w, const QString& name)
{
    QApplication::processEvents();
    const QString path = QDir(screenshotFolder()).filePath(name);
    std::printf("%s %s\n", w->grab().save(path) ? "wrote" : "could not write", qPrintable(path));
}

}  // namespace his::test
