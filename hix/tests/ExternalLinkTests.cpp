// The links to other programs against small peers on loopback: the older acquisition program's
// frames and acknowledgements, the outgoing data links, and the command servers of the
// command-receiver items.

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommFrameReader.h"
#include "hix/link/CommunicationInterface.h"
#include "hix/link/ExtAppInterface.h"
#include "hix/link/ExternalCommandReceiverInterface.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/SocketTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/items/CommData.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Net.h"
#include "platform/Text.h"

namespace hix_external_link_test {
namespace {

using namespace socket_test;
using Bytes8 = std::vector<uint8_t>;

// Index of the command-receiver item's property that holds its TCP port. The tests write it before
// ConnectToExternalApp, so that the server opens on a port known to be free.
constexpr int32_t kCmdPortParam = 100;

// A frame as the older program writes it: header words, payload, zero padding to 4.
Bytes8 Frame(uint32_t nOrigin, uint32_t nType, uint32_t nLength, uint32_t nCarried, const Bytes8& payload)
{
    Bytes8 bytes;
    // Each word goes out least significant byte first, so 2032 (0x07F0) becomes F0 07 00 00.
    // nLength is written as given and not taken from the payload, which lets a test announce more
    // bytes than it sends.
    for (const uint32_t word : {nOrigin, nType, nLength, nCarried})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The size is rounded up to a multiple of 4 after the 16 header bytes: 5 payload bytes give (5
    // + 3) / 4 * 4 = 8, so 24 in all. The length word still says 5.
    bytes.resize(16 + (payload.size() + 3) / 4 * 4, 0);
    return bytes;
}
// The largest frame the link takes: 16 header bytes and 2032 of payload make 2048. The distinct
// origin 3 and carried word 7 let a test see which header word ends up in which envelope field.
Bytes8 FullFrame(uint32_t nType) { return Frame(3, nType, 2032, 7, Bytes8(2032, 0x5A)); }

// A TCP peer: connects, writes, reads exactly what is expected or sees the close.
class CPeer {
public:
    // From 127.0.0.1, or from the address given.
    int Connect(uint32_t nAddress, int nPort, uint32_t nFrom = 0)
    {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return the result of the connect.
        EXPECT_EQ(m_socket.Open(), 0);
        if (nFrom != 0) {
            // Port 0 leaves the source port to the system while the source address is fixed. That
            // address is what the tests look for in the "Accepted" log text.
            EXPECT_EQ(m_socket.Bind({nFrom, 0}), 0);
        }
        return m_socket.Connect({nAddress, static_cast<uint16_t>(nPort)}, static_cast<int>(kGenerousMs));
    }
    void Write(const Bytes8& bytes)
    {
        // A short send counts as a failure. The assertion only leaves this helper, so the calling
        // test runs on after it.
        ASSERT_EQ(m_socket.Send(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size())),
                  static_cast<long>(bytes.size()));
    }
    // n bytes, fewer when the link closes or the generous wait passes.
    Bytes8 Read(size_t n)
    {
        Bytes8 bytes;
        while (bytes.size() < n) {
            if (platform::Poll::WaitReadable(m_socket.Descriptor(), kGenerousUs) != 1)
                break;
            // The buffer never exceeds what is still missing, so bytes of a following frame stay
            // in the socket for the next Read. Tests that read several replies in a row depend on
            // this.
            std::vector<std::byte> buffer(n - bytes.size());
            const long got = m_socket.Receive(buffer);
            if (got <= 0)
                break;
            for (long i = 0; i < got; ++i)
                bytes.push_back(static_cast<uint8_t>(buffer[static_cast<size_t>(i)]));
        }
        return bytes;
    }
    // true once the link closed its end within the generous wait.
    bool SeesClose()
    {
        // A closed connection also counts as readable, so a timeout here means that the link is
        // still open and silent.
        if (platform::Poll::WaitReadable(m_socket.Descriptor(), kGenerousUs) != 1)
            return false;
        std::byte byte{};
        // Zero is the orderly end and a negative result an error such as a reset; both count as
        // closed. A byte still unread would make this false, so read all expected replies before
        // calling it.
        return m_socket.Receive(std::span(&byte, 1)) <= 0;
    }
    void Close() { m_socket.Close(); }

private:
    platform::TcpSocket m_socket;
};

// A TCP port no one holds on the address, as the system hands one out.
int FreeTcpPort(uint32_t nAddress)
{
    platform::TcpSocket probe;
    EXPECT_EQ(probe.Open(), 0);
    // Binding to port 0 makes the system choose a port, which is then read back from the socket.
    // If the endpoint cannot be read, an empty one stands in, and CommandServer::SetUp checks for
    // port 0.
    EXPECT_EQ(probe.Bind({nAddress, 0}), 0);
    return probe.LocalEndpoint().value_or(platform::Ipv4Endpoint{}).port;
}

// Makes a real connection, which a server that serves one client at a time would take as its
// client. The tests therefore use it only where they expect the connection to be refused.
bool Listening(uint32_t nAddress, int nPort)
{
    platform::TcpSocket probe;
    return probe.Open() == 0 && probe.Connect({nAddress, static_cast<uint16_t>(nPort)}, 1000) == 0;
}

// Fixture for everything that listens. It finds a loopback address on which the fixed port is
// free, gives it to the facade, and supplies the acquisition control that collects the envelopes.
// The control is not registered here, since one test needs the state without it.
class ExternalLinks : public SocketFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the facade used below belongs to it.
        SocketFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        // An address of the test's own for the older program's fixed port.
        for (int n = 100 + getpid() % 100; n < 250 && m_nAddress == 0; ++n) {
            platform::TcpSocket probe;
            if (probe.Open() == 0 && probe.Bind({Loopback(n), CCommunicationInterface::kDalvexPort}) == 0)
                m_nAddress = Loopback(n);
        }
        ASSERT_NE(m_nAddress, 0u);
        m_pFacade->SetExternalLinkAddress(platform::FormatIpv4(m_nAddress).c_str());
    }
    void TearDown() override
    {
        // m_acq is a member of this fixture, so the facade has to let go of it before the fixture
        // is taken down.
        m_pFacade->SetILControl(nullptr);
        SocketFixture::TearDown();
    }
    // The older program's link, listening, with a connected peer.
    void ConnectDalvex(CPeer& peer)
    {
        // The control must be set before connecting, as ConnectToExternalApp otherwise answers
        // kNoAcqControl and nothing listens.
        m_pFacade->SetILControl(&m_acq);
        ASSERT_EQ(m_pFacade->ConnectToExternalApp(m_model.Block<CKzoItem>(kItemDalvexLink)), 0);
        CCommunicationInterface* pLink = m_pFacade->GetDalvexInterfaceForTesting();
        ASSERT_NE(pLink, nullptr);
        // Without this wait the peer could connect before the port is open and be refused.
        ASSERT_TRUE(pLink->WaitUntilListening(kGenerousMs));
        ASSERT_EQ(peer.Connect(m_nAddress, CCommunicationInterface::kDalvexPort, Loopback(203)), 0);
        // Waiting for the "Accepted" text makes sure that the link has taken the peer before a
        // test writes or sends. It is also text number 1, so tests count later log texts from 2.
        ASSERT_TRUE(WaitForTexts(kLogCode, 1));
    }
    bool WaitForEnvelopes(size_t n) { return m_acq.WaitForCount(n, kGenerous); }

    FakeAcqControl m_acq;
    CPaletteBlockModel m_model;
    // Zero until SetUp has found a usable address.
    uint32_t m_nAddress = 0;
};

// --- The older acquisition program ---

TEST_F(ExternalLinks, AFrameOfType6IsAcknowledgedWithAFrameOfTheLinksOwn)
{
    CPeer peer;
    ConnectDalvex(peer);
    peer.Write(FullFrame(6));
    const Bytes8 ack = peer.Read(2048);
    ASSERT_EQ(ack.size(), 2048u);
    // The four header words are 1, 4, 2032 and 0: the acknowledgement is a frame of type 4, with
    // F0 07 as the low bytes of 2032. Its payload is full length and all zero.
    EXPECT_EQ(Bytes8(ack.begin(), ack.begin() + 16),
              (Bytes8{0x01, 0, 0, 0, 0x04, 0, 0, 0, 0xF0, 0x07, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes8(ack.begin() + 16, ack.end()), Bytes8(2032, 0));
    ASSERT_TRUE(WaitForEnvelopes(1));
    const tagSCommData* pData = m_acq.ExtAppMessages().at(0);
    // The four values are the header words of FullFrame(6) in their order: origin 3, type 6,
    // length 2032 and carried word 7.
    EXPECT_EQ(pData->m_nMessageClass, 3u);
    EXPECT_EQ(pData->m_nMessageCode, 6u);
    EXPECT_EQ(pData->m_nPayloadLength, 2032u);
    EXPECT_EQ(pData->m_nReceiverID, 7u);
    ASSERT_NE(pData->GetPayload(), nullptr);
    EXPECT_EQ(Bytes8(pData->GetPayload(), pData->GetPayload() + 2032), Bytes8(2032, 0x5A));
    // The peer is named in the run log.
    EXPECT_TRUE(Texts(kLogCode).at(0).starts_with(L"Accepted 127.0.0.203:")) << platform::ToUtf8(Texts(kLogCode)[0]);
    EXPECT_NE(RunLog().find(L"Accepted 127.0.0.203:"), std::wstring::npos);
}

TEST_F(ExternalLinks, FramesAreCutWholeFromTheStreamHoweverItIsWritten)
{
    CPeer peer;
    ConnectDalvex(peer);
    // Split: 1000 bytes, then the rest.
    const Bytes8 frame = FullFrame(7);
    // The first part holds the whole 16-byte header but only 984 bytes of payload, so the link
    // must keep it until the rest has come.
    peer.Write(Bytes8(frame.begin(), frame.begin() + 1000));
    peer.Write(Bytes8(frame.begin() + 1000, frame.end()));
    // Two in one write, the second short with padding.
    Bytes8 two = Frame(1, 8, 5, 0, {1, 2, 3, 4, 5});
    // The frame before this one ends in 3 padding bytes. If the link did not skip them, it would
    // start reading this header too early.
    const Bytes8 second = Frame(1, 7, 2, 0, {9, 8});
    two.insert(two.end(), second.begin(), second.end());
    peer.Write(two);
    ASSERT_TRUE(WaitForEnvelopes(3));
    const auto envelopes = m_acq.ExtAppMessages();
    ASSERT_EQ(envelopes.size(), 3u);
    EXPECT_EQ(envelopes[0]->m_nPayloadLength, 2032u);
    EXPECT_EQ(envelopes[1]->m_nMessageCode, 8u);
    EXPECT_EQ(envelopes[1]->m_nPayloadLength, 5u);
    EXPECT_EQ(Bytes8(envelopes[1]->GetPayload(), envelopes[1]->GetPayload() + 5), (Bytes8{1, 2, 3, 4, 5}));
    EXPECT_EQ(envelopes[2]->m_nPayloadLength, 2u);

    // None of the types 7 and 8 was acknowledged: the next bytes are the link's own frame.
    const unsigned char data[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(m_pFacade->SendDataToDalvex(data, 10, 9), 0);
    // 16 header bytes, 10 of data and 2 of padding make 28. Had a frame of type 7 or 8 been
    // acknowledged, a frame of type 4 would be read here first.
    EXPECT_EQ(peer.Read(28), (Bytes8{0x01, 0, 0, 0, 0x09, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 19, 0, 0}));
    // With a null pointer the given length of 10 is not used: a full frame of 2032 payload bytes
    // goes out, as the checks on its size and length word show.
    EXPECT_EQ(m_pFacade->SendDataToDalvex(nullptr, 10, 5), 0);
    const Bytes8 empty = peer.Read(2048);
    ASSERT_EQ(empty.size(), 2048u);
    EXPECT_EQ(empty[4], 5);
    EXPECT_EQ(empty[8], 0xF0);
    // An envelope goes out with its own header words.
    tagSCommData own;
    // SetPayload also sets the length, so the third header word is 3 without being assigned here.
    // make_unique zeroes the bytes, which is why payload and padding read as four zeros.
    own.SetPayload(std::make_unique<uint8_t[]>(3), 3);
    own.m_nMessageClass = 2;
    own.m_nMessageCode = 11;
    own.m_nReceiverID = 5;
    EXPECT_EQ(m_pFacade->SendCommDataToExtApp(m_model.Block<CKzoItem>(kItemDalvexLink), &own), 0);
    EXPECT_EQ(peer.Read(20), (Bytes8{2, 0, 0, 0, 11, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ExternalLinks, AFrameLongerThanTheLimitClosesTheLink)
{
    CPeer peer;
    ConnectDalvex(peer);
    // Only 64 of the announced 5000 bytes follow, so the link has to refuse the frame from its
    // header alone and not wait for the payload.
    peer.Write(Frame(1, 6, 5000, 0, Bytes8(64, 1)));
    EXPECT_TRUE(peer.SeesClose());
    // Text 1 is the "Accepted" of the peer; text 2 reports the refused length.
    EXPECT_TRUE(WaitForTexts(kLogCode, 2));
    EXPECT_NE(Texts(kLogCode).back().find(L"5000"), std::wstring::npos);
    EXPECT_EQ(m_acq.ExtAppMessages().size(), 0u);
}

TEST_F(ExternalLinks, TheLinkListensOnlyWithACallbackAndAnswersWithoutOne)
{
    CKzoItem* pItem = m_model.Block<CKzoItem>(kItemDalvexLink);
    EXPECT_EQ(m_pFacade->SendDataToDalvex(nullptr, 0, 6), ICommunicationLayer::kNoDalvexLink);
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(pItem), ICommunicationLayer::kNoDalvexLink);
    EXPECT_EQ(m_pFacade->SendCommDataToExtApp(pItem, nullptr), ICommunicationLayer::kNoDalvexLink);
    // Unlike the calls above, the acknowledgement answers 0 even when there is no link.
    EXPECT_EQ(m_pFacade->SendAckToDalvexApp(), 0);
    // The refused connect still changes later answers: SendDataToDalvex gave kNoDalvexLink before
    // it and gives 0 below, although nothing listens.
    EXPECT_EQ(m_pFacade->ConnectToExternalApp(pItem), ICommunicationLayer::kNoAcqControl);
    EXPECT_FALSE(Listening(m_nAddress, CCommunicationInterface::kDalvexPort));
    // Frames before a peer connected are refused, not kept for it.
    EXPECT_EQ(m_pFacade->SendDataToDalvex(nullptr, 0, 6), 0);

    CPeer peer;
    ConnectDalvex(peer);
    peer.Write(FullFrame(9));
    // Byte 4 is the low byte of the type. It would be 6 if the frame sent before the peer
    // connected had been kept. Type 9 is acknowledged just as type 6 is.
    EXPECT_EQ(peer.Read(2048).at(4), 4) << "the first bytes are the acknowledgement";
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(pItem), 0);
    EXPECT_TRUE(peer.SeesClose());
}

TEST_F(ExternalLinks, TheServerTakesTheAddressSetAndOtherwiseStaysOnTheLoopback)
{
    // Text that does not parse replaces the address from SetUp with the loopback address; the
    // earlier one is not kept.
    m_pFacade->SetExternalLinkAddress("not an address");
    EXPECT_EQ(m_pFacade->GetExternalLinkAddress(), platform::kIpv4Loopback);
    m_pFacade->SetExternalLinkAddress("0.0.0.0");
    EXPECT_EQ(m_pFacade->GetExternalLinkAddress(), platform::kIpv4Any);
    // Opened to every address: a command server answers on any loopback address.
    CKzoItem* pItem = m_model.Block<CKzoItem>(kItemExternalCmdReceiver);
    ASSERT_NE(pItem, nullptr);
    // The port must be free on every address here, since the server is going to bind to all of
    // them.
    const int nPort = FreeTcpPort(platform::kIpv4Any);
    ASSERT_TRUE(pItem->SetIntPropertyValue(kCmdPortParam, nPort, nullptr));
    m_pFacade->SetILControl(&m_acq);
    ASSERT_EQ(m_pFacade->ConnectToExternalApp(pItem), 0);
    CPeer peer;
    EXPECT_EQ(peer.Connect(Loopback(201), nPort, Loopback(202)), 0);
    ASSERT_TRUE(WaitForTexts(kLogCode, 1));
    EXPECT_TRUE(Texts(kLogCode).at(0).starts_with(L"Accepted 127.0.0.202:")) << platform::ToUtf8(Texts(kLogCode)[0]);
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(pItem), 0);
}

// --- The command servers ---

class CommandServer : public ExternalLinks {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because the port is looked for on the address it finds. The
        // port is then stored in the item, from which the server takes it when a test connects.
        ExternalLinks::SetUp();
        m_pItem = m_model.Block<CKzoItem>(kItemExternalCmdReceiver);
        ASSERT_NE(m_pItem, nullptr);
        m_nPort = FreeTcpPort(m_nAddress);
        ASSERT_NE(m_nPort, 0);
        ASSERT_TRUE(m_pItem->SetIntPropertyValue(kCmdPortParam, m_nPort, nullptr));
        m_pFacade->SetILControl(&m_acq);
    }
    // Null when the item has no server, as after a disconnect, so use the result only while the
    // item is connected.
    CExternalCommandReceiverInterface* Server() { return m_pFacade->GetExtCmdRecInterfaceForTesting(m_pItem); }

    CKzoItem* m_pItem = nullptr;
    int m_nPort = 0;
};

TEST_F(CommandServer, EachBlockIsOneEnvelopeNamingTheItemAndRepliesGoBackUnchanged)
{
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(m_pItem), ICommunicationLayer::kNoExtCmdReceiver);
    EXPECT_EQ(m_pFacade->SendDataToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("OK"), 2),
              ICommunicationLayer::kNoExtCmdReceiver);
    ASSERT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), 0);
    EXPECT_FALSE(Listening(platform::kIpv4Loopback, m_nPort) && m_nAddress != platform::kIpv4Loopback)
        << "bound to the address set only";
    CPeer peer;
    ASSERT_EQ(peer.Connect(m_nAddress, m_nPort), 0);
    peer.Write(Bytes8{'b', 'i', 'a', 's', ' ', '0', '.', '5', ' ', 'V', '\r', '\n'});
    ASSERT_TRUE(WaitForEnvelopes(1));
    const tagSCommData* pData = m_acq.ExtAppMessages().at(0);
    // A command block carries no header of its own, so class 2 and code 10 come from the server.
    // The length of 12 includes the closing CR and LF, and the receiver id is the id of the item.
    EXPECT_EQ(pData->m_nMessageClass, 2u);
    EXPECT_EQ(pData->m_nMessageCode, 10u);
    EXPECT_EQ(pData->m_nPayloadLength, 12u);
    EXPECT_EQ(pData->m_nReceiverID, static_cast<uint32_t>(m_pItem->GetId()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pData->GetPayload()), 12), "bias 0.5 V\r\n");

    // Nothing went back but the reply.
    EXPECT_EQ(m_pFacade->SendDataToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("OK"), 2), 1);
    EXPECT_EQ(peer.Read(2), (Bytes8{'O', 'K'}));
    EXPECT_EQ(m_pFacade->SendAckToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("!"), 1), 1);
    EXPECT_EQ(peer.Read(1), Bytes8{'!'});
}

TEST_F(CommandServer, OneClientAtATimeAndTheNextOnceItLeft)
{
    ASSERT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), 0);
    CPeer first;
    ASSERT_EQ(first.Connect(m_nAddress, m_nPort), 0);
    // The second peer may only try once the first has been accepted, because it is then that the
    // server stops taking connections.
    ASSERT_TRUE(WaitForTexts(kLogCode, 1));
    CPeer second;
    EXPECT_NE(second.Connect(m_nAddress, m_nPort), 0) << "served one at a time";

    first.Close();
    // The server has to notice that the first client left and listen again. Connecting the third
    // peer before that could be refused.
    ASSERT_TRUE(Server()->WaitForListening(kGenerousMs));
    // The reply to a client that went is dropped.
    EXPECT_EQ(m_pFacade->SendDataToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("OK"), 2), 0);
    CPeer third;
    ASSERT_EQ(third.Connect(m_nAddress, m_nPort), 0);
    third.Write(Bytes8{'a', '\n', 'b', '\n'});
    ASSERT_TRUE(WaitForEnvelopes(1));
    // Both lines arrive as one envelope of 4 bytes: the server does not cut the stream at line
    // ends.
    EXPECT_EQ(m_acq.ExtAppMessages().at(0)->m_nPayloadLength, 4u);
    // Two texts for three peers: the first and the third were accepted, while the second never got
    // that far.
    EXPECT_TRUE(WaitForTexts(kLogCode, 2));

    // Disconnecting with a client served closes it; the server is gone.
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(m_pItem), 0);
    EXPECT_TRUE(third.SeesClose());
    EXPECT_EQ(Server(), nullptr);
    EXPECT_FALSE(Listening(m_nAddress, m_nPort));
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(m_pItem), ICommunicationLayer::kNoExtCmdReceiver);
}

TEST_F(CommandServer, ASecondConnectionOfTheItemLeavesTheServerAsItIs)
{
    ASSERT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), 0);
    // The repeated connect reports that the server is already running and must not disturb it. It
    // is tried here while the server waits and again below while a client is served.
    EXPECT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), SocketResult::kThreadRunning);
    // The client that comes next is served, not dropped by a stale request to listen again.
    CPeer peer;
    ASSERT_EQ(peer.Connect(m_nAddress, m_nPort), 0);
    peer.Write(Bytes8{'x', '\n'});
    ASSERT_TRUE(WaitForEnvelopes(1));
    EXPECT_EQ(m_pFacade->SendDataToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("OK"), 2), 1);
    EXPECT_EQ(peer.Read(2), (Bytes8{'O', 'K'}));
    EXPECT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), SocketResult::kThreadRunning);
    peer.Write(Bytes8{'y', '\n'});
    // The count runs over the whole test, so 2 means one more envelope after the first block.
    ASSERT_TRUE(WaitForEnvelopes(2));
    EXPECT_EQ(m_pFacade->SendDataToExtCmdReceiver(m_pItem, reinterpret_cast<const unsigned char*>("OK"), 2), 1);
    EXPECT_EQ(peer.Read(2), (Bytes8{'O', 'K'}));
}

TEST_F(CommandServer, APortInUseIsReportedToTheCaller)
{
    // The holder lives until the end of the test and so keeps the port taken while the item tries
    // to bind it.
    platform::TcpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind({m_nAddress, static_cast<uint16_t>(m_nPort)}), 0);
    ASSERT_EQ(holder.Listen(1), 0);
    EXPECT_EQ(m_pFacade->ConnectToExternalApp(m_pItem), SocketResult::kBindFailed);
    // The answer is 0 and not kNoExtCmdReceiver, so a receiver remains registered for the item
    // after a failed bind and can be disconnected.
    EXPECT_EQ(m_pFacade->DisconnectExternalApp(m_pItem), 0);
}

// --- Outgoing data links ---

class DataLinks : public link_test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        UseFreeStreamPorts();
        m_pFacade->SetILControl(&m_acq);
        // Data links exist only while the acquisition is initialised; a send outside that time
        // opens no link. The control is set before it, and TearDown undoes the steps in reverse.
        ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    }
    void TearDown() override
    {
        m_pFacade->CloseDataAcquisition();
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }
    int Send(const char* pszHost, uint16_t nPort, const std::string& text, int bTcp)
    {
        // The size excludes the terminating null, so the peer receives just the characters. bTcp
        // chooses the transport: 0 for UDP, 1 for TCP.
        return m_pFacade->SendDataToExtApp(pszHost, nPort, reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<int>(text.size()), bTcp);
    }
    static std::string Text(const std::vector<std::byte>& bytes)
    {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    FakeAcqControl m_acq;
    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
};

TEST_F(DataLinks, OneLinkPerHostAndPortClosedWithTheAcquisition)
{
    // Both peers share one host address and differ only in their port, which shows that the port
    // is part of what identifies a link.
    platform::UdpSocket a = UdpPeer(91);
    platform::UdpSocket b = UdpPeer(91);
    const uint16_t nA = lumo_test::Local(a).port;
    const uint16_t nB = lumo_test::Local(b).port;
    EXPECT_EQ(Send("127.0.0.91", nA, "one", 0), 0);
    EXPECT_EQ(Send("127.0.0.91", nA, "two", 0), 0);
    EXPECT_EQ(Send("127.0.0.91", nB, "three", 0), 0);
    EXPECT_EQ(Text(ReceiveDatagram(a)), "one");
    EXPECT_EQ(Text(ReceiveDatagram(a)), "two");
    EXPECT_EQ(Text(ReceiveDatagram(b)), "three");
    ASSERT_NE(m_pFacade->GetExtAppInterfaceManagerForTesting(), nullptr);
    // Three sends leave two links: "one" and "two" shared the link to the first port.
    EXPECT_EQ(m_pFacade->GetExtAppInterfaceManagerForTesting()->LinkCount(), 2u);

    m_pFacade->CloseDataAcquisition();
    EXPECT_EQ(m_pFacade->GetExtAppInterfaceManagerForTesting()->LinkCount(), 0u);
    // A send after closing still answers 0, but it opens no link and its data is dropped. The
    // caller cannot tell this from the result.
    EXPECT_EQ(Send("127.0.0.91", nA, "closed", 0), 0);
    EXPECT_EQ(m_pFacade->GetExtAppInterfaceManagerForTesting()->LinkCount(), 0u);
    ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    EXPECT_EQ(Send("127.0.0.91", nA, "open", 0), 0);
    EXPECT_EQ(Text(ReceiveDatagram(a)), "open") << "nothing of the closed time came";
}

TEST_F(DataLinks, ATcpLinkThatCouldNotOpenIsTriedAgainOnTheNextSend)
{
    const uint32_t nHost = Loopback(92);
    const int nPort = FreeTcpPort(nHost);
    // The send answers 0 although nobody listens on the port. The failure shows only in the log
    // text.
    EXPECT_EQ(Send("127.0.0.92", static_cast<uint16_t>(nPort), "lost", 1), 0);
    EXPECT_TRUE(WaitForText(platform::Format(L"External link 127.0.0.92-%d could not be opened (32)", nPort)));
    // The link that failed is not kept, so the next send to this host and port starts with a new
    // one.
    EXPECT_EQ(m_pFacade->GetExtAppInterfaceManagerForTesting()->LinkCount(), 0u);

    platform::TcpSocket listener;
    ASSERT_EQ(listener.Open(), 0);
    ASSERT_EQ(listener.Bind({nHost, static_cast<uint16_t>(nPort)}), 0);
    ASSERT_EQ(listener.Listen(1), 0);
    EXPECT_EQ(Send("127.0.0.92", static_cast<uint16_t>(nPort), "found", 1), 0);
    platform::TcpSocket connection;
    ASSERT_EQ(listener.Accept(connection, nullptr), 0);
    std::vector<std::byte> buffer(5);
    size_t nGot = 0;
    // TCP may deliver the five bytes in several pieces, so they are collected until the buffer is
    // full, the wait passes or the connection ends.
    while (nGot < buffer.size() && platform::Poll::WaitReadable(connection.Descriptor(), kGenerousUs) == 1) {
        const long n = connection.Receive(std::span(buffer).subspan(nGot));
        if (n <= 0)
            break;
        nGot += static_cast<size_t>(n);
    }
    EXPECT_EQ(Text(buffer), "found");
}

TEST_F(DataLinks, AnExternalApplicationItemsBlockReachesItsPeerUnchanged)
{
    // The item sends through the interface registered here and not through the fixture's facade
    // directly. The registration is taken back at the end, since the singleton outlives the test.
    KzoInterface::GetInstance()->RegisterHixInterface(m_pFacade);
    ASSERT_TRUE(m_model.Loaded());
    auto* pItem = m_model.Block<CExternalApplicationItem>(kItemExternalApplication);
    ASSERT_NE(pItem, nullptr);
    platform::UdpSocket peer = UdpPeer(93);
    CKzoParam host;
    // The parameter is read first and only its value replaced, so its other fields are written
    // back as they were.
    ASSERT_TRUE(pItem->GetProperty(101, host));
    host.m_vtValue = KYVVARIANT(std::wstring(L"127.0.0.93"));
    ASSERT_TRUE(pItem->SetProperty(101, host, nullptr));
    ASSERT_TRUE(pItem->SetIntPropertyValue(102, 0, nullptr));
    // The zero bytes inside and at the end would be lost if the block were handled as text, and
    // 0xFF and 0x80 would show a character conversion.
    const uint8_t block[6] = {0, 1, 0xFF, 0x80, 'x', 0};
    EXPECT_TRUE(pItem->SendData(lumo_test::Local(peer).port, block, sizeof block));
    const std::vector<std::byte> got = ReceiveDatagram(peer);
    EXPECT_EQ(std::memcmp(got.data(), block, sizeof block), 0);
    EXPECT_EQ(got.size(), sizeof block);
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
}

// --- The frame cut, alone ---

TEST(CommFrameReader, TakesWholeFramesAtAnySplitAndRefusesOverlongOnes)
{
    Bytes8 stream = Frame(1, 6, 3, 0, {7, 8, 9});
    const Bytes8 second = Frame(1, 7, 0, 0, {});
    stream.insert(stream.end(), second.begin(), second.end());
    // The stream is 20 + 16 = 36 bytes long and is cut at each position from 0 to 36, through
    // headers, payload and padding alike. The first and last cut make one of the two appends
    // empty.
    for (size_t nSplit = 0; nSplit <= stream.size(); ++nSplit) {
        SCOPED_TRACE(nSplit);
        CCommFrameReader reader;
        std::vector<std::vector<std::byte>> frames;
        std::vector<std::byte> frame;
        for (const auto& [nFrom, nTo] : {std::pair{size_t{0}, nSplit}, std::pair{nSplit, stream.size()}}) {
            reader.Append(std::span(reinterpret_cast<const std::byte*>(stream.data()) + nFrom, nTo - nFrom));
            // One append can complete more than one frame, so Next is called until it has no whole
            // frame left.
            while (reader.Next(frame) == CCommFrameReader::EResult::Frame)
                frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].size(), 19u) << "header and payload without the padding";
        EXPECT_EQ(frames[1].size(), 16u);
        // The padding byte after the first payload must be consumed as well, though it is in
        // neither frame.
        EXPECT_EQ(reader.Pending(), 0u);
    }
    CCommFrameReader reader;
    // 2033 is one more than the longest payload allowed. The header alone is appended, so the
    // refusal cannot depend on payload bytes.
    const Bytes8 overlong = Frame(1, 6, 2033, 0, {});
    reader.Append(std::span(reinterpret_cast<const std::byte*>(overlong.data()), overlong.size()));
    std::vector<std::byte> frame;
    EXPECT_EQ(reader.Next(frame), CCommFrameReader::EResult::TooLong);
    EXPECT_EQ(reader.RefusedLength(), 2033u);
    // The refusal is lasting: the reader does not skip the frame and search on, and a caller has
    // to give up the stream.
    EXPECT_EQ(reader.Next(frame), CCommFrameReader::EResult::TooLong);
}

}  // namespace
}  // namespace hix_external_link_test
