#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace his::ui {

// "服务器数据库": the address of a database on a server, typed field by field
// beside the file dialog. The address carries no password: that comes from
// the database password setting.
class ServerAddressDialog : public QDialog {
    Q_OBJECT
public:
    // `address` fills the fields when it is a server address.
    explicit ServerAddressDialog(QWidget* parent = nullptr, const QString& address = {});

    // postgresql://[user@]host[:port]/dbname, or empty while a field needed
    // is empty or the port is no port.
    QString address() const;

private:
    void update();

    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace his::ui
