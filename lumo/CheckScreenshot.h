#pragma once
// For the run command's check alone (a switch no user is told of): once the main window is shown
// and the controller answers, a picture of the window as a person sees it is saved, then one of
// its dashboard view (the ribbon's "Dashboard" clicked, and the view it had clicked back), and the
// program says so on standard error for each. It leaves the program as it found it.
//
// Threads: the user-interface thread, every call and the timer.

#include <filesystem>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

class CCheckScreenshot : public QObject {
public:
    static constexpr const char* kSwitch = "--check-screenshot";
    // How long the window is left to settle after the controller answered: the dashboard and the
    // status bar repaint with the connection first.
    static constexpr int kSettleMs = 1500;
    static constexpr int kPollMs = 200;

    // The file named by "--check-screenshot FILE" or "--check-screenshot=FILE"; none without it.
    static std::optional<std::filesystem::path> FileFromArguments(const QStringList& arguments);

    // window gives the main window while there is one; connected tells whether the controller
    // answers. Both are asked on the timer only.
    CCheckScreenshot(std::filesystem::path file, std::function<QWidget*()> window, std::function<bool()> connected);

    // The dashboard's picture beside the main one: "<stem>-dashboard.png".
    static std::filesystem::path DashboardFile(const std::filesystem::path& file);

    // Saves the window's picture now into file; FALSE (and said why) when it could not be written.
    static bool Save(QWidget& window, const std::filesystem::path& file);
    // Both pictures were taken (the dashboard's only where the window has the button).
    bool Saved() const { return m_eStage == EStage::Done && m_bSaved; }
    bool Finished() const { return m_eStage == EStage::Done; }

private:
    enum class EStage { Main, Dashboard, Done };
    void OnPoll();
    void Finish(bool bSaved);

    std::filesystem::path m_file;
    std::function<QWidget*()> m_window;
    std::function<bool()> m_connected;
    QTimer m_timer;
    int m_nSettledMs = 0;   // time the window has been shown with the controller answering
    EStage m_eStage = EStage::Main;
    QString m_strViewBefore;   // the view button that was checked before the dashboard's picture
    bool m_bSaved = false;
};
