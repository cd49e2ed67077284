#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace his {

// The ProgressPanel of a list sheet: the hidden picture box
// `Picture1` holding the label `Label1` "数据处理中", the progress bar
// `ProgressBar1` (when the list has one) and the cancel button `Command3`.
// Shown only while a fill runs; a click on the cancel button emits
// cancelClicked() and hides the panel at once.
class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    ProgressPanel(QWidget* parent, const QString& cancelCaption = QStringLiteral("取消(&Q)"),
                  bool withProgressBar = true);

    QLabel* label() const { return m_label; }
    QProgressBar* progressBar() const { return m_bar; }  // null without a bar
    QPushButton* cancelButton() const { return m_cancel; }

    // Centres the panel over its parent.
    void centre();

Q_SIGNALS:
    void cancelClicked();

private:
    QLabel* m_label;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel;
};

}  // namespace his
