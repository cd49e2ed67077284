#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace his::ui {

struct FileRequest {
    enum class Kind { Open, Save } kind = Kind::Open;
    QString caption;
    QString folder;         // initial folder
    QString filter;         // Qt form, e.g. "医院数据库(*.yy)"
    QString defaultSuffix;  // without the dot, e.g. "yy"
    // The dialog also offers a database on a server (服务器数据库): its
    // address (postgresql://host[:port]/dbname) is then the answer.
    bool allowServer = false;
};

// The chosen path (or server address), or the empty text when cancelled.
// Tests answer instead.
QString chooseFile(QWidget* parent, const FileRequest& request);

using FileResponder = std::function<QString(const FileRequest&)>;
void setFileResponder(FileResponder responder);  // empty: show real dialogs

}  // namespace his::ui
