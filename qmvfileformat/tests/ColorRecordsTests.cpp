/*
 * Pins down the defaults, byte sizes and copy behaviour of colour and display records. Plain
 * records are measured with sizeof or compared with a fresh object, while those holding strings or
 * vectors are copied and then read back member by member. The tests share no state, so their order
 * does not matter.
 */
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/DisplayRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ColorInfo, DefaultsAsImagePagesUseThem)
{
    const SColorInfo info;
    uint16_t size = 0;
    // Copying the first two bytes, rather than reading nSize, also proves that the size field sits
    // at offset 0.
    std::memcpy(&size, &info, 2);
    EXPECT_EQ(size, 76);
    EXPECT_EQ(sizeof(SColorInfo), 76u);
    EXPECT_EQ(info.nDirection, 1);
    EXPECT_EQ(info.nColors, 256);
    EXPECT_EQ(info.sHSVStart, (tagsHSVColor{1.0f, 0.8f, 1.0f}));
    EXPECT_EQ(info.sHSVEnd, (tagsHSVColor{90.0f, 0.8f, 1.0f}));
    EXPECT_EQ(info.fLowerBound, 0.0f);
    EXPECT_EQ(info.fUpperBound, 1.0f);
    SColorTransform expected;
    expected.f0 = 1.0f;
    expected.f1 = 1.0f;
    expected.f3 = 1.0f;
    expected.f5 = 1.0f;
    EXPECT_EQ(info.sTransform, expected);
}

TEST(ColorInfo, SetDefaultRestoresEveryMember)
{
    SColorInfo info;
    info.nSize = 3;
    info.nDirection = 0;
    info.sTransform.i7 = 9;
    info.sHSVEnd.fHue = 5.0f;
    info.SetDefault();
    EXPECT_EQ(info, SColorInfo());
}

TEST(ColorTransform, ConstructorWithZeroSetsNoDefaults)
{
    // The argument switches the defaults on: 0 leaves f0 at zero, 1 sets f0 and f5 to one while f2
    // and i6 stay zero.
    const SColorTransform none(0);
    EXPECT_EQ(none.f0, 0.0f);
    const SColorTransform defaults(1);
    EXPECT_EQ(defaults.f0, 1.0f);
    EXPECT_EQ(defaults.f2, 0.0f);
    EXPECT_EQ(defaults.f5, 1.0f);
    EXPECT_EQ(defaults.i6, 0);
}

TEST(ColorTable, AssignmentCopiesTheName)
{
    tagsCLUTInfo source;
    source.strName = L"Flame";
    source.nDirection = 0;
    tagsCLUTInfo target;
    target = source;
    EXPECT_EQ(target.strName, L"Flame");
    EXPECT_EQ(target.nDirection, 0);
    // The value stays 76, the size of SColorInfo, although this record carries a string as well.
    EXPECT_EQ(target.nSize, 76);
    const tagsCLUTInfo constructed(source);
    EXPECT_EQ(constructed.strName, L"Flame");
}

TEST(Contrast, CopyTakesEveryMemberWithItsText)
{
    tagSContrast contrast;
    contrast.ScaleMode = 2;
    contrast.PI = 3.0f;
    contrast.strSpare = L"spare";
    contrast.PlotAngle = 45.0f;
    const tagSContrast copy = contrast;
    EXPECT_EQ(copy, contrast);
    tagRealDisplay display;
    // The record is now nested, so copying the outer display must copy the inner text too.
    display.sContrast4 = contrast;
    const tagRealDisplay displayCopy = display;
    EXPECT_EQ(displayCopy.sContrast4.strSpare, L"spare");
}

TEST(DisplayRecords, AcquisitionPlotCopiesItsDataPartAndLines)
{
    tagSAcqPlot plot;
    plot.strField2 = L"data";
    plot.vecField6 = {1, 2, 3};
    plot.sLines8[7].strField18 = L"line 8";
    plot.dwFields16[22] = 5;
    tagSAcqPlot copy;
    copy = plot;
    EXPECT_EQ(copy.strField2, L"data");
    EXPECT_EQ(copy.vecField6, (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(copy.sLines8[7].strField18, L"line 8");
    EXPECT_EQ(copy.dwFields16[22], 5u);
}

TEST(DisplayRecords, PlainRecordsHaveTheirSizes)
{
    EXPECT_EQ(sizeof(SPower), 76u);
    // Sizes are written as a number of four-byte units, so this record takes 624 bytes and the
    // next one 1652.
    EXPECT_EQ(sizeof(tagSAcqStatus), 156u * 4);
    EXPECT_EQ(sizeof(tagSFftData), 413u * 4);
    EXPECT_EQ(sizeof(tagSPlotSet), 27u * 4);
    EXPECT_EQ(sizeof(tagSSimulate), 17u * 4);
    EXPECT_EQ(sizeof(tagSHandshake), 15u * 4);
}

}  // namespace
