// The main form and the built offline program as two processes: the "Browser" command starts
// LumoOrq attached with the form's folders, a second start ends itself, and each program tells
// the other of its closing. The test is the children's subreaper, so that it reaps the programs
// the form starts detached and sees how they ended.

#include <sys/prctl.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "app/MainRibbon.h"
#include "lumo/tests/ProgramFolders.h"
#include "orvane/foundation/DesktopMessages.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/DesktopBus.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using App::MainForm;

const fs::path kBuiltOrq = LUMO_ORQ_PROGRAM;
const fs::path kSourceDir = LUMO_SOURCE_DIR;
const char* const kDelivered[] = {"Presko.txt", "Images"};
// A guard against a hang, not a measure: a sanitizer build on a loaded machine is slow to start.
constexpr int kGuardMs = 90'000;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class OrqProcess : public testing::Test {
protected:
    void SetUp() override
    {
        m_folders.Make(kBuiltOrq, "LumoOrq", kDelivered);
        for (const auto& [name, value] : m_folders.Environment(kSourceDir)) {
            if (const char* old = std::getenv(name.c_str()))
                m_old.emplace_back(name, old);
            else
                m_old.emplace_back(name, std::nullopt);
        }
        // The test's bus and data folders; the rest of the programs' environment only while the
        // form starts one (the test's own fonts stay as they were).
        ::setenv("XDG_RUNTIME_DIR", m_folders.Runtime().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_folders.Data().c_str(), 1);
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        ASSERT_EQ(m_lumo.Open("Lumo"), 0);
        ASSERT_EQ(m_watcher.Open("Watcher"), 0);
        m_form = std::make_unique<MainForm>();
        m_form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        m_form->InitialUpdate();
        m_form->SetDesktopMessages(&m_lumo);
        m_form->SetOrqProgram(m_folders.Program() / "LumoOrq", Output());
        m_form->SetScanSaveFolder((m_folders.Root() / "scan").wstring());
        m_form->SetOmbrixFolder((m_folders.Root() / "ombrix").wstring());
        m_form->show();
    }
    void TearDown() override
    {
        if (m_form)
            m_form->SetDesktopMessages(nullptr);
        m_form.reset();
        // Whatever still runs ends now.
        for (pid_t pid : m_started)
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        m_watcher.Close();
        m_lumo.Close();
        RestoreEnvironment();
    }
    void RestoreEnvironment()
    {
        for (const auto& [name, value] : m_old) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    fs::path Output() const { return m_folders.Root() / "orq-output.txt"; }
    std::string Said() const { return ReadText(Output()); }
    std::string AttachedLine() const
    {
        return "LumoOrq: attached (save folder " + (m_folders.Root() / "scan").string() + ", automatic-saving folder " +
               (m_folders.Root() / "ombrix").string() + ")";
    }
    void ClickBrowser()
    {
        QToolButton* const pBrowser = m_form->Ribbon().Button(QStringLiteral("Home"), QStringLiteral("Browser"));
        ASSERT_NE(pBrowser, nullptr);
        // The child takes this process's environment.
        for (const auto& [name, value] : m_folders.Environment(kSourceDir))
            ::setenv(name.c_str(), value.c_str(), 1);
        QTest::mouseClick(pBrowser, Qt::LeftButton);
        RestoreEnvironment();
        ::setenv("XDG_RUNTIME_DIR", m_folders.Runtime().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_folders.Data().c_str(), 1);
        if (m_form->OrqProcess().has_value() && *m_form->OrqProcess() > 0)
            m_started.push_back(static_cast<pid_t>(*m_form->OrqProcess()));
    }
    // Runs the event loop until done() holds or the guard ran out.
    template <class Done>
    static bool RunUntil(Done done)
    {
        QElapsedTimer timer;
        timer.start();
        // Each look counts once: done() may take what it looks at.
        for (;;) {
            if (done())
                return true;
            if (timer.elapsed() >= kGuardMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    // The exit status of a child that ended other than pid (which keeps running), or nullopt.
    static std::optional<int> ReapOtherThan(pid_t pid)
    {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended <= 0 || ended == pid)
            return std::nullopt;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Whether the child ended, its status then; run the event loop meanwhile.
    static std::optional<int> WaitForEnd(pid_t pid)
    {
        int status = 0;
        pid_t ended = 0;
        RunUntil([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) == pid; });
        if (ended != pid)
            return std::nullopt;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The broadcasts the watcher endpoint got so far.
    std::vector<std::wstring> Broadcasts()
    {
        std::vector<std::wstring> names;
        while (std::optional<platform::DesktopMessage> message = m_watcher.Receive())
            if (message->kind == platform::DesktopMessage::Kind::Broadcast)
                names.push_back(message->name);
        return names;
    }
    static bool Has(const std::vector<std::wstring>& names, const wchar_t* name)
    {
        return std::find(names.begin(), names.end(), std::wstring(name)) != names.end();
    }

    lumo_test::TestFolder m_root{"orq-process"};
    lumo_test::ProgramFolders m_folders{m_root.Path()};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
    CDesktopMessages m_lumo;
    platform::DesktopBus m_watcher;   // hears every broadcast between the two programs
    std::unique_ptr<MainForm> m_form;
    std::vector<pid_t> m_started;
};

TEST_F(OrqProcess, BrowserStartsOneAttachedChildAndClosingTheMainWindowLeavesItRunningUnattached)
{
    ClickBrowser();
    ASSERT_TRUE(m_form->OrqProcess().has_value());
    const pid_t child = static_cast<pid_t>(*m_form->OrqProcess());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(RunUntil([&] { return Said().find(AttachedLine()) != std::string::npos; })) << Said();

    // A second start finds the first running and ends itself; the record stays the first's.
    ClickBrowser();
    std::optional<int> second;
    ASSERT_TRUE(RunUntil([&] { return (second = ReapOtherThan(child)).has_value(); })) << Said();
    EXPECT_EQ(*second, 0) << Said();
    EXPECT_EQ(m_form->OrqProcess(), child);
    EXPECT_EQ(Count(Said(), "LumoOrq: attached"), 1u) << Said();

    Broadcasts();
    m_form->close();
    EXPECT_TRUE(Has(Broadcasts(), CAppPrefPersistence::LUMO_CLOSE_ORQ_MESSAGE));
    ASSERT_TRUE(RunUntil([&] { return Said().find("LumoOrq: the main program closes; running unattached") != std::string::npos; }))
        << Said();
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the offline program stays";

    // Unattached, its closing tells nothing.
    ::kill(child, SIGTERM);
    const std::optional<int> ended = WaitForEnd(child);
    ASSERT_TRUE(ended.has_value()) << Said();
    EXPECT_EQ(*ended, 0) << Said();
    EXPECT_FALSE(Has(Broadcasts(), CAppPrefPersistence::ORQ_CLOSED_MESSAGE));
}

TEST_F(OrqProcess, ClosingTheOfflineProgramFirstFreesTheRecordAndBrowserStartsAFreshOne)
{
    ClickBrowser();
    ASSERT_TRUE(m_form->OrqProcess().has_value());
    const pid_t first = static_cast<pid_t>(*m_form->OrqProcess());
    ASSERT_TRUE(RunUntil([&] { return Said().find(AttachedLine()) != std::string::npos; })) << Said();
    ::kill(first, SIGTERM);
    // Attached, it tells the main program, which lets its record go.
    ASSERT_TRUE(RunUntil([&] { return !m_form->OrqProcess().has_value(); })) << Said();
    const std::optional<int> ended = WaitForEnd(first);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 0) << Said();

    ClickBrowser();
    ASSERT_TRUE(m_form->OrqProcess().has_value());
    const pid_t fresh = static_cast<pid_t>(*m_form->OrqProcess());
    EXPECT_NE(fresh, first);
    ASSERT_TRUE(RunUntil([&] { return Count(Said(), AttachedLine()) == 2; })) << Said();
    ::kill(fresh, SIGTERM);
    EXPECT_TRUE(WaitForEnd(fresh).has_value());
}

}  // namespace
