// Lumo as a person starts it: a program folder of its own (a copy of the built program with the
// delivered data), per-user folders of its own, offscreen, against lumo-controller-sim or nothing.

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/tests/LumoChild.h"
#include "lumo/tests/ProgramFolders.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "platform/testing/TestFolder.h"
#include "simulator/ControllerSim.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a program may take to say a line or to end: a guard against a hang, not a measure. A
// sanitizer build on a loaded machine takes tens of seconds to close and check its memory.
constexpr std::chrono::seconds kGuard = 60s;
using lumo_test::LumoChild;

const fs::path kBuiltLumo = LUMO_PROGRAM;
const fs::path kSimulator = LUMO_SIMULATOR;
const fs::path kSourceDir = LUMO_SOURCE_DIR;
const fs::path kBuildDir = LUMO_BUILD_DIR;

// What lies beside the built program and makes its program folder.
const char* const kDelivered[] = {"defaultpalette.xml", "microscopeconf.xml", "Validation", "Images",
                                  "CompositeImages", "Presko.txt", "DefaultExperiment.ihl"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The bytes of a small file; a large one (the libraries of an installation) by its size and an
// FNV-1a digest of its bytes, so that two snapshots of an installation stay small.
std::string FileContent(const fs::path& path)
{
    std::string bytes = ReadFile(path);
    if (bytes.size() <= 65536)
        return bytes;
    uint64_t digest = 14695981039346656037ull;
    for (const char c : bytes)
        digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return std::to_string(bytes.size()) + " bytes, digest " + std::to_string(digest);
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = FileContent(entry.path());
        else if (!entry.is_directory())
            files[fs::relative(entry.path(), folder).string()] = "<not a file>";
    }
    return files;
}

struct Ports {
    uint16_t console = 0, kernel = 0, reply = 0;
    uint16_t data = 0, notification = 0, tftp = 0, memScope = 0;
};

class LumoProcessTest : public ::testing::Test {
protected:
    void SetUp() override { m_folders.Make(kBuiltLumo, "Lumo", kDelivered); }

    fs::path Root() const { return m_folders.Root(); }
    fs::path Program() const { return m_folders.Program(); }
    fs::path Config() const { return m_folders.Config(); }
    fs::path Data() const { return m_folders.Data(); }
    fs::path UserData() const { return m_folders.UserData(); }
    fs::path Runtime() const { return m_folders.Runtime(); }
    fs::path Home() const { return m_folders.Home(); }
    fs::path Temp() const { return m_folders.Temp(); }
    std::map<std::string, std::string> Environment() const { return m_folders.Environment(kSourceDir); }

    static Ports FreePorts(uint32_t controller)
    {
        Ports ports;
        ports.console = sim::PickFreeUdpPort(controller);
        ports.kernel = sim::PickFreeUdpPort(controller);
        ports.reply = sim::PickFreeUdpPort(controller);
        ports.data = sim::PickFreeUdpPort(platform::kIpv4Any);
        ports.notification = sim::PickFreeUdpPort(platform::kIpv4Any);
        ports.tftp = sim::PickFreeUdpPort(platform::kIpv4Any);
        ports.memScope = sim::PickFreeUdpPort(platform::kIpv4Any);
        return ports;
    }

    // conf.xml in the per-user data folder: the controller's address, the probe and the ports.
    void WriteConfiguration(const std::string& address, const Ports& ports, int nProbeID = 0) const
    {
        fs::create_directories(UserData());
        std::ofstream conf(UserData() / "conf.xml", std::ios::binary);
        conf << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Lumo>\r\n<Settings>\r\n"
             << platform::Format("<IP ProbeID=\"%d\" DataPort=\"%u\" NotificationPort=\"%u\" TFTPServerPort=\"%u\" "
                                 "MemScopeDataPort=\"%u\" ConsolePort=\"%u\">%s</IP>\r\n",
                                 nProbeID, unsigned(ports.data), unsigned(ports.notification), unsigned(ports.tftp),
                                 unsigned(ports.memScope), unsigned(ports.console), address.c_str())
             << "</Settings>\r\n</Lumo>\r\n";
    }
    void WriteInitScript() const
    {
        fs::create_directories(UserData());
        fs::copy_file(kSourceDir / "simulator/data/init_lmqf.fs", UserData() / "init_lmqf.fs");
    }

    std::unique_ptr<LumoChild> StartLumo(std::optional<std::map<std::string, std::string>> env = std::nullopt) const
    {
        auto child = std::make_unique<LumoChild>(Program() / "Lumo", std::vector<std::string>{},
                                                 env.value_or(Environment()));
        EXPECT_TRUE(child->Started());
        return child;
    }

    // Ends the program with SIGTERM: exit code 0 within the time, no sanitizer report.
    static void EndWithSignal(LumoChild& lumo, std::chrono::milliseconds timeout)
    {
        lumo.Signal(SIGTERM);
        EXPECT_EQ(lumo.WaitForExit(timeout), 0) << lumo.Output();
        EXPECT_TRUE(lumo.HasLine("Lumo: closed")) << lumo.Output();
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer"})
            EXPECT_FALSE(lumo.HasLine(report)) << lumo.Output();
    }

    lumo_test::TestFolder m_folder{"lumo"};
    lumo_test::ProgramFolders m_folders{m_folder.Path()};
};

TEST_F(LumoProcessTest, RunsAgainstTheSimulatorIdlesAndEndsInOrderOnSigterm)
{
    const std::string address = "127.0.0.37";
    const Ports ports = FreePorts(*platform::ParseIpv4(address));
    WriteConfiguration(address, ports);
    WriteInitScript();
    LumoChild simulator(kSimulator,
                        {"--address", address, "--port", std::to_string(ports.console), "--kernel-port",
                         std::to_string(ports.kernel), "--reply-port", std::to_string(ports.reply), "--transcript"},
                        Environment());
    ASSERT_TRUE(simulator.WaitForLine("controller simulator listening on", kGuard)) << simulator.Output();
    const auto before = Snapshot(Program());

    auto lumo = StartLumo();
    ASSERT_TRUE(lumo->WaitForLine("Lumo: main window ready", 60s)) << lumo->Output();
    ASSERT_TRUE(lumo->WaitForLine("Lumo: controller connected at " + address, 60s)) << lumo->Output();
    // The start-up dialogue ends with the script fetched; afterwards the link only pings.
    ASSERT_TRUE(simulator.WaitForLine("include init_lmqf.fs", 30s)) << simulator.Output();
    ASSERT_TRUE(simulator.WaitForLine("noop", 30s)) << simulator.Output();
    ASSERT_TRUE(simulator.WaitForLine("noop", 30s)) << simulator.Output();
    EndWithSignal(*lumo, 20s);

    const std::vector<std::string>& transcript = simulator.Lines();
    size_t claim = transcript.size(), script = transcript.size(), firstPing = transcript.size();
    for (size_t i = 0; i < transcript.size(); ++i) {
        const std::string& line = transcript[i];
        if (claim == transcript.size() && line.find("make-me-boss") != std::string::npos)
            claim = i;
        if (script == transcript.size() && line.find("-> \"include init_lmqf.fs") != std::string::npos)
            script = i;
        if (firstPing == transcript.size() && line.find("-> \"noop") != std::string::npos)
            firstPing = i;
    }
    EXPECT_LT(claim, script) << simulator.Output();
    EXPECT_LT(script, firstPing) << simulator.Output();
    for (size_t i = firstPing; i < transcript.size(); ++i) {
        const std::string& line = transcript[i];
        if (line.find(" -> \"") == std::string::npos)
            continue;
        // After the dialogue the program idles: pings only (and the bare line ends between them).
        EXPECT_TRUE(line.find("-> \"noop") != std::string::npos || line.find("-> \"\\r\\n\"") != std::string::npos
                    || line.find("-> \"\\n\"") != std::string::npos)
            << line;
    }

    EXPECT_EQ(Snapshot(Program()), before) << "the program folder changed";
    EXPECT_TRUE(fs::exists(UserData() / "defaultpalette.xml.back"));
    EXPECT_NE(ReadFile(UserData() / "conf.xml").find(address), std::string::npos);
    ASSERT_TRUE(fs::is_directory(UserData() / "Log"));
    EXPECT_FALSE(fs::is_empty(UserData() / "Log"));
    // The new user's workbench went into the persistence document, which names no experiment file.
    const std::string persistence = ReadFile(UserData() / "LumoPeristence.xml");
    EXPECT_NE(persistence.find("<HardwareSpace"), std::string::npos) << persistence;
    EXPECT_NE(persistence.find("IHLFile=\"\""), std::string::npos) << persistence;
    // It is the delivered default experiment, opened without naming its file.
    EXPECT_NE(persistence.find("ModelName=\"Default Experiment\""), std::string::npos) << persistence;
    EXPECT_NE(persistence.find("ModelName=\"Scan\""), std::string::npos) << persistence;
    EXPECT_FALSE(lumo->HasLine("DefaultExperiment.ihl")) << lumo->Output();
}

// The run command's check: the switch pictures the connected main window and changes nothing else.
TEST_F(LumoProcessTest, TheCheckSwitchSavesThePictureOfTheConnectedMainWindow)
{
    const std::string address = "127.0.0.40";
    const Ports ports = FreePorts(*platform::ParseIpv4(address));
    WriteConfiguration(address, ports);
    WriteInitScript();
    LumoChild simulator(kSimulator,
                        {"--address", address, "--port", std::to_string(ports.console), "--kernel-port",
                         std::to_string(ports.kernel), "--reply-port", std::to_string(ports.reply)},
                        Environment());
    ASSERT_TRUE(simulator.WaitForLine("controller simulator listening on", kGuard)) << simulator.Output();
    const auto before = Snapshot(Program());

    const fs::path shot = Root() / "screenshots" / "main.png";
    LumoChild lumo(Program() / "Lumo", {"--check-screenshot", shot.string()}, Environment());
    ASSERT_TRUE(lumo.WaitForLine("Lumo: controller connected at " + address, 60s)) << lumo.Output();
    ASSERT_TRUE(lumo.WaitForLine("Lumo: screenshot saved to " + shot.string(), 60s)) << lumo.Output();
    EndWithSignal(lumo, kGuard);

    // A PNG as wide and high as a main window a person can work in.
    const std::string png = ReadFile(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto field = [&png](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16)
               | (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_GE(field(16), 800u);
    EXPECT_GE(field(20), 500u);
    EXPECT_EQ(Snapshot(Program()), before) << "the program folder changed";
}

TEST_F(LumoProcessTest, WithNoControllerTellsSoAndEndsOnSigterm)
{
    const std::string address = "127.0.0.38";
    const Ports ports = FreePorts(*platform::ParseIpv4(address));
    WriteConfiguration(address, ports);
    const auto before = Snapshot(Program());

    auto lumo = StartLumo();
    ASSERT_TRUE(lumo->WaitForLine("Lumo: main window ready", 60s)) << lumo->Output();
    // Nothing waits for the controller: the user is told at once, and nothing asks.
    EXPECT_TRUE(lumo->WaitForLine(platform::Format("Lumo: no controller answers at %s (console port %u); Lumo keeps trying",
                                                   address.c_str(), unsigned(ports.console)),
                                  5s))
        << lumo->Output();
    EndWithSignal(*lumo, kGuard);
    EXPECT_EQ(Snapshot(Program()), before);
}

TEST_F(LumoProcessTest, ANewUserStartsAgainstTheDefaultAddressAndWritesOnlyIntoTheUsersFolders)
{
    const auto before = Snapshot(Program());
    auto lumo = StartLumo();
    ASSERT_TRUE(lumo->WaitForLine("Lumo: no controller answers at 127.0.0.1 (console port", 60s)) << lumo->Output();
    EndWithSignal(*lumo, kGuard);
    EXPECT_EQ(Snapshot(Program()), before);
    EXPECT_TRUE(fs::exists(UserData() / "defaultpalette.xml.back"));
}

TEST_F(LumoProcessTest, OneInstancePerProbe)
{
    const uint32_t controller = *platform::ParseIpv4("127.0.0.39");
    // Each instance has per-user data of its own (its probe id and ports), the runtime folder is shared.
    auto start = [&](const std::string& user, int nProbeID) {
        const fs::path data = Root() / user;
        fs::create_directories(data / "lumo");
        const Ports ports = FreePorts(controller);
        std::ofstream(data / "lumo" / "conf.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Lumo>\r\n<Settings>\r\n"
            << platform::Format("<IP ProbeID=\"%d\" DataPort=\"%u\" NotificationPort=\"%u\" TFTPServerPort=\"%u\" "
                                "MemScopeDataPort=\"%u\" ConsolePort=\"%u\">127.0.0.39</IP>\r\n",
                                nProbeID, unsigned(ports.data), unsigned(ports.notification), unsigned(ports.tftp),
                                unsigned(ports.memScope), unsigned(ports.console))
            << "</Settings>\r\n</Lumo>\r\n";
        auto env = Environment();
        env["XDG_DATA_HOME"] = data.string();
        return StartLumo(env);
    };

    auto first = start("probe1", 1);
    ASSERT_TRUE(first->WaitForLine("Lumo: main window ready", 60s)) << first->Output();
    auto other = start("probe2", 2);
    ASSERT_TRUE(other->WaitForLine("Lumo: main window ready", 60s)) << other->Output();
    EXPECT_TRUE(fs::exists(Runtime() / "KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_1.lock"));
    EXPECT_TRUE(fs::exists(Runtime() / "KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_2.lock"));

    auto second = start("probe1again", 1);
    EXPECT_EQ(second->WaitForExit(kGuard), 0) << second->Output();
    EXPECT_FALSE(second->HasLine("main window ready")) << second->Output();
    EXPECT_TRUE(first->WaitForLine("Lumo: Another start of Lumo for this probe brought this window to the front.", kGuard))
        << first->Output();
    EXPECT_FALSE(other->HasLine("brought this window to the front")) << other->Output();

    // Probe ids 0 and -1 take the one lock without suffix.
    EndWithSignal(*other, kGuard);
    EndWithSignal(*first, kGuard);
    auto zero = start("probe0", 0);
    ASSERT_TRUE(zero->WaitForLine("Lumo: main window ready", 60s)) << zero->Output();
    EXPECT_TRUE(fs::exists(Runtime() / "KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB.lock"));
    auto negative = start("probeMinus1", -1);
    EXPECT_EQ(negative->WaitForExit(kGuard), 0) << negative->Output();
    EXPECT_TRUE(zero->WaitForLine("brought this window to the front", kGuard)) << zero->Output();
    EndWithSignal(*zero, kGuard);
}

// The README's run command, as a new user runs it: it builds nothing here, starts the simulator
// on the fixed ports and Lumo against it, and Ctrl+C ends both.
TEST_F(LumoProcessTest, TheRunCommandStartsTheSimulatorAndLumoAndCtrlCEndsBoth)
{
    auto env = Environment();
    env["PATH"] = std::string("/usr/local/bin:/usr/bin:/bin");
    env.erase("XDG_DATA_HOME");
    env.erase("XDG_CONFIG_HOME");
    // The run keeps its files in the build folder given; a copy of the build's programs here.
    const fs::path build = Root() / "build";
    fs::create_directories(build / "lumo");
    fs::create_directories(build / "simulator");
    fs::copy_file(kBuiltLumo, build / "lumo" / "Lumo");
    for (const char* name : kDelivered)
        fs::copy(kBuiltLumo.parent_path() / name, build / "lumo" / name, fs::copy_options::recursive);
    fs::copy_file(kSimulator, build / "simulator" / "lumo-controller-sim");

    {
        LumoChild run(kSourceDir / "scripts/run", {"--build-dir", build.string(), "--no-build", "--new-user"}, env, true);
        ASSERT_TRUE(run.WaitForLine("Lumo: controller connected at 127.0.0.1", 90s)) << run.Output();
        run.SignalGroup(SIGINT);
        EXPECT_EQ(run.WaitForExit(20s), 0) << run.Output();
        EXPECT_TRUE(run.HasLine("Lumo: closed")) << run.Output();
    }
    EXPECT_TRUE(fs::exists(build / "run/data/lumo/conf.xml"));
    EXPECT_TRUE(fs::exists(build / "run/simulator.log"));
    // No simulator is left: the console port is free again.
    platform::UdpSocket probe;
    ASSERT_EQ(probe.Open(), 0);
    EXPECT_EQ(probe.Bind({platform::kIpv4Loopback, 12011}), 0) << "a simulator is still running";
    probe.Close();

    // With the port taken the run tells the simulator's message and starts no Lumo.
    platform::UdpSocket taken;
    ASSERT_EQ(taken.Open(), 0);
    ASSERT_EQ(taken.Bind({platform::kIpv4Loopback, 12011}), 0);
    LumoChild blocked(kSourceDir / "scripts/run", {"--build-dir", build.string(), "--no-build"}, env, true);
    EXPECT_EQ(blocked.WaitForExit(30s), 1) << blocked.Output();
    EXPECT_TRUE(blocked.HasLine("cannot bind")) << blocked.Output();
    EXPECT_FALSE(blocked.HasLine("Lumo: ")) << blocked.Output();
}

TEST_F(LumoProcessTest, InstalledLumoRunsFromItsPrefixAndWritesNothingThere)
{
    const fs::path prefix = Root() / "prefix";
    LumoChild install("/usr/bin/env", {"cmake", "--install", kBuildDir.string(), "--prefix", prefix.string()},
                      Environment());
    ASSERT_EQ(install.WaitForExit(120s), 0) << install.Output();

    EXPECT_TRUE(fs::is_symlink(prefix / "bin/lumo"));
    EXPECT_TRUE(fs::exists(prefix / "bin/lumo-controller-sim"));
    for (const char* name : {"Lumo", "libPlatform.so", "libapp.so", "libOrvane.so", "defaultpalette.xml", "Presko.txt",
                             "Validation", "Images/Splash.bmp", "init_lmqf.fs"})
        EXPECT_TRUE(fs::exists(prefix / "lib/lumo" / name)) << name;
    const fs::path desktop = prefix / "share/applications/lumo.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    LumoChild validate("/usr/bin/desktop-file-validate", {desktop.string()}, Environment());
    EXPECT_EQ(validate.WaitForExit(30s), 0) << validate.Output();
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"})
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / size / "apps/lumo.png")) << size;

    const auto before = Snapshot(prefix);
    LumoChild lumo(prefix / "bin/lumo", {}, Environment());
    ASSERT_TRUE(lumo.WaitForLine("Lumo: main window ready", 60s)) << lumo.Output();
    EndWithSignal(lumo, kGuard);
    EXPECT_EQ(Snapshot(prefix), before) << "the installation changed";
    EXPECT_TRUE(fs::exists(UserData() / "defaultpalette.xml.back"));
}

}  // namespace
