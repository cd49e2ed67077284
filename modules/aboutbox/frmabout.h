#pragma once

#include <QDialog>

#include <QLabel>

#include <functional>

namespace his::aboutbox {

// One of the box's picture buttons. It takes the focus from Tab or a click
// and shows its lit picture while it has it; Enter or Space presses it as a
// click does, and the arrow keys move to the button beside it.
class AboutButton : public QLabel {
public:
    AboutButton(const QString& caption, const QRect& at, QWidget* parent);
    std::function<void()> pressed;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void show(bool lit);
    QString m_caption;
};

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
    AboutButton* m_close;
    AboutButton* m_help;
    AboutButton* m_sysInfo;
};

}  // namespace his::aboutbox
