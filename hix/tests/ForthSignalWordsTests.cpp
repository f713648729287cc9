/*
 * Checks the static lookups that turn numbers and pin types into words for the controller:
 * receiver filters, switch positions, oscillator modes, ADC inputs and signal sources. They need
 * no generator object, and an index or kind outside a table gives an empty string instead of
 * failing. The tests probe table edges as well as ordinary entries, and compare spelling exactly,
 * since these strings are the words themselves.
 */
#include <string>

#include <gtest/gtest.h>

#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/model/ItemKinds.h"

namespace {

using Gen = CForthCommandGenerator;

TEST(ForthSignalWords, FiltersFollowTheReceiverKind)
{
    struct Case {
        int32_t nIndex;
        EKzoItemType eItemType;
        const wchar_t* pszName;
    };
    // The same index means different filters for different kinds: 1 is a 5 Hz filter on a lock-in
    // and a 250 Hz one on a low pass. The lock-in names reach index 48 and the low pass names
    // index 5; one step further is empty.
    const Case cases[] = {
        {0, kItemLmqLockin1, L"rec-through"},
        {1, kItemLmqLockin1, L"5HzBut1-40dB@640Hz"},
        {6, kItemLmqLockin2, L"10HzBut3-108db@640Hz"},   // the controller writes "db" here
        {31, kItemLmqPLL, L"500HzBut5-160dB@30kHz"},
        {42, kItemLmqPLL, L"3kHzBut3-100dB@90kHz"},
        {48, kItemLmqLockin1, L"4kHzBut8-130dB@30kHz"},
        {49, kItemLmqLockin1, L""},
        {-1, kItemLmqLockin1, L""},
        {1, kItemLowPassFilter1, L"250HzBut1-42dB@32kHz"},
        {5, kItemLowPassFilter2, L"4kHzBut1-18dB@32kHz"},
        {6, kItemLowPassFilter1, L""},
        {1, kItemLockin8101, L""},   // not a receiver with a filter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.nIndex) + L" of " + std::to_wstring(c.eItemType));
        EXPECT_EQ(Gen::GetReceiverFilterName(c.nIndex, c.eItemType), c.pszName);
    }
    // Receiver index 21 is the same filter as low pass index 1 above, so the two numberings are
    // offset and must not be mixed.
    EXPECT_EQ(Gen::GetRecFilterName(21), L"250HzBut1-42dB@32kHz");
    EXPECT_EQ(Gen::GetFilterItemFilterName(3), L"1kHzBut1-30dB@32kHz");
}

TEST(ForthSignalWords, SwitchPositionsModesAndADCInputs)
{
    struct Case {
        int32_t nPosition;
        EKzoItemType eItemType;
        const wchar_t* pszLine;
    };
    // The position is not always the number written. Switch 8677 sends position 2 as 0, 3 as 1 and
    // 4 as 2, while position 5 gives nothing.
    const Case cases[] = {
        {1, kItemSwitch8093, L"1 rec0Insel"},
        {2, kItemSwitch8093, L""},
        {3, kItemSwitch8297, L"3 rec2Insel"},
        {0, kItemSwitch8329, L"0 myfpgarecid DAC1Source"},
        {2, kItemSwitch8353, L"2 myfpgarecid DAC2Source"},
        {2, kItemSwitch8363, L"d-src myfpgarecid Z-FB-Src"},
        {1, kItemCECSSwitch, L">cs"},
        {0, kItemPllLockinMode, L">ce"},
        {2, kItemSwitch8677, L"0 myfpgarecid ScopeSource"},
        {3, kItemSwitch8677, L"1 myfpgarecid ScopeSource"},
        {4, kItemSwitch8677, L"2 myfpgarecid ScopeSource"},
        {5, kItemSwitch8677, L""},
        {0, kItemLockin8101, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.nPosition) + L" of " + std::to_wstring(c.eItemType));
        EXPECT_EQ(Gen::GetSwitchSelectWord(c.nPosition, c.eItemType), c.pszLine);
    }
    // Modes count from 1 to 4, so 0 is empty here, whereas the ADC inputs below start at 0.
    EXPECT_EQ(Gen::GetOscillatorModeName(0), L"");
    EXPECT_EQ(Gen::GetOscillatorModeName(1), L"static_mode");
    EXPECT_EQ(Gen::GetOscillatorModeName(4), L"selfosc-mode");
    EXPECT_EQ(Gen::GetOscillatorModeName(5), L"");
    EXPECT_EQ(Gen::GetADC1MuxInputWord(0), L"MNORMALF");
    EXPECT_EQ(Gen::GetADC1MuxInputWord(7), L"MPREAMPA");
    EXPECT_EQ(Gen::GetADC2MuxInputWord(7), L"MUNUSED");
    EXPECT_EQ(Gen::GetADC2MuxInputWord(8), L"");
}

TEST(ForthSignalWords, SourceWordReadsTheChannelOfThePin)
{
    struct Case {
        EKzoPinType ePinType;
        const wchar_t* pszText;
    };
    // The second argument normally follows "-src ". The DAC output and the TTL inputs ignore it,
    // because their text is already a whole command.
    const Case cases[] = {
        {kPinPLLOutput48, L"d-src monitor"},
        {kPinLumoADC5Output, L"AD5-src monitor"},
        {kPinLmqPLLDriveOutput, L"fdac2-src monitor"},
        {kPinPiezoModulationOutput1, L"ModI_0-src monitor"},
        {kPinLmqPLLAuxiliaryOutput, L"d1-src monitor"},
        {kPinPulseCounter2CountRateOut, L"pulsecnt2-src monitor"},
        {kPinDAC2Output, L"dac-ch2 ctrl-get"},   // complete in itself
        {kPinTTL9151Output400, L"$10 EP2817-1 bitin"},
        {kPinTTL9151Output406, L"$80 EP2817-1 bitin"},
        {kPinTTL9157Output420, L"$40 EP2817-3 bitin"},
        {23, L""},
        {kPinDAC1Input, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ePinType);
        EXPECT_EQ(Gen::GetSourceWord(c.ePinType, L"monitor"), c.pszText);
    }
    EXPECT_EQ(Gen::GetSourceWord(kPinDAC2Output, L"other"), L"dac-ch2 ctrl-get");
    // An empty word still leaves the blank after the source name.
    EXPECT_EQ(Gen::GetSourceWord(kPinADC1Output, L""), L"ad1-src ");
}

}  // namespace
