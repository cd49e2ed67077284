#include "serveraddress.h"

#include "widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace his::ui {

namespace {
// An address without a port shows this one, and address() leaves it out again, so both directions
// agree.
constexpr int kDefaultPort = 5432;
}

ServerAddressDialog::ServerAddressDialog(QWidget* parent, const QString& address) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerAddress"));
    setWindowTitle(QStringLiteral("服务器数据库"));
    setFont(systemFont(9));

    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("Host"));
    m_port = new QLineEdit(QString::number(kDefaultPort), this);
    m_port->setObjectName(QStringLiteral("Port"));
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_database = new QLineEdit(this);
    m_database->setObjectName(QStringLiteral("Database"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("User"));

    const QUrl url(address);
    // A plain file path has no host, so it leaves the fields empty and the port at its default.
    if (url.isValid() && !url.host().isEmpty()) {
        m_host->setText(url.host());
        m_port->setText(QString::number(url.port(kDefaultPort)));
        m_database->setText(url.path().mid(1));
        m_user->setText(url.userName());
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器(&H)："), m_host);
    form->addRow(QStringLiteral("端口(&P)："), m_port);
    form->addRow(QStringLiteral("数据库(&D)："), m_database);
    form->addRow(QStringLiteral("用户(&U)："), m_user);

    auto* note = new QLabel(QStringLiteral("密码由数据库密码设置给出。"), this);
    note->setObjectName(QStringLiteral("Note"));

    m_ok = makeButton(QStringLiteral("确定(O)"), this, QStringLiteral("OK"));
    m_cancel = makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Cancel"));
    // This small window names its default: Enter in a field confirms.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(buttons);

    for (QLineEdit* e : {m_host, m_port, m_database, m_user})
        connect(e, &QLineEdit::textChanged, this, &ServerAddressDialog::update);
    // The fields were filled before the signals were connected, so the button's first state is set
    // here.
    update();
    setTabOrder(m_host, m_port);
    setTabOrder(m_port, m_database);
    setTabOrder(m_database, m_user);
    setTabOrder(m_user, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_host->setFocus();
}

QString ServerAddressDialog::address() const
{
    const QString host = m_host->text().trimmed();
    const QString database = m_database->text().trimmed();
    bool portOk = false;
    const int port = m_port->text().trimmed().toInt(&portOk);
    // The validator tolerates an empty field during typing, so the port is checked again; empty
    // text fails toInt.
    if (host.isEmpty() || database.isEmpty() || !portOk || port < 1 || port > 65535)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    if (port != kDefaultPort)
        url.setPort(port);
    const QString user = m_user->text().trimmed();
    if (!user.isEmpty())
        url.setUserName(user);
    url.setPath(QLatin1Char('/') + database.toLower());
    // setHost refuses text that cannot be a host, such as one with a space inside; the result is
    // then empty.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString();
}

// Hides QWidget::update(): within this class the bare name refreshes the button.
void ServerAddressDialog::update() { m_ok->setEnabled(!address().isEmpty()); }

}  // namespace his::ui
