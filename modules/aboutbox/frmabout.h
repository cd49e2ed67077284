#pragma once

#include <QDialog>

class QLabel;

namespace his::aboutbox {

// The picture of the About box: 101 setup, 102 stock, 103 outpatient,
// 104 inpatient, 105 maintenance desk.
int& pictureNumber();

// "关于我的应用程序": the desk's picture, the program's version and buttons
// to close, to open the help and to start the system-information tool.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    void StartSysInfo();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* m_picture;
    QLabel* m_version;
    QLabel* m_close;
    QLabel* m_help;
    QLabel* m_sysInfo;
};

}  // namespace his::aboutbox
