/*
 * Checks how sample blocks reach an outside program and how scan settings arrive from one. A block
 * must pack to a fixed byte layout, read back unchanged and refuse lengths that do not fit its
 * bytes. CExternalApplicationItem turns the signal on its input pin into such a block and hands it
 * to the fake communication layer, which records the call. CDalvexItem works the other way: it
 * reads a settings record from a message and publishes it on an output pin, where DalvexPublished
 * picks it up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/CommData.h"
#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/ExtApplicationData.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"

namespace {

std::vector<uint8_t> ExtAppBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// One-character texts keep the layout short: 4 + 8 + 4 + 4 + 6 + 6 + 4 + 8 = 44 bytes. The refusal
// test patches this block at fixed offsets, so a longer label or unit would move the fields behind
// it.
tagExtApplicationData ExtAppSampleBlock()
{
    tagExtApplicationData block;
    block.m_ullTimeStamp = 0x0102030405060708ull;
    block.m_fInterval = 1.0f / 20000.0f;
    block.m_fGain = 2.0f;
    block.m_strLabel = L"Z";
    block.m_strUnit = L"V";
    block.m_vecSamples = {1, -1};
    return block;
}

// With bWithHost false, parameter 101 is left out altogether instead of being left blank.
CClassRefPtr<CKzoItemInfo> ExtAppItemInfo(bool bWithHost = true)
{
    DescriptorBuilder builder(kItemExternalApplication);
    builder.Param(100, L"Port", KYV_I4, 1, int32_t{5001});
    if (bWithHost)
        builder.Param(101, L"Host", KYV_BSTR, 1, std::wstring(L"r\u00e9seau"));
    builder.Param(102, L"TCP", KYV_I4, 1, int32_t{1});
    return builder.InPin(kPinExternalApplicationDataIn, L"Data").Build();
}

// Registers the fake communication layer for one test.
struct SExtAppHub {
    FakeHix hix;
    SExtAppHub()
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    }
    // The destructor body runs before the hix member is destroyed, so the hub is gone before the
    // fake it points to.
    ~SExtAppHub() { KzoInterface::Destroy(); }
};

}  // namespace

TEST(ExtApplicationData, PacksTheWireLayoutByteForByte)
{
    const std::vector<uint8_t> expected = ExtAppBytes({
        44, 0, 0, 0,                                       // total
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,    // time stamp
        0x17, 0xb7, 0x51, 0x38,                            // 0.00005f
        0x00, 0x00, 0x00, 0x40,                            // 2.0f
        1, 0, 0, 0, 'Z', 0,                                // label
        1, 0, 0, 0, 'V', 0,                                // unit
        2, 0, 0, 0,                                        // n
        1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,                // samples
    });
    EXPECT_EQ(ExtAppSampleBlock().GetBytes(), expected);
}

TEST(ExtApplicationData, EmptyTextsWithTenSamplesTakeSeventyTwoBytes)
{
    // Empty texts still cost their length words: 20 bytes for total, time stamp, interval and
    // gain, 4 + 4 for the texts, 4 for the count and 10 * 4 for the samples make 72.
    tagExtApplicationData block;
    block.m_vecSamples.assign(10, 7);
    const std::vector<uint8_t> bytes = block.GetBytes();
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes[0], 72);
}

TEST(ExtApplicationData, RoundTripsThroughItsByteForm)
{
    tagExtApplicationData block = ExtAppSampleBlock();
    block.m_strLabel = L"Topography \U0001F600";   // a surrogate pair counts two units
    const std::vector<uint8_t> bytes = block.GetBytes();
    // The label has 11 plain characters and one of two 16-bit units, so it takes 26 bytes instead
    // of the 2 of "Z", and both sides must come to 44 + 24 = 68.
    ASSERT_EQ(bytes.size(), block.GetTotalLength());
    tagExtApplicationData read;
    ASSERT_TRUE(read.SetBytes(bytes));
    EXPECT_EQ(read.m_ullTimeStamp, block.m_ullTimeStamp);
    EXPECT_EQ(read.m_fInterval, block.m_fInterval);
    EXPECT_EQ(read.m_fGain, block.m_fGain);
    EXPECT_EQ(read.m_strLabel, block.m_strLabel);
    EXPECT_EQ(read.m_strUnit, block.m_strUnit);
    EXPECT_EQ(read.m_vecSamples, block.m_vecSamples);
}

TEST(ExtApplicationData, RefusesLengthsThatDoNotFitTheBytes)
{
    const std::vector<uint8_t> good = ExtAppSampleBlock().GetBytes();
    // Overwrites one 32-bit word in a copy of the good block. Offset 0 holds the total, 20 the
    // label length, 26 the unit length and 32 the sample count.
    auto patched = [&](size_t nOffset, uint32_t nValue) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + nOffset, &nValue, 4);
        return bytes;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    // A unit of 100 would run from byte 30 to 230 and three samples from 36 to 48, both past the
    // 44 bytes held. The count 0x40000000 times 4 is 2^32, which wraps to 0 in 32-bit arithmetic
    // and would then seem to fit.
    const Case cases[] = {
        {"empty", {}},
        {"total longer than the block", patched(0, 48)},
        {"total shorter than the fields", patched(0, 40)},
        {"label past the end", patched(20, 0x7fffffff)},
        {"unit past the end", patched(26, 100)},
        {"sample count past the end", patched(32, 3)},
        {"sample count huge", patched(32, 0x40000000)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        tagExtApplicationData read = ExtAppSampleBlock();
        // The label in the bytes is "Z", so a reader that filled in fields before it met the bad
        // length would lose this text. A refused block must leave its target as it was.
        read.m_strLabel = L"kept";
        EXPECT_FALSE(read.SetBytes(c.bytes));
        EXPECT_EQ(read.m_strLabel, L"kept");
    }
    for (size_t n = 0; n < good.size(); ++n) {
        tagExtApplicationData read;
        EXPECT_FALSE(read.SetBytes(std::span(good).first(n))) << n;
    }
}

TEST(ExternalApplicationItem, ForwardsBlocksWithSamplesToTheNamedLink)
{
    SExtAppHub hub;
    CTestModel model;
    auto* pItem = model.Make<CExternalApplicationItem>(ExtAppItemInfo());
    CKzoPin* pIn = pItem->GetInputPinFromType(kPinExternalApplicationDataIn);
    ASSERT_NE(pIn, nullptr);

    pIn->SetData(std::make_shared<tagSSignal>(5, 0, SIGNAL_DATA_INT32, nullptr, 1.0f, L"V", L"Z"));
    pItem->Execute(pIn, 0, nullptr);
    EXPECT_EQ(hub.hix.Count("SendDataToExtApp"), 0u);

    const int32_t samples[] = {1, -1};
    // tagSSignal takes the unit before the label, so V and Z end up in the same fields as in
    // ExtAppSampleBlock. No interval is passed, yet the sent block must carry 1/20000.
    auto pSignal = std::make_shared<tagSSignal>(0x0102030405060708ull, 2, SIGNAL_DATA_INT32, samples, 2.0f,
                                                L"V", L"Z");
    pIn->SetData(pSignal);
    pItem->Execute(pIn, 0, nullptr);
    ASSERT_EQ(hub.hix.Count("SendDataToExtApp"), 1u);
    const SFakeCall call = hub.hix.Last("SendDataToExtApp");
    EXPECT_EQ(call.strText, L"r\u00e9seau");   // sent as the single byte 0xE9
    EXPECT_EQ(call.ints, (std::vector<int64_t>{5001, 44, 1}));
    const std::vector<uint8_t> expected = ExtAppSampleBlock().GetBytes();
    EXPECT_EQ(call.bytes, std::string(expected.begin(), expected.end()));
}

TEST(ExternalApplicationItem, WidensNarrowSamplesInsteadOfReadingPastThem)
{
    // 200 would turn negative if the byte were read as signed, -2 needs its sign extended and 300
    // does not fit one byte. Copying these arrays as 32-bit samples would take 12 bytes from 3,
    // and 8 from 4.
    const uint8_t bytes[] = {1, 200, 3};
    const int16_t shorts[] = {-2, 300};
    struct Case {
        ESignalDataType eType;
        uint32_t nCount;
        const void* pData;
        std::vector<int32_t> samples;
    };
    const Case cases[] = {
        {SIGNAL_DATA_UINT8, 3, bytes, {1, 200, 3}},
        {SIGNAL_DATA_INT16, 2, shorts, {-2, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        tagSSignal signal(0, c.nCount, c.eType, c.pData, 1.0f, L"", L"");
        tagExtApplicationData block;
        ASSERT_TRUE(CExternalApplicationItem::PackSignal(signal, block));
        EXPECT_EQ(block.m_vecSamples, c.samples);
    }
    tagSSignal custom(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    tagExtApplicationData block;
    EXPECT_FALSE(CExternalApplicationItem::PackSignal(custom, block));
}

TEST(ExternalApplicationItem, SendsNothingWhenALinkParameterIsMissing)
{
    SExtAppHub hub;
    CTestModel model;
    auto* pWithout = model.Make<CExternalApplicationItem>(ExtAppItemInfo(false));
    const uint8_t data[] = {1, 2, 3, 4};
    EXPECT_FALSE(pWithout->SendData(7, data, sizeof data));
    EXPECT_EQ(hub.hix.Count("SendDataToExtApp"), 0u);

    // The port in the recorded call is the 7 passed to SendData, not the 5001 of the item's
    // parameter; the last number is the item's TCP flag.
    auto* pWith = model.Make<CExternalApplicationItem>(ExtAppItemInfo());
    EXPECT_TRUE(pWith->SendData(7, data, sizeof data));
    EXPECT_EQ(hub.hix.Last("SendDataToExtApp").ints, (std::vector<int64_t>{7, 4, 1}));
}

namespace {

// The settings record as the earlier program sends it, in the long or the short form.
std::unique_ptr<tagSCommData> DalvexMessage(bool bShort, int32_t nFastAxis)
{
    // The image size of 11 by 12 differs from the page of 256 by 64, so a test can see which of
    // the two the item published. Averaging, counter mode and the like are non-zero so that a
    // reset to 0 shows.
    tagDalvexImageSettings settings;
    settings.rcPage.width = 256;
    settings.rcPage.height = 64;
    settings.m_nSingleDirection = 1;
    settings.m_nFastAxis = nFastAxis;
    settings.m_nPointsPerLine = 11;
    settings.m_nLines = 12;
    settings.m_nAcquisitionMode = 1;
    settings.m_nAveraging = 1;
    settings.m_nCounterMode = 2;
    settings.m_nScanCount = 3;
    settings.m_dPixelDelay = 0.25;
    std::vector<uint8_t> bytes = settings.GetData();
    // The extension is the tail of the record, so cutting bytes off the end makes the short form:
    // the part before it stays whole and the extension shrinks to kShortExtensionSize.
    if (bShort)
        bytes.resize(bytes.size() - tagDalvexImageSettings::kExtensionSize + tagDalvexImageSettings::kShortExtensionSize);
    auto pMessage = std::make_unique<tagSCommData>();
    auto pPayload = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(pPayload.get(), bytes.data(), bytes.size());
    pMessage->SetPayload(std::move(pPayload), static_cast<uint32_t>(bytes.size()));
    return pMessage;
}

// The result points into the signal's custom data, and the local signal pointer is released on
// return, so it can be used just as long as the pin keeps that signal. Null means no pin, no
// signal or data of another type.
const tagDalvexImageSettings* DalvexPublished(CKzoItem& item)
{
    CKzoPin* pOut = item.GetOutputPinFromType(kPinDalvexLinkScanSettingsOut);
    const SSignalPtr pSignal = pOut != nullptr ? pOut->GetData() : nullptr;
    if (!pSignal)
        return nullptr;
    auto* pCustom = dynamic_cast<CSignalScanSettings*>(pSignal->m_Data.GetCustomData());
    return pCustom != nullptr ? &pCustom->GetScanSettings() : nullptr;
}

}  // namespace

TEST(DalvexItem, ShortFormTakesTheImageSizeFromThePageSwappedForTheYAxis)
{
    struct Case {
        int32_t nFastAxis;
        int32_t nPoints, nLines;
    };
    // Fast axis 0 gives 256 points on 64 lines; with axis 1 a line runs along the page height,
    // which gives 64 points on 256 lines.
    for (const auto& c : {Case{0, 256, 64}, Case{1, 64, 256}}) {
        SCOPED_TRACE(c.nFastAxis);
        CTestModel model;
        auto* pItem = model.Make<CDalvexItem>(
            DescriptorBuilder(kItemDalvexLink).OutPin(kPinDalvexLinkScanSettingsOut, L"Settings").Build());
        const auto pMessage = DalvexMessage(true, c.nFastAxis);
        pItem->Execute(nullptr, 0, pMessage.get());
        const tagDalvexImageSettings* pSettings = DalvexPublished(*pItem);
        ASSERT_NE(pSettings, nullptr);
        EXPECT_EQ(pSettings->m_nSingleDirection, 1);
        EXPECT_EQ(pSettings->m_nFastAxis, c.nFastAxis);
        EXPECT_EQ(pSettings->m_nPointsPerLine, c.nPoints);
        EXPECT_EQ(pSettings->m_nLines, c.nLines);
        // The record was filled with 1, 1, 2, 3 and 0.25 here, but the short form cuts these off,
        // so they must come out as 0.
        EXPECT_EQ(pSettings->m_nAcquisitionMode, 0);
        EXPECT_EQ(pSettings->m_nAveraging, 0);
        EXPECT_EQ(pSettings->m_nCounterMode, 0);
        EXPECT_EQ(pSettings->m_nScanCount, 0);
        EXPECT_EQ(pSettings->m_dPixelDelay, 0.0);
    }
}

TEST(DalvexItem, LongFormKeepsEveryField)
{
    CTestModel model;
    auto* pItem = model.Make<CDalvexItem>(
        DescriptorBuilder(kItemDalvexLink).OutPin(kPinDalvexLinkScanSettingsOut, L"Settings").Build());
    // Fast axis 1 would swap the page sizes in the short form; here the record's own 11 and 12
    // must be kept, in that order.
    const auto pMessage = DalvexMessage(false, 1);
    pItem->Execute(nullptr, 0, pMessage.get());
    const tagDalvexImageSettings* pSettings = DalvexPublished(*pItem);
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(pSettings->m_nPointsPerLine, 11);
    EXPECT_EQ(pSettings->m_nLines, 12);
    EXPECT_EQ(pSettings->m_nAcquisitionMode, 1);
    EXPECT_EQ(pSettings->m_nCounterMode, 2);
    EXPECT_EQ(pSettings->m_nScanCount, 3);
    EXPECT_EQ(pSettings->m_dPixelDelay, 0.25);
    EXPECT_EQ(pSettings->rcPage.width, 256);
}

TEST(DalvexItem, ALengthWordBeyondThePayloadReadsOnlyTheBytesHeld)
{
    CTestModel model;
    auto* pItem = model.Make<CDalvexItem>(
        DescriptorBuilder(kItemDalvexLink).OutPin(kPinDalvexLinkScanSettingsOut, L"Settings").Build());
    const auto pMessage = DalvexMessage(true, 0);
    // Going by the claimed length could read up to 4096 bytes past the buffer, so the item must go
    // by the bytes held.
    pMessage->m_nPayloadLength = pMessage->GetPayloadHeld() + 4096;   // as a frame's length word may claim
    pItem->Execute(nullptr, 0, pMessage.get());
    const tagDalvexImageSettings* pSettings = DalvexPublished(*pItem);
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(pSettings->m_nPointsPerLine, 256);   // the short form: the size comes from the page
    EXPECT_EQ(pSettings->m_nLines, 64);
    EXPECT_EQ(pSettings->m_nAcquisitionMode, 0);
    EXPECT_EQ(pSettings->m_dPixelDelay, 0.0);
}

TEST(DalvexItem, UnreadableRecordPublishesNothing)
{
    CTestModel model;
    auto* pItem = model.Make<CDalvexItem>(
        DescriptorBuilder(kItemDalvexLink).OutPin(kPinDalvexLinkScanSettingsOut, L"Settings").Build());
    tagSCommData message;
    // make_unique zeroes the array, so the outcome does not depend on stale memory. The item must
    // drop the record without putting a signal on its pin.
    auto pPayload = std::make_unique<uint8_t[]>(20);
    message.SetPayload(std::move(pPayload), 20);
    pItem->Execute(nullptr, 0, &message);
    EXPECT_EQ(DalvexPublished(*pItem), nullptr);
    EXPECT_TRUE(pItem->IsExtAppItem());
}

TEST(DalvexItem, StatusTextIsReplacedAndAppended)
{
    CDalvexItem item;
    EXPECT_EQ(item.GetStatusText(), L"");
    item.SetStatusText(L"Scan: ");
    item.AddStatusText(L"running");
    EXPECT_EQ(item.GetStatusText(), L"Scan: running");
    item.SetStatusText(L"idle");
    EXPECT_EQ(item.GetStatusText(), L"idle");
}
