// LumoOrq as a person (or the main program) starts it: a program folder of its own (a copy of the
// built program with the delivered data), per-user folders of its own, offscreen.

#include <sched.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/tests/LumoChild.h"
#include "lumo/tests/ProgramFolders.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "platform/DesktopBus.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a program may take to say a line or to end: a guard against a hang, not a measure. A
// sanitizer build on a loaded machine takes tens of seconds to close and check its memory.
constexpr std::chrono::seconds kGuard = 60s;
using lumo_test::LumoChild;

const fs::path kBuiltOrq = LUMO_ORQ_PROGRAM;
const fs::path kSourceDir = LUMO_SOURCE_DIR;
const fs::path kBuildDir = LUMO_BUILD_DIR;

// What lies beside the built program and makes its program folder.
const char* const kDelivered[] = {"Presko.txt", "Images"};
const char* const kReports[] = {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                                "WARNING: ThreadSanitizer"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Whether this build has the analysis image window, which a data file's image page opens in.
bool HasImageWindow()
{
    RegisterOrqChildWindows();
    return HasOrqChildCreator(EOrqChildKind::ImageWindow);
}

// The processors this process may run on.
std::vector<int> AllowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// "Cpus_allowed_list" of a process.
std::string AllowedList(pid_t pid)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Cpus_allowed_list:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 18));
    return {};
}

class LumoOrqProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folders.Make(kBuiltOrq, "LumoOrq", kDelivered);
        // The test's own endpoint on the program's bus stands for the main program.
        ::setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    fs::path Root() const { return m_folders.Root(); }
    fs::path Program() const { return m_folders.Program(); }
    fs::path Config() const { return m_folders.Config(); }
    fs::path Data() const { return m_folders.Data(); }
    fs::path UserData() const { return m_folders.UserData(); }
    fs::path Runtime() const { return m_folders.Runtime(); }
    fs::path Home() const { return m_folders.Home(); }
    fs::path Temp() const { return m_folders.Temp(); }
    fs::path Layout() const { return UserData() / "LumoOrqPersistence.xms"; }
    std::map<std::string, std::string> Environment() const { return m_folders.Environment(kSourceDir); }

    std::unique_ptr<LumoChild> Start(const std::vector<std::string>& args, const fs::path& program = {}) const
    {
        auto child = std::make_unique<LumoChild>(program.empty() ? Program() / "LumoOrq" : program, args, Environment());
        EXPECT_TRUE(child->Started());
        return child;
    }

    // A data file of one 64 × 64 image page, written by the data-file library's WZ4 writer.
    fs::path WriteImageFile(const std::string& name) const
    {
        analysis_pages::SImageSpec spec;
        spec.width = 64;
        spec.height = 64;
        std::unique_ptr<CImageDataPage> page = analysis_pages::MakeImagePage(spec);
        std::list<CKyvPage*> pages{page.get()};
        const fs::path path = Root() / name;
        CKyvFileProcessor writer;
        EXPECT_EQ(writer.PutImageFile(path.wstring().c_str(), &pages, 0), 1);
        return path;
    }

    // Ends the program with SIGTERM: exit code 0 within the time, no sanitizer report.
    static void EndWithSignal(LumoChild& orq, std::chrono::milliseconds timeout = kGuard)
    {
        orq.Signal(SIGTERM);
        EXPECT_EQ(orq.WaitForExit(timeout), 0) << orq.Output();
        EXPECT_TRUE(orq.HasLine("LumoOrq: closed")) << orq.Output();
        for (const char* report : kReports)
            EXPECT_FALSE(orq.HasLine(report)) << orq.Output();
    }

    // The names of the messages waiting at the endpoint.
    static std::vector<std::wstring> Received(platform::DesktopBus& bus)
    {
        std::vector<std::wstring> names;
        while (std::optional<platform::DesktopMessage> message = bus.Receive())
            names.push_back(message->name);
        return names;
    }

    lumo_test::TestFolder m_folder{"lumoorq"};
    lumo_test::ProgramFolders m_folders{m_folder.Path()};
};

TEST_F(LumoOrqProcessTest, OpensTheFileItIsGivenEndsOnSigtermAndReopensItsWindowFromTheLayout)
{
    if (!HasImageWindow())
        GTEST_SKIP() << "this build has no analysis image window for the file's page to open in";
    const fs::path file = WriteImageFile("scan.wz4");
    {
        auto orq = Start({file.string()});
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: opened " + file.string(), 30s)) << orq->Output();
        EndWithSignal(*orq);
    }
    ASSERT_TRUE(fs::exists(Layout()));
    EXPECT_FALSE(fs::exists(Program() / "LumoOrqPersistence.xms"));
    const std::string layout = ReadFile(Layout());
    EXPECT_NE(layout.find("<ImageWindow"), std::string::npos) << layout;
    EXPECT_NE(layout.find(file.string()), std::string::npos) << layout;

    // Without arguments the layout brings the window back: the close writes the windows open then.
    {
        auto orq = Start({});
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
        EndWithSignal(*orq);
    }
    EXPECT_NE(ReadFile(Layout()).find(file.string()), std::string::npos) << ReadFile(Layout());
}

TEST_F(LumoOrqProcessTest, APathThatNamesNoReadableFileIsToldAfterStartUpAndTheProgramRunsOn)
{
    const fs::path missing = Root() / "gone.wz4";
    auto orq = Start({missing.string()});
    ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
    ASSERT_TRUE(orq->WaitForLine("LumoOrq: could not open " + missing.string(), 30s)) << orq->Output();
    // The message about it is open now; the program still ends in order.
    std::this_thread::sleep_for(300ms);
    EndWithSignal(*orq);
    EXPECT_TRUE(fs::exists(Layout())) << orq->Output();
}

TEST_F(LumoOrqProcessTest, TheMainProgramsFormAttachesItAndOnlyThenItsCloseIsTold)
{
    platform::DesktopBus mainProgram;
    ASSERT_EQ(mainProgram.Open("Lumo"), 0);
    struct Case {
        std::vector<std::string> args;
        const char* attachedLine;   // null: unattached
    };
    const Case cases[] = {
        {{" Lumo_Attached#/d/scan/Sample.txt#/d/ombrix"}, "attached (save folder /d/scan, automatic-saving folder /d/ombrix)"},
        {{" Lumo_Attached#/d/a#b/Sample.txt#/d/o"}, "attached (save folder /d/a#b, automatic-saving folder /d/o)"},
        {{" Lumo_Attached#/d/x"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        Received(mainProgram);
        auto orq = Start(c.args);
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
        EndWithSignal(*orq);
        const std::vector<std::wstring> told = Received(mainProgram);
        const bool closedTold =
            std::find(told.begin(), told.end(), std::wstring(CAppPrefPersistence::ORQ_CLOSED_MESSAGE)) != told.end();
        if (c.attachedLine != nullptr) {
            EXPECT_TRUE(orq->HasLine(std::string("LumoOrq: ") + c.attachedLine)) << orq->Output();
            EXPECT_TRUE(closedTold) << "an attached frame tells the main program of its close";
        } else {
            EXPECT_FALSE(orq->HasLine("LumoOrq: attached")) << orq->Output();
            EXPECT_TRUE(told.empty()) << "an unattached frame tells nothing";
        }
    }
}

TEST_F(LumoOrqProcessTest, ASecondStartEndsAtOnceAndBringsTheFirstToTheFront)
{
    auto first = Start({});
    ASSERT_TRUE(first->WaitForLine("LumoOrq: main window ready", 60s)) << first->Output();
    EXPECT_TRUE(fs::exists(Runtime() / "KyvLumoSOrqMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB.lock"));
    auto second = Start({});
    EXPECT_EQ(second->WaitForExit(kGuard), 0) << second->Output();
    EXPECT_FALSE(second->HasLine("main window ready")) << second->Output();
    EXPECT_TRUE(first->WaitForLine("LumoOrq: another start of LumoOrq brought this window to the front", kGuard))
        << first->Output();
    EndWithSignal(*first);
}

TEST_F(LumoOrqProcessTest, RunsOnTheSecondProcessorOfItsSetAndLeavesASingleOneAsItIs)
{
    const std::vector<int> cpus = AllowedProcessors();
    if (cpus.size() < 2)
        GTEST_SKIP() << "this test runs on one processor";
    struct Case {
        std::string set;
        std::string expected;
    };
    const Case cases[] = {
        {std::to_string(cpus[0]) + "," + std::to_string(cpus[1]), std::to_string(cpus[1])},
        {std::to_string(cpus[0]), std::to_string(cpus[0])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        auto orq = Start({"-c", c.set, (Program() / "LumoOrq").string()}, "/usr/bin/taskset");
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
        EXPECT_EQ(AllowedList(orq->Pid()), c.expected);
        EndWithSignal(*orq);
    }
}

TEST_F(LumoOrqProcessTest, InstalledLumoOrqOpensAFileFromItsPrefixAndEndsOnSigterm)
{
    const fs::path prefix = Root() / "prefix";
    LumoChild install("/usr/bin/env", {"cmake", "--install", kBuildDir.string(), "--prefix", prefix.string()},
                      Environment());
    ASSERT_EQ(install.WaitForExit(120s), 0) << install.Output();

    EXPECT_TRUE(fs::is_symlink(prefix / "bin/lumoorq"));
    for (const char* name : {"LumoOrq", "libPlatform.so", "libOrvane.so", "libQmvFileFormat.so", "Presko.txt", "Images/9504.png"})
        EXPECT_TRUE(fs::exists(prefix / "lib/lumo" / name)) << name;
    const fs::path desktop = prefix / "share/applications/lumoorq.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    LumoChild validate("/usr/bin/desktop-file-validate", {desktop.string()}, Environment());
    EXPECT_EQ(validate.WaitForExit(30s), 0) << validate.Output();
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"})
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / size / "apps/lumoorq.png")) << size;

    const fs::path file = WriteImageFile("scan.wz4");
    auto orq = Start({file.string()}, prefix / "bin/lumoorq");
    ASSERT_TRUE(orq->WaitForLine("LumoOrq: main window ready", 60s)) << orq->Output();
    // Without the image window in the build the page has nowhere to open: the frame's message
    // about it is open when the signal comes.
    if (HasImageWindow()) {
        ASSERT_TRUE(orq->WaitForLine("LumoOrq: opened " + file.string(), 30s)) << orq->Output();
    }
    EndWithSignal(*orq);
    EXPECT_TRUE(fs::exists(Layout()));
    EXPECT_FALSE(fs::exists(prefix / "lib/lumo/LumoOrqPersistence.xms"));
}

}  // namespace
