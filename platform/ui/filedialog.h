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
};

// The chosen path, or the empty text when cancelled. Tests answer instead.
QString chooseFile(QWidget* parent, const FileRequest& request);

using FileResponder = std::function<QString(const FileRequest&)>;
void setFileResponder(FileResponder responder);  // empty: show real dialogs

}  // namespace his::ui
