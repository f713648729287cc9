/*
 * Checks how CScanSettingsItem turns its parameters into an image-settings record and publishes it
 * on an output pin. The parameters supply indexes and flags, while the window that is connected to
 * the item or holds it supplies the procedure type. Execute wraps the record in a signal, which
 * PublishedSettings unpacks again. CScanSettingsProbe logs what is pushed to the hardware, so that
 * the scan count tests can compare ids and their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/Time.h"

namespace {

// 103 and 104 hold indexes, not pixel counts: a size is 8 shifted left by the index, so the
// default 5 means 256. Index 11 exists for the points alone and takes over the line count, which
// is why the two ranges differ.
CClassRefPtr<CKzoItemInfo> ScanSettingsTestInfo()
{
    return DescriptorBuilder(kItemScanSettings)
        .GeneralProperties()
        .Param(100, L"Single Direction", KYV_BOOL, 2, false)
        .Param(101, L"Scan Direction", KYV_I4, 0, int32_t{0}).Options({L"Forward", L"Alternate"})
        .Param(102, L"Fast Axis", KYV_I4, 0, int32_t{0}).Options({L"X", L"Y"})
        .Param(103, L"Points per Line", KYV_I4, 1, int32_t{5}).Range(int32_t{0}, int32_t{11})
        .Param(104, L"Lines", KYV_I4, 1, int32_t{5}).Range(int32_t{0}, int32_t{10})
        .Param(105, L"Acquisition Mode", KYV_I4, 0, int32_t{0}).Options({L"Line by Line", L"Pixel by Pixel"})
        .Param(106, L"Averaging", KYV_BOOL, 2, true)
        .Param(107, L"Counter Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{2})
        .Param(108, L"Scan Count", KYV_I4, 1, int32_t{1}).Range(int32_t{1}, int32_t{100000})
        .Param(109, L"Pixel Delay", KYV_R8, 1, 1.0e-3).Range(0.0, 1000.0).Unit(L"s")
        .Param(115, L"Scan Count Mode", KYV_I4, 0, int32_t{0}).Options({L"Single Frame", L"Scan Count"})
        .OutPin(kPinScanSettingsScanSettingsOut, L"Scan Settings")
        .Build();
}

// Parameter 152 picks the procedure, and 201 is the size index that counts when 152 is 6. The
// input serves a connected settings item, the output one that the window holds.
CClassRefPtr<CKzoItemInfo> ScanSettingsWindowInfo()
{
    return DescriptorBuilder(kItemScanAreaWindow)
        .GeneralProperties()
        .Param(152, L"Procedure Type", KYV_I4, 1, int32_t{1}).Range(int32_t{1}, int32_t{6})
        .Param(201, L"Mini Scan Resolution", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{10})
        .InPin(kTestPinIn491, L"Scan Settings")
        .OutPin(kPinScanAreaWindowScanSettingsOut, L"Scan Settings")
        .Build();
}

// Records which parameters were pushed to the hardware.
class CScanSettingsProbe : public CScanSettingsItem {
public:
    using CScanSettingsItem::CScanSettingsItem;
    void UpdateHWProperty(int32_t nID) override
    {
        // Logged before the base class runs, so the order stays that of the calls even if the base
        // call leads to further pushes.
        m_pushed.push_back(nID);
        CScanSettingsItem::UpdateHWProperty(nID);
    }
    std::vector<int32_t> m_pushed;
};

void ScanSet(CKzoItem& item, int32_t nID, int32_t nValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
    // Follows the stored type, as 100 and 106 are booleans while the other parameters set here are
    // integers.
    param.m_vtValue = param.m_vtValue.vt == KYV_BOOL ? KYVVARIANT(nValue != 0) : KYVVARIANT(nValue);
    ASSERT_TRUE(item.SetProperty(nID, param, nullptr)) << nID;
}

// Returns what GetProperty answers, which can differ from the stored value: outside scan count
// mode 108 reads as 1. GetOriginalProperty gives the stored one.
int32_t ScanGetInt(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return param.m_vtValue.GetValue<int32_t>();
}

// Gives null for an empty pin as well as for a signal with other data. The record belongs to the
// signal, so the pointer must not be used after the pin and the caller have let that signal go.
const tagDalvexImageSettings* PublishedSettings(const SSignalPtr& pSignal)
{
    if (!pSignal)
        return nullptr;
    auto* pCustom = dynamic_cast<CSignalScanSettings*>(pSignal->m_Data.GetCustomData());
    return pCustom != nullptr ? &pCustom->GetScanSettings() : nullptr;
}

struct SScanBench {
    // Declared first because pItem and pWindow are made from it.
    CTestModel model;
    CScanSettingsProbe* pItem = model.Make<CScanSettingsProbe>(ScanSettingsTestInfo());
    CScanAreaWindowItem* pWindow = model.Make<CScanAreaWindowItem>(ScanSettingsWindowInfo());

    // Building the parameters pushes like any change; the tests watch what follows.
    SScanBench() { pItem->m_pushed.clear(); }

    void ConnectWindow()
    {
        ASSERT_EQ(CKzoItem::ConnectItem(pItem, pItem->GetOutputPinFromType(kPinScanSettingsScanSettingsOut), pWindow,
                                        pWindow->GetInputPinFromType(kPinScanSettingsWindowSettingsIn)),
                  0);
    }
    std::pair<int32_t, int32_t> Resolutions(bool bProcedure)
    {
        int32_t nX = 0;
        int32_t nY = 0;
        pItem->GetXYResolutions(bProcedure, nX, nY);
        return {nX, nY};
    }
};

}  // namespace

TEST(ScanSettingsItem, ResolutionsFollowTheIndexesAndTheWindowsProcedure)
{
    struct Case {
        int32_t nPoints, nLines;
        int32_t nProcedure;   // 0: no window
        int32_t nMiniIndex;
        bool bProcedure;
        int32_t nX, nY;
    };
    // Index 3 gives 8 << 3 = 64, 4 gives 128 and 10 gives 8192. In the first row points index 11
    // copies the lines, 8 << 6 = 512. With the procedure flag, type 5 forces 512 by 8 and type 6
    // uses the window's index for both sides, 8 << 2 = 32; types 1 and 4 keep the item's indexes.
    const Case cases[] = {
        {11, 6, 0, 0, false, 512, 512},
        {3, 4, 0, 0, false, 64, 128},
        {0, 10, 0, 0, false, 8, 8192},
        {3, 4, 0, 0, true, 64, 128},   // no window: the indexes
        {3, 4, 5, 0, true, 512, 8},
        {3, 4, 5, 0, false, 64, 128},  // without the procedure flag
        {3, 4, 6, 2, true, 32, 32},
        {3, 4, 1, 2, true, 64, 128},
        {3, 4, 4, 2, true, 64, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nPoints << "/" << c.nLines << " type " << c.nProcedure << " flag "
                                        << c.bProcedure);
        // A new bench for each case, since a window once connected would also influence the rows
        // that need none.
        SScanBench bench;
        ScanSet(*bench.pItem, 103, c.nPoints);
        ScanSet(*bench.pItem, 104, c.nLines);
        if (c.nProcedure != 0) {
            bench.ConnectWindow();
            ScanSet(*bench.pWindow, 152, c.nProcedure);
            ScanSet(*bench.pWindow, 201, c.nMiniIndex);
        }
        EXPECT_EQ(bench.Resolutions(c.bProcedure), std::make_pair(c.nX, c.nY));
    }
}

TEST(ScanSettingsItem, HolderWindowDecidesAndAnotherHolderCountsAsNoWindow)
{
    SScanBench bench;
    ScanSet(*bench.pItem, 103, 3);
    ScanSet(*bench.pItem, 104, 4);
    ScanSet(*bench.pWindow, 152, 5);
    // No pin is connected here; being the holder is enough for the window's type 5 to apply.
    bench.pItem->SetHolderItem(bench.pWindow);
    EXPECT_EQ(bench.Resolutions(true), std::make_pair(512, 8));

    // Has the same output pin type as the window but another class, so no procedure type can be
    // read from it and the sizes go back to the indexes 3 and 4.
    auto* pOther = bench.model.Make<CExternalVirtualHW>(
        DescriptorBuilder(kItemExternalVirtualHW).OutPin(kPinScanAreaWindowScanSettingsOut).Build());
    bench.pItem->SetHolderItem(pOther);
    EXPECT_EQ(bench.Resolutions(true), std::make_pair(64, 128));
}

TEST(ScanSettingsItem, IndexesFromADamagedFileGiveNoUndefinedShift)
{
    SScanBench bench;
    // Shifting a 32-bit integer by a negative count or by 32 and more is undefined, and adding to
    // 2147483647 overflows. The item must still arrive at a positive size.
    for (int32_t nIndex : {-40, 40, 2147483647}) {
        SCOPED_TRACE(nIndex);
        CKzoParam param;
        ASSERT_TRUE(bench.pItem->GetProperty(104, param));
        param.m_vtValue = KYVVARIANT(nIndex);
        ASSERT_TRUE(bench.pItem->SetProperty(104, param, nullptr));
        // Points index 11 takes over the line count, so the damaged index decides both sides and
        // they must agree.
        ScanSet(*bench.pItem, 103, 11);
        const auto [nX, nY] = bench.Resolutions(false);
        EXPECT_GT(nX, 0);
        EXPECT_EQ(nX, nY);
        EXPECT_GT(bench.pItem->GetAcqMemory(), 0u);
    }
}

TEST(ScanSettingsItem, AcquisitionMemoryCountsFourBytesPerPixelAndBothDirections)
{
    struct Case {
        int32_t nSingle;
        uint64_t ullBytes;
    };
    // Index 5 gives 256 by 256 pixels, at 4 bytes each 262144 bytes, and twice that when the
    // single direction flag is off.
    for (const auto& c : {Case{1, 262144}, Case{0, 524288}}) {
        SCOPED_TRACE(c.nSingle);
        SScanBench bench;
        ScanSet(*bench.pItem, 103, 5);
        ScanSet(*bench.pItem, 104, 5);
        ScanSet(*bench.pItem, 100, c.nSingle);
        EXPECT_EQ(bench.pItem->GetAcqMemory(), c.ullBytes);
    }
    // The memory is that of the procedure's scan.
    {
        SScanBench bench;
        bench.ConnectWindow();
        // Type 5 replaces the default 256 by 256 with 512 by 8, which shows that the memory is
        // computed from the procedure's resolutions.
        ScanSet(*bench.pWindow, 152, 5);
        ScanSet(*bench.pItem, 100, 0);
        EXPECT_EQ(bench.pItem->GetAcqMemory(), 512u * 8u * 4u * 2u);
    }
    // 8192 x 8192 in both directions does not fit 32 bits.
    SScanBench bench;
    ScanSet(*bench.pItem, 103, 11);
    ScanSet(*bench.pItem, 104, 10);
    ScanSet(*bench.pItem, 100, 0);
    EXPECT_EQ(bench.pItem->GetAcqMemory(), 8192ull * 8192ull * 8ull);
}

TEST(ScanSettingsItem, ScanCountAppliesOnlyInScanCountMode)
{
    struct Case {
        int32_t nMode;
        int32_t nCount;
        int32_t nExpected;
    };
    for (const auto& c : {Case{0, 5, 1}, Case{1, 5, 5}}) {
        SCOPED_TRACE(c.nMode);
        SScanBench bench;
        ScanSet(*bench.pItem, 115, c.nMode);
        ScanSet(*bench.pItem, 108, c.nCount);
        EXPECT_EQ(ScanGetInt(*bench.pItem, 108), c.nExpected);
        tagDalvexImageSettings settings;
        // The record must carry the same effective count as GetProperty, not the stored one.
        bench.pItem->GetScanSettings(false, settings);
        EXPECT_EQ(settings.m_nScanCount, c.nExpected);
        // The stored count itself is kept.
        CKzoParam stored;
        ASSERT_TRUE(bench.pItem->GetOriginalProperty(108, stored));
        EXPECT_EQ(stored.m_vtValue.GetValue<int32_t>(), c.nCount);
    }
}

TEST(ScanSettingsItem, WrittenBackScanCountClearsItsModifiedFlagAndKeepsItsValue)
{
    SScanBench bench;
    // The mode comes first, so that 108 reads as its stored 5 instead of the fixed 1.
    ScanSet(*bench.pItem, 115, 1);
    ScanSet(*bench.pItem, 108, 5);
    ASSERT_TRUE(bench.pItem->SetPropertyModifiedFlag(108, true, nullptr));
    bench.pItem->m_pushed.clear();
    CKzoParam param;
    ASSERT_TRUE(bench.pItem->GetProperty(108, param));
    // Differs from the stored 5, so that a value taken over from the controller would be noticed.
    param.m_vtValue = KYVVARIANT(int32_t{9});
    SSenderInfo controller{KZO_SENDER_CONTROLLER, -1};
    // A write from the controller acts as a confirmation: the call succeeds and clears the
    // modified flag, but neither stores the 9 nor pushes anything.
    EXPECT_TRUE(bench.pItem->SetProperty(108, param, &controller, true));
    CKzoParam stored;
    ASSERT_TRUE(bench.pItem->GetOriginalProperty(108, stored));
    EXPECT_EQ(stored.m_vtValue.GetValue<int32_t>(), 5);
    EXPECT_EQ(stored.m_bModified, 0);
    EXPECT_TRUE(bench.pItem->m_pushed.empty());
}

TEST(ScanSettingsItem, UserChangeOfTheCountModeMarksAndPushesTheScanCount)
{
    SScanBench bench;
    int user = 0;
    SSenderInfo sender = SSenderInfo::FromPointer(&user);
    CKzoParam param;
    ASSERT_TRUE(bench.pItem->GetProperty(115, param));
    param.m_vtValue = KYVVARIANT(int32_t{1});
    // Switching the mode can change the effective scan count although 108 itself was not touched,
    // so 108 is marked as modified and pushed after 115.
    ASSERT_TRUE(bench.pItem->SetProperty(115, param, &sender, true));
    EXPECT_EQ(bench.pItem->m_pushed, (std::vector<int32_t>{115, 108}));
    CKzoParam stored;
    ASSERT_TRUE(bench.pItem->GetOriginalProperty(108, stored));
    EXPECT_EQ(stored.m_bModified, 1);

    // Without a hardware update only the scan count is pushed; a write-back pushes nothing.
    bench.pItem->m_pushed.clear();
    param.m_vtValue = KYVVARIANT(int32_t{0});
    ASSERT_TRUE(bench.pItem->SetProperty(115, param, &sender, false));
    EXPECT_EQ(bench.pItem->m_pushed, (std::vector<int32_t>{108}));
    bench.pItem->m_pushed.clear();
    SSenderInfo controller{KZO_SENDER_CONTROLLER, -1};
    param.m_vtValue = KYVVARIANT(int32_t{1});
    ASSERT_TRUE(bench.pItem->SetProperty(115, param, &controller, true));
    EXPECT_TRUE(bench.pItem->m_pushed.empty());
}

TEST(ScanSettingsItem, TemplateHoldsTheHeaderWordsTextsAndTheConstructionDate)
{
    SYSTEMTIME fixed;
    fixed.wYear = 2024;
    fixed.wMonth = 3;
    fixed.wDay = 5;
    fixed.wHour = 14;
    fixed.wMinute = 3;
    fixed.wSecond = 7;
    // The clock is fixed just while the bench is built. The template is read after the fixed time
    // is lifted, so its date and time can match only if they were taken at construction.
    platform::SetLocalTimeForTesting(fixed);
    SScanBench bench;
    platform::SetLocalTimeForTesting(std::nullopt);

    const tagSPage& page = bench.pItem->GetPageTemplate();
    const std::vector<uint8_t> bytes = page.GetData();
    // The last field read starts at byte 164 and takes 4 bytes, hence at least 168.
    ASSERT_GE(bytes.size(), 168u);
    uint16_t nStrings = 0;
    int32_t nHeader = 0;
    int32_t nColors = 0;
    std::memcpy(&nStrings, bytes.data() + 36, sizeof nStrings);
    std::memcpy(&nHeader, bytes.data() + 160, sizeof nHeader);
    std::memcpy(&nColors, bytes.data() + 164, sizeof nColors);
    EXPECT_EQ(nStrings, 19);
    EXPECT_EQ(nHeader, 170);
    EXPECT_EQ(nColors, 1);
    EXPECT_EQ(page.nSource, 1);
    EXPECT_FLOAT_EQ(page.fXScale, 1.0f);
    EXPECT_FLOAT_EQ(page.fYScale, 1.0f);
    EXPECT_FLOAT_EQ(page.fZScale, 1.0f);
    EXPECT_EQ(page.b32BitData, 1);
    EXPECT_EQ(page.rcPage, tagRECT_SIZE{});

    const auto texts = tagSPage::TextsOf(page);
    // The list has 19 entries, matching the string count above. Positions 5 and 6 hold
    // month/day/two-digit year and a 24-hour time, both padded with zeros.
    const std::vector<std::wstring> expected = {L"", L"", L"", L"", L"", L"03/05/24", L"14:03:07", L"m", L"m", L"v",
                                                L"", L"", L"", L"0000", L"0", L"", L"", L"A", L""};
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(*texts[i], expected[i]) << i;
}

TEST(ScanSettingsItem, EveryExecutePublishesANewSignalAndLeavesThePreviousRecordAlone)
{
    SScanBench bench;
    bench.ConnectWindow();
    ScanSet(*bench.pItem, 103, 5);
    ScanSet(*bench.pItem, 104, 5);
    ScanSet(*bench.pItem, 106, 0);
    // Type 5 is set from the start, yet the first Execute must ignore it: code 0 takes the
    // indexes, so 256 points are expected and not 512.
    ScanSet(*bench.pWindow, 152, 5);
    CKzoPin* pOut = bench.pItem->GetOutputPinFromType(kPinScanSettingsScanSettingsOut);

    bench.pItem->Execute(nullptr, 0, nullptr);
    // Holding the signal keeps the first record alive after the pin has moved on to the second.
    const SSignalPtr pFirst = pOut->GetData();
    // What the window's converters got is what is on the pin.
    EXPECT_EQ(bench.pWindow->GetInputPinFromType(kPinScanSettingsWindowSettingsIn)->GetData(), pFirst);
    const tagDalvexImageSettings* pFirstSettings = PublishedSettings(pFirst);
    ASSERT_NE(pFirstSettings, nullptr);
    EXPECT_EQ(pFirst->m_Data.m_eType, SIGNAL_DATA_CUSTOM);
    EXPECT_EQ(pFirst->m_ullTimeStamp, 0u);
    EXPECT_EQ(pFirst->m_Data.m_nCount, 0u);
    EXPECT_FLOAT_EQ(pFirst->m_Data.m_fGain, 1.0f);
    EXPECT_EQ(pFirstSettings->m_nAveraging, 0);
    EXPECT_EQ(pFirstSettings->m_nPointsPerLine, 256);
    // This copy serves twice: it checks the published bytes now, and after the second Execute it
    // shows that the first record has not changed.
    tagDalvexImageSettings expected;
    bench.pItem->GetScanSettings(false, expected);
    EXPECT_EQ(pFirstSettings->GetData(), expected.GetData());

    // Code 1: the procedure's resolutions, in a new signal; the first record is untouched.
    ScanSet(*bench.pItem, 106, 1);
    bench.pItem->Execute(nullptr, 1, nullptr);
    const SSignalPtr pSecond = pOut->GetData();
    // A receiver may still hold the earlier signal. Reusing that object would change its averaging
    // from 0 to 1 and its size from 256 points to 512 while the receiver is reading it.
    ASSERT_NE(pSecond, pFirst);
    const tagDalvexImageSettings* pSecondSettings = PublishedSettings(pSecond);
    ASSERT_NE(pSecondSettings, nullptr);
    EXPECT_EQ(pSecondSettings->m_nPointsPerLine, 512);
    EXPECT_EQ(pSecondSettings->m_nLines, 8);
    EXPECT_EQ(pSecondSettings->m_nAveraging, 1);
    EXPECT_EQ(pFirstSettings->m_nPointsPerLine, 256);
    EXPECT_EQ(pFirstSettings->m_nAveraging, 0);
    EXPECT_EQ(pFirstSettings->GetData(), expected.GetData());
}

TEST(ScanSettingsItem, EmbeddedItemPublishesOnItsHoldersOutput)
{
    SScanBench bench;
    // Being held redirects the output: the item publishes on its holder's settings pin and leaves
    // its own empty.
    bench.pItem->SetHolderItem(bench.pWindow);
    auto* pConverter =
        bench.model.Make<CKzoItem>(DescriptorBuilder(kItemConvertToImagePage).InPin(kTestPinIn457).Build());
    CKzoPin* pHolderOut = bench.pWindow->GetOutputPinFromType(kPinScanAreaWindowScanSettingsOut);
    // The converter hangs on the window's output, to show that publishing there also delivers to
    // connected inputs.
    ASSERT_EQ(
        CKzoItem::ConnectItem(bench.pWindow, pHolderOut, pConverter, pConverter->GetInputPinFromType(kTestPinIn457)),
        0);
    bench.pItem->Execute(nullptr, 0, nullptr);
    EXPECT_NE(PublishedSettings(pHolderOut->GetData()), nullptr);
    EXPECT_EQ(pConverter->GetInputPinFromType(kTestPinIn457)->GetData(), pHolderOut->GetData());
    EXPECT_EQ(bench.pItem->GetOutputPinFromType(kPinScanSettingsScanSettingsOut)->GetData(), nullptr);
}

TEST(ScanSettingsItem, ChangesWhileTheHardwareRunsArePublishedAtOnce)
{
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        SScanBench bench;
        CKzoPin* pOut = bench.pItem->GetOutputPinFromType(kPinScanSettingsScanSettingsOut);
        // While the hardware is idle a change publishes nothing, so the pin stays empty.
        ScanSet(*bench.pItem, 104, 4);
        EXPECT_EQ(pOut->GetData(), nullptr);
        yod.SetHWRunning(true);
        // The same setter now publishes by itself, with 8 << 6 = 512 lines and no Execute call
        // from the test.
        ScanSet(*bench.pItem, 104, 6);
        const tagDalvexImageSettings* pSettings = PublishedSettings(pOut->GetData());
        ASSERT_NE(pSettings, nullptr);
        EXPECT_EQ(pSettings->m_nLines, 512);
    }
    KzoInterface::Destroy();
}
