#pragma once

#include "deskconfig.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace his::desk {

class EarlyStart;
class InstanceLock;
class frmLogin;
class Manager;

// The frame of a working desk: the menu, the four-panel status bar and its
// clock (made when the start reaches it, after the sign-in, or when a panel
// is first written; on the setup desk, whose frame shows first, while its
// database opens).
class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    enum class Start { Running, SecondInstance, OpenFailed, NoUser, HandedOver };

    explicit MDIForm1(const DeskConfig& config, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The start-up sequence, run before the frame shows: one instance, the
    // data file, the user, the setup test, the status bar and the menu.
    // Anything but Running means the desk ends. With `early`, the lock and
    // the open it began are taken from it instead of being taken here.
    Start load(const QStringList& arguments, EarlyStart* early = nullptr);
    // The user the setup desk's command line names (its arguments after the
    // program), as load() reads it; nothing where they name none.
    static std::optional<qint32> handedOverUser(const QStringList& arguments);

    const DeskConfig& config() const { return m_config; }
    Manager* manager() const { return m_manager; }
    frmLogin* login();

    // Rewrites all four panels; `yearMonth` writes panel 1 without the day.
    void ShowZTL(bool yearMonth = false);
    void fillStatusBar(const QString& fallback);
    void refreshUserPanel();
    // Panel 1 shows the period in force again, as another desk's 日结 or 月结
    // may have moved it: when the desk becomes active and every few seconds.
    void refreshPeriodPanel();
    QString panelText(int panel) const;

    // The desk's own buttons.
    void signInAgain();
    void lockScreen();
    void changePassword();
    void exitDesk();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    Start startUp(const QStringList& arguments, EarlyStart* early);
    void makeStatusBar();
    bool handOverToSetup();
    void tick();
    void showHelp();
    void closeDatabase();

    const DeskConfig& m_config;
    std::unique_ptr<InstanceLock> m_instance;
    QLabel* m_panels[4] = {};
    QTimer* m_timer = nullptr;
    frmLogin* m_login = nullptr;
    Manager* m_manager = nullptr;
    bool m_ownsDatabase = false;
    bool m_periodShown = false;      // panel 1 holds a period
    bool m_periodYearMonth = false;  // in its year-and-month form
    int m_ticks = 0;
};

}  // namespace his::desk
