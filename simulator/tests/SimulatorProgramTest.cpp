// Starts lumo-controller-sim as a child process, as the run script does.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/testing/ProgramChild.h"

namespace {

// The addresses differ from those of the motor console test, so the sockets of the two cannot meet
// on one port.
constexpr int64_t kProgramWaitUs = sim_test::ProgramChild::kWaitUs;
constexpr uint32_t kSimAddress = 0x7F000036;   // 127.0.0.54
constexpr uint32_t kPcAddress = 0x7F000037;    // 127.0.0.55

// The simulator program, started as the run script starts it.
class Child : public sim_test::ProgramChild {
public:
    explicit Child(const std::vector<std::string>& args) : ProgramChild(LUMO_CONTROLLER_SIM_PROGRAM, args) {}
};

// Opens a new socket for each line, on a port the system picks, so a late reply to one exchange
// cannot be taken for the reply to the next. Failures come back as bracketed text, which shows up
// in the caller's comparison.
std::string Exchange(std::string_view line, const platform::Ipv4Endpoint& sim)
{
    platform::UdpSocket pc;
    if (pc.Open() != 0 || pc.Bind({kPcAddress, 0}) != 0 || pc.SendTo(line, sim) < 0)
        return "<send failed>";
    if (platform::Poll::WaitReadable(pc.Descriptor(), kProgramWaitUs) != 1)
        return "<none>";
    std::vector<std::byte> buffer(2000);
    const long n = pc.ReceiveFrom(buffer, nullptr);
    // Built from the received length and not up to a zero byte, because the kernel port's replies
    // contain zeros.
    return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
}

}  // namespace

TEST(SimulatorProgram, ListensAnswersTheBoardQueryAndExitsOnSigterm)
{
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    ASSERT_NE(port, 0);
    const std::string address = platform::FormatIpv4(kSimAddress);
    Child child({"--address", address, "--port", std::to_string(port), "--kernel-port", "0", "--reply-port", "0"});
    ASSERT_TRUE(child.Started());
    // Also the signal that the console can be reached: a datagram sent before the child has bound
    // its port would be lost, and UDP does not send it again. The tests that exchange lines
    // therefore read the start line first.
    ASSERT_EQ(child.ReadLine(), platform::Format("controller simulator listening on %s:%u", address.c_str(), unsigned(port)));
    EXPECT_EQ(Exchange("board\n", {kSimAddress, port}), "board\nlmqf ok\n");
    child.Signal(SIGTERM);
    // An exit code of 0 shows that the program handled the signal and left in order; the signal's
    // default action would have killed it.
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SimulatorProgram, TakesAnswersFromOptionsAndFileAndPrintsTheTranscript)
{
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    const std::filesystem::path answers = std::filesystem::temp_directory_path() /
                                          platform::Format("lumo-sim-answers-%d.txt", int(getpid()));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child reads it. Its text holds a line ending in CR LF, an empty line and a board answer
    // that the --board option below must override.
    std::ofstream(answers, std::ios::binary) << "foo\tbar baz\r\n\nboard\tfrom-file\n";
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port", "0",
                 "--reply-port", "0", "--answers",
                 answers.string(), "--board", "qx", "--serial", "77", "--transcript"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    EXPECT_EQ(Exchange("foo\n", {kSimAddress, port}), "foo\nbar baz ok\n");
    EXPECT_EQ(Exchange("board\n", {kSimAddress, port}), "board\nqx ok\n") << "an option wins over the file";
    EXPECT_EQ(Exchange("chassis-serial .\n", {kSimAddress, port}), "chassis-serial .\n77 ok\n");
    // The transcript puts each datagram on one line, with its newlines written as \n, request
    // first and reply second. The lines of the first exchange are still waiting to be read here,
    // after all three exchanges.
    EXPECT_TRUE(child.ReadLine().ends_with("-> \"foo\\n\""));
    EXPECT_TRUE(child.ReadLine().ends_with("<- \"foo\\nbar baz ok\\n\""));
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(), 0);
    std::filesystem::remove(answers);
}

TEST(SimulatorProgram, ChecksTheWordsThePcDefinesWhenAsked)
{
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port", "0",
                 "--reply-port", "0", "--check-words"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    // The colon opens a definition that this line does not finish, so the reply ends in "compiled"
    // and not in "ok".
    EXPECT_EQ(Exchange(": w\n", {kSimAddress, port}), ": w\n compiled\n");
    // The error names the word that is not defined and, unlike the other replies, ends without a
    // newline.
    EXPECT_EQ(Exchange("' nowhere\n", {kSimAddress, port}), "' nowhere\n *the terminal*:1: undefined word nowhere ^");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SimulatorProgram, PortInUseIsReportedOnceAndExitsWithOne)
{
    // Keeps the port taken for the whole test. It binds port 0 and then asks which port the system
    // gave it, so the number is certain to be in use when the child tries it.
    platform::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind({kSimAddress, 0}), 0);
    const uint16_t port = holder.LocalEndpoint()->port;
    const std::string address = platform::FormatIpv4(kSimAddress);
    Child child({"--address", address, "--port", std::to_string(port)});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(),
              platform::Format("lumo-controller-sim: cannot bind %s:%u: Address already in use", address.c_str(),
                               unsigned(port)));
    // The end of the output right after the message proves that it is reported once. Exit code 1
    // stands for a port that cannot be bound, 2 for wrong options.
    EXPECT_EQ(child.ReadLine(), "<eof>");
    EXPECT_EQ(child.Wait(), 1);
}

TEST(SimulatorProgram, PrivilegedPortAsANormalUserNamesTheRemedy)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may bind port 11";
    // Used if the file cannot be opened: the read then leaves the variable as it is, at the usual
    // Linux limit.
    int unprivilegedFrom = 1024;
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivilegedFrom;
    // The file holds the first port open to every user, so a limit of 11 already includes port 11
    // and the bind would not be refused.
    if (unprivilegedFrom <= 11)
        GTEST_SKIP() << "this machine lets every user bind port 11";
    const std::string address = platform::FormatIpv4(kSimAddress);
    Child child({"--address", address, "--port", "11"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(), platform::Format("lumo-controller-sim: cannot bind %s:11: Permission denied (ports "
                                                 "below 1024 need root or CAP_NET_BIND_SERVICE; choose another with "
                                                 "--port)",
                                                 address.c_str()));
    EXPECT_EQ(child.ReadLine(), "<eof>");
    EXPECT_EQ(child.Wait(), 1);
}

TEST(SimulatorProgram, RefusesUnknownOptionsAndBadAddresses)
{
    // Each row breaks one rule: an unknown option, a value left out, a port above 65535, four
    // fields instead of five, nine lines sent of eight, an address part above 255, a signal
    // without values or with one that is no number, and three --bad-input texts that are not
    // accepted. The program must exit by itself with 2, since no signal is sent.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                                 std::vector<std::string>{"--port"},
                                                 std::vector<std::string>{"--port", "70000"},
                                                 std::vector<std::string>{"--scan-frame", "8,8,2,2"},
                                                 std::vector<std::string>{"--scan-frame", "8,8,2,2,24,9"},
                                                 std::vector<std::string>{"--address", "300.1.2.3"},
                                                 std::vector<std::string>{"--signal", "z-src"},
                                                 std::vector<std::string>{"--signal", "z-src=1,x"},
                                                 std::vector<std::string>{"--bad-input", "short-notification"},
                                                 std::vector<std::string>{"--bad-input", "ptg-as-text:3"},
                                                 std::vector<std::string>{"--bad-input", "lost-packet:3"}}) {
        SCOPED_TRACE(args.front());
        Child child(args);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 2);
    }
}

TEST(SimulatorProgram, AScanFrameStoppedShortIsToldOnStandardOutput)
{
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    // The last field sends one of the frame's two lines, which is what makes the frame stop short.
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port", "0",
                 "--reply-port", "0", "--check-words", "--no-stream", "--scan-frame", "2,2,1,1,24,1"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    platform::UdpSocket data;
    ASSERT_EQ(data.Open(), 0);
    // Bound at the address Exchange sends from, because daq-activate is given a port but no
    // address. The socket stays open while the lines below each use one of their own.
    ASSERT_EQ(data.Bind({kPcAddress, 0}), 0);
    // A global state that runs the procedure once, a sweep of the scan processor's X offset.
    for (const std::string& line :
         {std::string("s-src daq-act-chan"), "1024 " + std::to_string(data.LocalEndpoint()->port) + " daq-activate",
          std::string("defer Generic_Procedure"), std::string("variable ptghook"), std::string("CTXT: c1"),
          std::string(": scan idtptgs getPTG ptghook ctxt-push ptghook ['] c1 TopCTXT->Name "
                      "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl ['] drop ptghook 0.e 1.e-003 swp-run ;"),
          std::string(":noname Generic_Procedure ;"), std::string(":noname ;"), std::string("st: g"),
          std::string("' g is globalstate"), std::string("' scan is Generic_Procedure"),
          std::string("start-global-state")}) {
        SCOPED_TRACE(line);
        // A line that the word check refuses would answer with an error in place of ok, so a
        // mistake shows at its own line.
        EXPECT_EQ(Exchange(line + "\n", {kSimAddress, port}), line + "\n ok\n");
    }
    EXPECT_EQ(child.ReadLine(), "scan frame stopped after 1 lines");
    EXPECT_EQ(platform::Poll::WaitReadable(data.Descriptor(), kProgramWaitUs), 1) << "the line went out first";
    // The console has to go on answering after the frame has stopped.
    EXPECT_EQ(Exchange("board\n", {kSimAddress, port}), "board\nlmqf ok\n");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

// The options a test scripts a run with: a declared control word, a signal's values in turn, and
// what the run did on standard output.
TEST(SimulatorProgram, TakesControlWordsSignalsAndTellsTheRunsEvents)
{
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    // The "--control-word" option declares a word that the PC would otherwise have to define,
    // since --check-words refuses unknown ones.
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port", "0",
                 "--reply-port", "0", "--check-words", "--no-stream", "--events", "--control-word", "Set_Point_Ctrl",
                 "--signal", "z-src=0.5,2", "--bad-input", "cut-reply:board"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    const platform::Ipv4Endpoint sim{kSimAddress, port};
    EXPECT_EQ(Exchange("1.5e0 Set_Point_Ctrl ctrl-set\n", sim), "1.5e0 Set_Point_Ctrl ctrl-set\n ok\n");
    EXPECT_EQ(child.ReadLine(), "event: control Set_Point_Ctrl = 1.5");
    // Each read of the signal takes the next scripted value: 0.5, then 2, then 2 again because the
    // list is used up. The reply writes them with six decimals and a three-digit exponent.
    EXPECT_EQ(Exchange("z-src monitor fe.\n", sim), "z-src monitor fe.\n5.000000e-001 ok\n");
    EXPECT_EQ(Exchange("z-src monitor fe.\n", sim), "z-src monitor fe.\n2.000000e+000 ok\n");
    EXPECT_EQ(Exchange("z-src monitor fe.\n", sim), "z-src monitor fe.\n2.000000e+000 ok\n") << "the last value stays";
    // The cut applies to the first board reply only, so the same question is asked twice: the
    // first answer is damaged, the second whole.
    EXPECT_EQ(Exchange("board\n", sim), "board\n12") << "cut before its ok";
    EXPECT_EQ(Exchange("board\n", sim), "board\nlmqf ok\n") << "once";
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SimulatorProgram, AnswersAStopRequestOnItsKernelPort)
{
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t kernel = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t reply = sim::PickFreeUdpPort(kSimAddress);
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port",
                 std::to_string(kernel), "--reply-port", std::to_string(reply)});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    // The length is given because the text starts with a zero byte; without it the string would
    // end there and be empty. The reply repeats the four bytes of the request.
    EXPECT_EQ(Exchange(std::string_view("\x00\x00\x00\x14", 4), {kSimAddress, kernel}), std::string("\x00\x00\x00\x14", 4));
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SimulatorProgram, KernelPortInUseIsReportedAndTheConsoleStillAnswers)
{
    // Holds the kernel port during the whole test, so the child's bind there has to fail.
    platform::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind({kSimAddress, 0}), 0);
    const uint16_t kernel = holder.LocalEndpoint()->port;
    const uint16_t port = sim::PickFreeUdpPort(kSimAddress);
    const std::string address = platform::FormatIpv4(kSimAddress);
    Child child({"--address", address, "--port", std::to_string(port), "--kernel-port", std::to_string(kernel),
                 "--reply-port", "0"});
    ASSERT_TRUE(child.Started());
    // The failure is told before the start line and does not end the program, unlike a console
    // port in use, which makes it exit with 1. The console then answers as usual and the exit code
    // stays 0.
    EXPECT_EQ(child.ReadLine(), platform::Format("lumo-controller-sim: cannot bind kernel port %s:%u: Address already in use",
                                                 address.c_str(), unsigned(kernel)));
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    EXPECT_EQ(Exchange("board\n", {kSimAddress, port}), "board\nlmqf ok\n");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}
