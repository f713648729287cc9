/*
 * Drives the Forth console through the facade against a simulated controller. Text passed to
 * SendForth leaves as a UDP datagram ended by a carriage return, and what the controller's console
 * port sends back turns up as texts for the user interface. The fixture starts the simulator first
 * and then gives the facade its address and port, which must be in place before
 * CreateForthInterface. The tests wait for a known number of datagrams or texts and then compare
 * the whole record, so surplus traffic fails them too. The last test checks the conversion of
 * reply bytes to text without a socket.
 */
#include "hix/link/ForthInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hix/link/CommunicationLayer.h"
#include "kzo/model/HWConfigurationFile.h"
#include "hix/tests/SocketTestSupport.h"
#include "simulator/ControllerSim.h"

using namespace socket_test;
using sim::Behaviour;

namespace {

constexpr uint32_t kControllerAddress = 0x7F000061;   // 127.0.0.97
const char* const kControllerText = "127.0.0.97";

// The facade with a simulated controller whose console port is the console-port setting.
class ForthConsoleTest : public SocketFixture {
protected:
    void SetUp() override
    {
        SocketFixture::SetUp();
        ASSERT_EQ(m_controller.Start({kControllerAddress, 0}), 0);
        m_pFacade->SetSharcIP(kControllerText, 0);
        SLumoHardwarePortSettings ports{};
        // The console port is read back from the running simulator, so this must come after Start
        // and before a test creates the console.
        ports.nConsolePort = m_controller.Console().GetPort();
        m_pFacade->SetHWPortSettings(ports);
    }
    void TearDown() override
    {
        // Closing twice is harmless, so a test may already have closed the console itself.
        m_pFacade->CloseForthInterface();
        SocketFixture::TearDown();
    }

    sim::ForthConsole& Console() { return m_controller.Console(); }

    std::vector<std::string> Received()
    {
        EXPECT_TRUE(Console().Flush(kGenerous));
        std::vector<std::string> bytes;
        for (const auto& datagram : Console().Datagrams())
            bytes.push_back(datagram.bytes);
        return bytes;
    }

    // Where the console receives: its send socket, bound at its first send.
    platform::Ipv4Endpoint ConsoleEndpoint()
    {
        // The empty line costs one datagram and brings one echo, so the caller has to count both
        // in.
        m_pFacade->SendForth(L"");
        EXPECT_TRUE(Console().WaitForDatagrams(1, kGenerous));
        return Console().Datagrams().at(0).source;
    }

    sim::ControllerSim m_controller;
};

}  // namespace

TEST_F(ForthConsoleTest, LineIsTheTextAndOneCarriageReturn)
{
    m_pFacade->CreateForthInterface();
    m_pFacade->SendForth(L"1 2 + .");
    m_pFacade->SendForth(L"");
    // Beyond ASCII the line is Windows-1252 with one byte per character: U+00E9 goes out as E9 and
    // the euro sign as 80.
    m_pFacade->SendForth(L"caf\u00e9 \u20ac");
    ASSERT_TRUE(Console().WaitForDatagrams(3, kGenerous));
    EXPECT_EQ(Received(), (std::vector<std::string>{"1 2 + .\r", "\r", "caf\xe9 \x80\r"}));
    EXPECT_TRUE(Console().WaitForLine("1 2 + .", kGenerous)) << "the controller takes CR as a line end";
}

TEST_F(ForthConsoleTest, LongTextIsCutTo1023BytesBeforeTheCarriageReturn)
{
    m_pFacade->CreateForthInterface();
    // 2000 characters give 1023 bytes of text plus the carriage return, so the datagram holds 1024
    // bytes.
    m_pFacade->SendForth(std::wstring(2000, L'x').c_str());
    ASSERT_TRUE(Console().WaitForDatagrams(1, kGenerous));
    // Built in place: GCC 12 at -O2 misreads the bounds of a concatenated temporary here.
    std::string expected(1023, 'x');
    expected += '\r';
    EXPECT_EQ(Received(), std::vector<std::string>{expected});
}

TEST_F(ForthConsoleTest, ControllerOutputReachesTheUserInterfaceOnceAndInOrder)
{
    Console().ScriptLine("go", Behaviour::Raw({"3 ok", "second", "caf\xe9"}));
    m_pFacade->CreateForthInterface();
    m_pFacade->SendForth(L"go");
    ASSERT_TRUE(WaitForTexts(kForthReplyCode, 3));
    EXPECT_EQ(Texts(kForthReplyCode), (std::vector<std::wstring>{L"3 ok", L"second", L"caf\u00e9"}));
}

TEST_F(ForthConsoleTest, DatagramsFromAnyoneButTheControllersConsoleAreDropped)
{
    Console().ScriptLine("mark", Behaviour::Raw({"from the controller"}));
    m_pFacade->CreateForthInterface();
    const platform::Ipv4Endpoint console = ConsoleEndpoint();
    ASSERT_TRUE(WaitForTexts(kForthReplyCode, 1));   // the echo of the empty line

    platform::UdpSocket stranger = UdpPeer(98);
    ASSERT_EQ(stranger.SendTo(std::string_view("from a stranger"), console), 15);
    platform::UdpSocket otherPort = UdpPeer(97);   // the controller's address, another port
    ASSERT_EQ(otherPort.SendTo(std::string_view("from another port"), console), 17);
    // This line goes out after both strays. Once its answer is there, an accepted stray should be
    // among the texts as well, which gives the count of 2 (echo and answer) its meaning.
    m_pFacade->SendForth(L"mark");
    ASSERT_TRUE(WaitForTexts(kForthReplyCode, 2));
    const std::vector<std::wstring> texts = Texts(kForthReplyCode);
    EXPECT_EQ(texts.back(), L"from the controller");
    EXPECT_EQ(texts.size(), 2u) << "nothing but the controller's console";
}

TEST_F(ForthConsoleTest, CreatesOneConsoleAndClosesItHarmlesslyTwice)
{
    m_pFacade->CreateForthInterface();
    m_pFacade->CreateForthInterface();   // the console exists: nothing happens
    m_pFacade->SendForth(L"once");
    ASSERT_TRUE(Console().WaitForDatagrams(1, kGenerous));
    EXPECT_EQ(Received(), std::vector<std::string>{"once\r"});

    m_pFacade->CloseForthInterface();
    m_pFacade->CloseForthInterface();
    m_pFacade->SendForth(L"closed");   // no console: nothing is sent
    EXPECT_EQ(Received(), std::vector<std::string>{"once\r"});
    ASSERT_TRUE(WaitForTexts(kLogCode, 1));
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test.
    EXPECT_EQ(Texts(kLogCode).at(0).rfind(L"Packet received: ", 0), 0u) << "closing stops the receive side";
}

TEST_F(ForthConsoleTest, NoConsoleWithoutADottedControllerAddress)
{
    for (const char* address : {"", "controller", "127.0.0"}) {
        SCOPED_TRACE(address);
        // SetUp has already given the facade a good address. The reset makes each pass start
        // without it.
        ResetFacade();
        m_pFacade->SetSharcIP(address, 0);
        m_pFacade->CreateForthInterface();
        m_pFacade->SendForth(L"nothing");
        // The refused address is logged first, then the console that could not open.
        ASSERT_TRUE(WaitForTexts(kLogCode, 2));
        EXPECT_EQ(Texts(kLogCode).front().rfind(L"controller address refused", 0), 0u);
        EXPECT_NE(Texts(kLogCode).back().find(L"Forth console"), std::wstring::npos) << "the log says why";
        m_pFacade->CloseForthInterface();
    }
    EXPECT_TRUE(Received().empty());
}

TEST(ForthReplyText, EndsAtTheFirstZeroAndReadsWindows1252)
{
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // The second row needs its explicit length of 5, because a plain literal would end at the zero
    // and the cut would go untested. Byte 81 has no character in Windows-1252 and comes back as
    // U+0081 instead of being dropped.
    const Case cases[] = {
        {"3 ok", L"3 ok"},
        {std::string("ab\0cd", 5), L"ab"},
        {"\x80\xe9\x81", L"\u20ac\u00e9\x81"},
        {"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CForthInterface::ReplyText(std::as_bytes(std::span(c.bytes.data(), c.bytes.size()))), c.text);
    }
}
