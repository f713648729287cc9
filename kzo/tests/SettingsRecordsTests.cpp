/*
 * Checks the plain settings records for scan area, track, drift, spec and image data, and the
 * custom-data wrappers that carry them inside a signal. The copy tests pass a filled record
 * through assignment and through Set and Get, then compare which fields arrived. The wrapper tests
 * store a record, read it back and look for a separate copy with its concrete type intact. The
 * image tests turn one sample into bytes with GetData and feed SetData the full length, shortened
 * tails and cut headers.
 */
#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/SignalCustomData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(ScanAreaSettings, SetAndGetKeepTheDestinationsAspectRatioAssignmentTakesIt)
{
    tagSScanAreaSettings source;
    source.m_fXOffset = 1e-6f;
    source.m_fSize = 5e-6f;
    source.m_nXResolution = 256;
    source.m_fRotation = 30.0f;
    source.m_fReservedB = 4.0f;
    // Differs from the 1.0 of a fresh record, so the loop can tell a kept ratio from a copied one.
    source.m_fAspectRatio = 0.5f;

    tagSScanAreaSettings set;
    // Set writes into the object it is called on and Get into its argument; both ways the ratio of
    // the record being written survives.
    set.SetScanAreaSettings(source);
    tagSScanAreaSettings got;
    source.GetScanAreaSettings(got);
    for (const tagSScanAreaSettings* p : {&set, &got}) {
        EXPECT_FLOAT_EQ(p->m_fAspectRatio, 1.0f);
        EXPECT_FLOAT_EQ(p->m_fSize, 5e-6f);
        EXPECT_EQ(p->m_nXResolution, 256);
        EXPECT_FLOAT_EQ(p->m_fRotation, 30.0f);
        EXPECT_FLOAT_EQ(p->m_fReservedB, 4.0f);
    }
    tagSScanAreaSettings assigned;
    assigned = source;
    EXPECT_FLOAT_EQ(assigned.m_fAspectRatio, 0.5f);
}

TEST(Track, DriftNeedsBothRadii)
{
    struct Case {
        int32_t nRef;
        int32_t nSearch;
        bool bEnabled;
    };
    // The last row shows that the radii are tested for nonzero, not for positive: -1 with 2 still
    // enables drift.
    const Case cases[] = {{0, 0, false}, {5, 0, false}, {0, 4, false}, {5, 4, true}, {-1, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nRef) + "/" + std::to_string(c.nSearch));
        tagSTrack track;
        track.m_nRefRadius = c.nRef;
        track.m_nSearchRadius = c.nSearch;
        EXPECT_EQ(track.IsDriftEnabled(), c.bEnabled);
    }
    tagSTrack fresh;
    EXPECT_EQ(fresh.m_nReserved5, 1);
    EXPECT_EQ(fresh.m_nRefCenterX, 7);
    EXPECT_EQ(fresh.m_nRefCenterY, 7);
}

TEST(DriftSettings, CopiesShareTheWindowWhichIsFreedOnce)
{
    // Lives on the heap so that it can be destroyed halfway through the test.
    auto pSource = std::make_unique<tagSDriftSettings>();
    // 49 elements make a 7 by 7 window, the size a fresh record states. The trailing parentheses
    // zero them, and the array form of shared_ptr releases them with delete[].
    pSource->m_pRefWindow = std::shared_ptr<int32_t[]>(new int32_t[49]());
    pSource->m_pRefWindow[48] = -3;
    pSource->m_nTrackingValid = 0;
    pSource->m_fRefXOffset = 2.0f;
    pSource->m_fRefYOffset = 3.0f;

    tagSDriftSettings assigned;
    assigned = *pSource;
    tagSDriftSettings set;
    set.m_fRefXOffset = -1.0f;
    set.SetDriftSettings(*pSource);
    tagSDriftSettings got;
    pSource->GetDriftSettings(got);
    pSource.reset();   // the source dies first; the copies still read its window

    EXPECT_EQ(assigned.m_pRefWindow[48], -3);
    EXPECT_EQ(set.m_pRefWindow.get(), assigned.m_pRefWindow.get());
    // Four records owned the window; resetting the source leaves three.
    EXPECT_EQ(assigned.m_pRefWindow.use_count(), 3);
    EXPECT_FLOAT_EQ(assigned.m_fRefXOffset, 2.0f);   // the assignment copies every field
    EXPECT_FLOAT_EQ(set.m_fRefXOffset, -1.0f);       // Set and Get keep fields 26 and 27
    // The source held 3.0, so 0.0 is the fresh destination's own value left in place by Get.
    EXPECT_FLOAT_EQ(got.m_fRefYOffset, 0.0f);
    EXPECT_EQ(set.m_nTrackingValid, 0);
    EXPECT_EQ(got.m_nTrackingValid, 0);
}

TEST(DriftSettings, StartsWithTheTrackersDefaults)
{
    const tagSDriftSettings drift;
    EXPECT_EQ(drift.m_nSearchMargin, 3);
    EXPECT_EQ(drift.m_nRefRadius, 3);
    EXPECT_EQ(drift.m_nWindowSize, 7);
    EXPECT_EQ(drift.m_nRefImageSource, 1);
    EXPECT_FLOAT_EQ(drift.m_fRefYScale, 1.0f);
    EXPECT_EQ(drift.m_nRefreshPending, 1);
    EXPECT_EQ(drift.m_nReserved17, 1);
    EXPECT_EQ(drift.m_nTrackingValid, 1);
    EXPECT_EQ(drift.m_pRefWindow, nullptr);
}

TEST(SpecSettings, EachKindKnowsItsRecordTypeAndIsFreedAsItself)
{
    EXPECT_EQ(SSpecSettings().m_nRecordType, 0);
    SRampSpecSettings ramp;
    ramp.m_fEndValue = 2.5f;
    ramp.m_strUnit = L"V";
    STimeSpecSettings time;
    time.m_fOutputLevels[9] = 0.75f;
    EXPECT_EQ(ramp.m_nRecordType, 1);
    EXPECT_EQ(time.m_nRecordType, 2);
    EXPECT_FLOAT_EQ(time.m_fSampleRate, 20000.0f);

    tagSSignal rampSignal(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    // The signal takes ownership of the wrapper through the unique_ptr, so the raw pointers read
    // below are valid while the signal lives.
    rampSignal.m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(ramp));
    tagSSignal timeSignal(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    timeSignal.m_Data.SetCustomData(std::make_unique<CSignalSpecSettings>(time));

    const auto* pRamp = static_cast<const CSignalSpecSettings*>(rampSignal.m_Data.GetCustomData());
    const auto* pTime = static_cast<const CSignalSpecSettings*>(timeSignal.m_Data.GetCustomData());
    EXPECT_EQ(pRamp->m_nKind, SIGNAL_CUSTOM_SPEC_SETTINGS);
    // The static_cast on the next line is unchecked, so the record type must be confirmed first;
    // ASSERT ends the test before a wrong cast. The 2.5 read through it shows that the derived
    // part was copied too, not cut down to the base.
    ASSERT_EQ(pRamp->GetSpecSettings().m_nRecordType, 1);
    EXPECT_FLOAT_EQ(static_cast<const SRampSpecSettings&>(pRamp->GetSpecSettings()).m_fEndValue, 2.5f);
    EXPECT_EQ(pRamp->GetSpecSettings().m_strUnit, L"V");
    ASSERT_EQ(pTime->GetSpecSettings().m_nRecordType, 2);
    EXPECT_FLOAT_EQ(static_cast<const STimeSpecSettings&>(pTime->GetSpecSettings()).m_fOutputLevels[9], 0.75f);
    // The generic data pointer and the typed getter lead to the same object.
    EXPECT_EQ(pTime->m_pData, &pTime->GetSpecSettings());
}

TEST(SignalCustomData, SettingsKindsCarryTheirOwnCopies)
{
    tagSTrack track;
    track.m_nSearchRadius = 4;
    CSignalTrack trackData(track);
    // Changed after wrapping: the wrapper must still answer 4.
    track.m_nSearchRadius = 0;
    EXPECT_EQ(trackData.GetTrack().m_nSearchRadius, 4);
    EXPECT_EQ(trackData.m_nKind, SIGNAL_CUSTOM_TRACK);

    tagSScanAreaSettings area;
    // The wrapper takes the ratio along, as plain assignment does and SetScanAreaSettings does
    // not.
    area.m_fAspectRatio = 2.0f;
    CSignalScanAreaSettings areaData(area);
    EXPECT_FLOAT_EQ(areaData.GetScanAreaSettings().m_fAspectRatio, 2.0f);
    EXPECT_EQ(areaData.m_nKind, SIGNAL_CUSTOM_SCAN_AREA_SETTINGS);

    CSignalDriftOffset offsetData(SDriftOffset{1.5f, -0.5f});
    EXPECT_FLOAT_EQ(offsetData.GetDriftOffset().m_fY, -0.5f);
    EXPECT_EQ(offsetData.m_nKind, SIGNAL_CUSTOM_DRIFT_OFFSET);

    tagDalvexImageSettings image;
    image.m_nLines = 512;
    image.strLabel = L"Topography";
    CSignalScanSettings imageData(image);
    EXPECT_EQ(imageData.GetScanSettings().m_nLines, 512);
    EXPECT_EQ(imageData.GetScanSettings().strLabel, L"Topography");
    EXPECT_EQ(imageData.m_nKind, SIGNAL_CUSTOM_SCAN_SETTINGS);
    EXPECT_EQ(imageData.m_pData, &imageData.GetScanSettings());
}

namespace {

tagDalvexImageSettings DalvexSample()
{
    // The numbers stored after the page header all differ and are nonzero, so a field read from
    // the wrong offset shows up as a wrong value.
    tagDalvexImageSettings s;
    s.strLabel = L"Z";
    s.strXUnits = L"m";
    s.nSource = 3;
    s.m_nSingleDirection = 1;
    s.m_nAlternateFrames = 2;
    s.m_nFastAxis = 3;
    s.m_nPointsPerLine = 256;
    s.m_nLines = 128;
    s.m_nAcquisitionMode = 6;
    s.m_nAveraging = 7;
    s.m_nCounterMode = 8;
    s.m_nScanCount = 9;
    s.m_dPixelDelay = 1.25e-4;
    return s;
}

}  // namespace

TEST(DalvexImageSettings, LongFormRoundTripsFieldByField)
{
    const tagDalvexImageSettings source = DalvexSample();
    const std::vector<uint8_t> bytes = source.GetData();
    ASSERT_EQ(bytes.size(), static_cast<size_t>(source.GetSize()));
    // The qualified call gives the size of the page header alone, without the image tail. Nine
    // 4-byte integers (36) and an 8-byte double make up the remaining 44 bytes.
    const size_t nHeader = static_cast<size_t>(source.tagSPage::GetSize());
    ASSERT_EQ(bytes.size(), nHeader + 44);
    // The tail is little-endian: points per line at +12, the pixel delay's double at +36.
    EXPECT_EQ(bytes[nHeader + 12], 0x00);
    // 256 is 0x0100: the low byte 0x00 comes first, then 0x01.
    EXPECT_EQ(bytes[nHeader + 13], 0x01);

    tagDalvexImageSettings read;
    ASSERT_TRUE(read.SetData(bytes));
    EXPECT_EQ(read.strLabel, L"Z");
    EXPECT_EQ(read.strXUnits, L"m");
    EXPECT_EQ(read.nSource, 3);
    EXPECT_EQ(read.m_nSingleDirection, 1);
    EXPECT_EQ(read.m_nFastAxis, 3);
    EXPECT_EQ(read.m_nPointsPerLine, 256);
    EXPECT_EQ(read.m_nScanCount, 9);
    EXPECT_DOUBLE_EQ(read.m_dPixelDelay, 1.25e-4);
    // Writing the record again also covers the fields not compared one by one, such as the lines
    // and the averaging.
    EXPECT_EQ(read.GetData(), bytes);
}

TEST(DalvexImageSettings, AnyTailShortOfTheLongFormReadsTheFirstThreeFieldsOnly)
{
    const tagDalvexImageSettings source = DalvexSample();
    const std::vector<uint8_t> bytes = source.GetData();
    const size_t nHeader = static_cast<size_t>(source.tagSPage::GetSize());
    // 12 bytes hold the first three integers and 44 the long form. From a tail of 16 the points
    // per line are present in the bytes, yet they must still read as 0.
    for (size_t nTail = 12; nTail < 44; ++nTail) {
        SCOPED_TRACE(nTail);
        tagDalvexImageSettings read;
        // A marker: a short tail must leave this field as it was.
        read.m_nLines = -1;
        ASSERT_TRUE(read.SetData(std::span(bytes).first(nHeader + nTail)));
        EXPECT_EQ(read.m_nSingleDirection, 1);
        EXPECT_EQ(read.m_nAlternateFrames, 2);
        EXPECT_EQ(read.m_nFastAxis, 3);
        EXPECT_EQ(read.m_nPointsPerLine, 0);
        EXPECT_EQ(read.m_nLines, -1);
        EXPECT_DOUBLE_EQ(read.m_dPixelDelay, 0.0);
    }
}

TEST(DalvexImageSettings, ATruncatedHeaderOrShortTailIsRefusedWithTheRecordUnchanged)
{
    const tagDalvexImageSettings source = DalvexSample();
    const std::vector<uint8_t> bytes = source.GetData();
    const size_t nHeader = static_cast<size_t>(source.tagSPage::GetSize());
    // Cuts at nothing, inside and right after the fixed part, one byte before the header's end, at
    // a header without a tail, and at 11 tail bytes, one short of the three integers.
    const size_t lengths[] = {0, 4, static_cast<size_t>(tagSPage::GetFixedSize()), nHeader - 1, nHeader,
                              nHeader + 11};
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        tagDalvexImageSettings read;
        // Set beforehand, so a SetData that stored the header before finding the tail too short
        // would be noticed. The bytes hold source 3, hence the check for 0.
        read.strLabel = L"kept";
        read.m_nFastAxis = 42;
        EXPECT_FALSE(read.SetData(std::span(bytes).first(n)));
        EXPECT_EQ(read.strLabel, L"kept");
        EXPECT_EQ(read.nSource, 0);
        EXPECT_EQ(read.m_nFastAxis, 42);
    }
}
