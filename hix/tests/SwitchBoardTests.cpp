/*
 * Drives the switch board code mostly through the communication layer facade, with a fake driver
 * that records opens, writes, closes and timeouts and can be told to fail. A typical test installs
 * the fake with a device list, calls InitializePulvor, then selects or closes and compares return
 * codes, driver records and the log texts shown to the user. One test works on SPulvorBoard
 * directly, another restores the real library, and the last feeds raw override file bytes to the
 * id parser.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/HixTesting.h"
#include "hix/link/PulvorBoard.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeNotify.h"
#include "hix/tests/support/FakeSwitchBoardDriver.h"
#include "kzo/model/ItemKinds.h"

namespace {

using namespace hix_test;

// The upper 16 bits are the vendor and the lower 16 the product, so this id is expected to open as
// 0x1D87 and 0x1001.
constexpr uint32_t kPulvorId = 0x1D871001;
constexpr uint32_t kOtherId = 0x04036001;
const std::wstring kNotDetected = L"Pulvor Motor was not detected";
// Logged compares whole strings for equality, so the spelling here has to match the displayed text
// exactly.
const std::wstring kNotInitialised = L"Pulvor Motor not intialized";

// A fresh facade whose switch board runs on a fake driver, with the user interface listening.
class SwitchBoard : public HixTest {
protected:
    void SetUp() override
    {
        HixTest::SetUp();
        m_pLayer = ICommunicationLayer::GetInstancePtr();
        m_notify = std::make_unique<FakeNotify>();
    }
    void TearDown() override
    {
        m_notify.reset();
        SetSwitchBoardDriverForTesting(nullptr);
        HixTest::TearDown();
    }

    // The test and the board code share one fake, so the test can still read its records after the
    // facade has gone.
    std::shared_ptr<FakeSwitchBoardDriver> Install(std::vector<FakeSwitchBoardDriver::SDevice> devices)
    {
        auto pDriver = std::make_shared<FakeSwitchBoardDriver>(std::move(devices));
        SetSwitchBoardDriverForTesting(pDriver);
        return pDriver;
    }
    void WriteOverrideFile(const std::string& bytes) const
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before InitializePulvor reads it. Binary mode keeps the line ends and UTF-16
        // bytes as given.
        std::ofstream(Program() / "PulvorBoard.inf", std::ios::binary) << bytes;
    }
    // true once the text was shown n times; false after a generous wait.
    bool Logged(const std::wstring& text, size_t n = 1) const
    {
        const auto shown = [&] {
            const auto texts = m_notify->Texts(HIX_NOTIFY_SHOWLOG);
            return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
        };
        for (;;) {
            // The count is taken before the texts are examined. A notification arriving between
            // the two steps then makes the wait below return at once instead of being missed.
            const size_t seen = m_notify->Count();
            // More than n copies is a failure too: with n = 1 and two copies already shown, the
            // result is false.
            if (shown() >= n)
                return shown() == n;
            // The ten seconds apply to each wait, so every further notification starts a new
            // period.
            if (!m_notify->WaitForCount(seen + 1, std::chrono::seconds(10)))
                return false;
        }
    }

    // Not owned. It must be fetched again after ResetCommunicationLayerForTesting, as the override
    // file test does.
    ICommunicationLayer* m_pLayer = nullptr;
    std::unique_ptr<FakeNotify> m_notify;
};

TEST_F(SwitchBoard, CloseTellsANeverMadeRecordFromAClosedDevice)
{
    const auto pDriver = Install({{kOtherId, "FT232R USB UART"}});
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), ICommunicationLayer::kNoPulvorBoard);
    EXPECT_EQ(m_pLayer->InitializePulvor(), 0);
    EXPECT_TRUE(Logged(kNotDetected));
    // The failed search still left a board record behind, so closing now gives -1 rather than
    // kNoPulvorBoard.
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), -1);
    EXPECT_TRUE(pDriver->Opened().empty());
}

TEST_F(SwitchBoard, IsFoundByItsIdsAndOpenedByTheFirstMatchingDescription)
{
    const auto pDriver =
        Install({{kOtherId, "FT232R USB UART"}, {kPulvorId, "Pulvor switch A"}, {kPulvorId, "Pulvor switch B"}});
    EXPECT_EQ(m_pLayer->InitializePulvor(), 1);
    const auto opened = pDriver->Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].nVendor, 0x1D87);
    EXPECT_EQ(opened[0].nProduct, 0x1001);
    EXPECT_EQ(opened[0].strDescription, "Pulvor switch A");
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), 1);
    EXPECT_FALSE(pDriver->IsOpen());
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), -1);
}

TEST_F(SwitchBoard, TheOverrideFileNamesTheIdsInWideOrNarrowText)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // 1027 is 0x0403 and 24577 is 0x6001, which together form kOtherId.
    const std::string wide = std::string("\xFF\xFE", 2) + Utf16Le(L"1027\r\n24577\r\n");
    const Case cases[] = {
        {"UTF-16LE with its mark", wide},
        {"8-bit", "1027 24577\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCommunicationLayerForTesting();
        m_notify = std::make_unique<FakeNotify>();
        m_pLayer = ICommunicationLayer::GetInstancePtr();
        WriteOverrideFile(c.bytes);
        // The board with the usual id is listed first, so opening the second device proves that
        // the file's ids replaced the built-in ones.
        const auto pDriver = Install({{kPulvorId, "Pulvor switch"}, {kOtherId, "FT232R USB UART"}});
        EXPECT_EQ(m_pLayer->InitializePulvor(), 1);
        const auto opened = pDriver->Opened();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].strDescription, "FT232R USB UART");
    }
}

TEST_F(SwitchBoard, AnOverrideFileWithoutTwoNumbersFindsNothing)
{
    WriteOverrideFile("vendor=1027");
    // A device with the built-in id is present, so finding nothing shows that an unreadable file
    // does not fall back to that id.
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    EXPECT_EQ(m_pLayer->InitializePulvor(), 0);
    EXPECT_TRUE(Logged(kNotDetected, 1));
    EXPECT_TRUE(pDriver->Opened().empty());
}

TEST_F(SwitchBoard, AFailedListingFindsNothing)
{
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    pDriver->SetListFails(true);
    EXPECT_EQ(m_pLayer->InitializePulvor(), 0);
    EXPECT_TRUE(Logged(kNotDetected));
}

TEST_F(SwitchBoard, SelectionsAreOneByteAndRaisedAboveTwoForTheSecondBoardKind)
{
    struct Case {
        EKzoItemType eType;
        int nSelection;
        uint8_t byte;
    };
    // For kItemKyvPulvor9337, 3 is sent as 4 while 2 stays 2. Only the low byte goes out: 300 is
    // 0x12C and becomes 0x2C. The -1 case fixes the order of steps: it is compared as a signed
    // number and not raised, giving 0xFF, whereas cutting it to 255 first and then adding one
    // would give 0x00.
    const Case cases[] = {
        {kItemKyvPulvor9337, 3, 0x04}, {kItemKyvPulvor9337, 2, 0x02}, {kItemKyvPulvor, 3, 0x03},
        {kItemKyvPulvor, 5, 0x05},     {kItemKyvPulvor, 300, 0x2C},   {kItemKyvPulvor9337, -1, 0xFF},
    };
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    ASSERT_EQ(m_pLayer->InitializePulvor(), 1);
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSelection);
        EXPECT_EQ(m_pLayer->SetKyvPulvorSwitchSelection(c.eType, c.nSelection), 1);
        expected.push_back(c.byte);
    }
    // Comparing the whole vector also checks the order and that each selection wrote exactly one
    // byte.
    EXPECT_EQ(pDriver->Written(), expected);
    for (const auto& [nRead, nWrite] : pDriver->Timeouts()) {
        EXPECT_EQ(nRead, 1000);
        EXPECT_EQ(nWrite, 1000);
    }
}

TEST_F(SwitchBoard, AFailedWriteIsLoggedAndKeepsThePreviousSelection)
{
    auto pDriver = std::make_shared<FakeSwitchBoardDriver>(
        std::vector<FakeSwitchBoardDriver::SDevice>{{kPulvorId, "Pulvor switch"}});
    SPulvorBoard board(pDriver);
    EXPECT_EQ(board.Select(1), 0);   // no device yet
    ASSERT_EQ(board.Open(Program() / "PulvorBoard.inf"), 1);
    EXPECT_EQ(board.Select(5), 1);
    // Scripted results are used up one per write: Select(6) gets 0 and Select(7) gets -4, both
    // failures, and Select(8) succeeds again.
    pDriver->ScriptWriteResults({0, -4});
    EXPECT_EQ(board.Select(6), 0);
    EXPECT_EQ(board.Select(7), 0);
    EXPECT_EQ(board.GetSelection(), 5);
    EXPECT_EQ(board.Select(8), 1);
    EXPECT_EQ(board.GetSelection(), 8);

    // Through the facade the failure reaches the user.
    const auto pFacadeDriver = Install({{kPulvorId, "Pulvor switch"}});
    EXPECT_EQ(m_pLayer->SetKyvPulvorSwitchSelection(kItemKyvPulvor, 2), 0);   // not opened
    ASSERT_EQ(m_pLayer->InitializePulvor(), 1);
    pFacadeDriver->ScriptWriteResults({-1});
    EXPECT_EQ(m_pLayer->SetKyvPulvorSwitchSelection(kItemKyvPulvor, 2), 0);
    // Two copies are expected, one from the selection before opening and one from the failed
    // write.
    EXPECT_TRUE(Logged(kNotInitialised, 2));
}

TEST_F(SwitchBoard, AFailedCloseKeepsTheDeviceOpen)
{
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    ASSERT_EQ(m_pLayer->InitializePulvor(), 1);
    // A driver failure makes the close return 0, distinct from 1 for closed and -1 for nothing
    // open. The script holds one result, so the second close succeeds.
    pDriver->ScriptCloseResults({-2});
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), 0);
    EXPECT_TRUE(pDriver->IsOpen());
    EXPECT_EQ(m_pLayer->SetKyvPulvorSwitchSelection(kItemKyvPulvor, 1), 1);   // still usable
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), 1);
    EXPECT_FALSE(pDriver->IsOpen());
}

TEST_F(SwitchBoard, OpeningAgainClosesTheOpenDeviceFirst)
{
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    ASSERT_EQ(m_pLayer->InitializePulvor(), 1);
    EXPECT_EQ(m_pLayer->InitializePulvor(), 1);
    EXPECT_EQ(pDriver->Closes(), 1);
    EXPECT_EQ(pDriver->Opened().size(), 2u);
    EXPECT_TRUE(pDriver->IsOpen());
}

TEST_F(SwitchBoard, TheFacadeClosesAnOpenDeviceWhenItGoes)
{
    const auto pDriver = Install({{kPulvorId, "Pulvor switch"}});
    ASSERT_EQ(m_pLayer->InitializePulvor(), 1);
    // The listener goes before the facade, the same order as in TearDown, whose own reset then
    // finds an empty pointer.
    m_notify.reset();
    ResetCommunicationLayerForTesting();
    EXPECT_FALSE(pDriver->IsOpen());
}

// The real library on a machine without the board (the tests never have one).
TEST_F(SwitchBoard, TheFtdiLibraryWithoutABoardFindsNothing)
{
    SetSwitchBoardDriverForTesting(nullptr);
    EXPECT_EQ(m_pLayer->InitializePulvor(), 0);
    EXPECT_TRUE(Logged(kNotDetected));
    EXPECT_EQ(m_pLayer->CloseKyvPulvor(), -1);
}

TEST(PulvorBoardIds, AreTwoSixteenBitNumbersInWideOrNarrowText)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::pair<uint16_t, uint16_t>> ids;
    };
    const std::string mark("\xFF\xFE", 2);
    // Any whitespace may separate the numbers, vendor first. Fewer than two numbers gives no ids
    // at all, and a stray last byte in wide text is ignored, so "1 2" still reads as 1 and 2.
    const Case cases[] = {
        {"narrow", "1027 24577", std::pair<uint16_t, uint16_t>{0x0403, 0x6001}},
        {"wide", mark + Utf16Le(L" 7559\t4097"), std::pair<uint16_t, uint16_t>{0x1D87, 0x1001}},
        {"negative wraps as a 16-bit word", "-1 -2", std::pair<uint16_t, uint16_t>{0xFFFF, 0xFFFE}},
        {"one number", "1027", std::nullopt},
        {"empty", "", std::nullopt},
        {"mark alone", mark, std::nullopt},
        {"odd wide byte", mark + Utf16Le(L"1 2") + "\x01", std::pair<uint16_t, uint16_t>{1, 2}},
        {"words", "vendor product", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePulvorBoardIds(c.bytes), c.ids);
    }
}

}  // namespace
