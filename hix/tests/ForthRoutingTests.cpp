/*
 * Checks the routing lines that connect or disconnect two hardware items, and the lines an item
 * needs once it is wired. A route is looked up by output pin type and input pin type; both
 * generator classes must give the same line, or an empty list where there is none. A second group
 * of tests walks the whole tables to hold their size, their one-line entries and the match between
 * plugging and unplugging. The last tests cover the Z controller's feedback source and the PLL,
 * where an empty line and no line at all are different answers.
 */
#include <string>

#include <gtest/gtest.h>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "kzo/model/ItemKinds.h"

namespace {

using forth_test::CModelItem;

// The two directions are independent: a pair may have a connect line alone, a disconnect line
// alone, both or neither. The dissipation output into the Z feedback even has the same line for
// both.
struct SRouteCase {
    EKzoPinType eOutput;
    EKzoPinType eInput;
    const wchar_t* pszConnect;      // "" for no entry
    const wchar_t* pszDisconnect;
};

// Output pin type first; each case wires two fresh items.
const SRouteCase kRouteCases[] = {
    {kPinLockin8101PhaseOut, kPinDAC1Input, L"p-src dac-ch1 plug-dac", L"p-src dac-ch1 unplug-dac"},
    {kPinKelvinPIControllerOutput, kPinPllHSDAC2Input, L"0 myfpgarecid DAC2Source", L""},
    {kPinKelvinPIControllerOutput, kPinPllHSDAC1Input, L"", L""},   // the Kelvin output reaches the slow DACs only
    {kPinKelvinPIControllerOutput, kPinDAC4Input, L"k-src dac-ch4 plug-dac", L"k-src dac-ch4 unplug-dac"},
    {kPinZPIControllerOutput, kPinPllHSDAC2Input, L"z-src fdac-2 plug-dac", L"z-src fdac-2 unplug-dac"},
    {kPinZPIControllerOutput, kPinPLLPIControlSetPoint545In, L"", L""},
    {kPin2DSweepFirstAxisOut, kPinDAC1Input, L"", L"dac-ch1 unplug-dac"},
    {kPin2DSweepSecondAxisOut, kPinPllHSDAC2Input, L"", L"fdac-2 unplug-dac"},
    {kPinLumoADC5Output, kPinZPIControllerFeedbackIn, L"ad5-src 0 Z-FB-Src", L""},
    {kPinLockin8101PhaseOut, kPinZPIControllerFeedbackIn, L"p-src myfpgarecid Z-FB-Src", L""},
    {kPinPllLockinModeDissipationOut, kPinZPIControllerFeedbackIn, L"d-src 0 Z-FB-Src", L"d-src 0 Z-FB-Src"},
    {kPinLockin8101Output, kPinZPIControllerFeedbackIn, L"", L""},
    {kPinLockin8627PhaseOut, kPinZPIControllerFeedbackIn, L"", L""},
    {kPinPllLockinModePhaseOut, kPinZPIControllerFeedbackIn, L"", L""},
    {kPinPllLockinModeDissipationOut, kPinPLLPIControlSetPoint545In, L"d-src PllPI pi-sp plug-dac",
     L"d-src PllPI pi-sp unplug-dac"},
    {kPinADC1Output, kPinZPIControllerControllerInput, L"ad1-src topopi pi-sp plug-dac",
     L"ad1-src topopi pi-sp unplug-dac"},
    {kPinPllHSADC1Output, kPinLockin8627Input, L"0 rec1InSel", L""},
    {kPinDissPIControlOutput, kPinCHDrive1Input705, L"TRUE 0 NCO1_Amp_Mux_Sel", L"FALSE 0 NCO1_Amp_Mux_Sel"},
    {kPinSweepContextChannel5Out, kPinPllHSDAC2Input,
     L"fdacs-CORDIC FDAC2SAU niiac-dis fdacs-RecPhas FDAC2SAU niiac-dis fdacs-ADCDat FDAC2SAU niiac-dis "
     L"fdacs-Kelvin FDAC2SAU niiac-dis fdacs-Lmqctrl FDAC2SAU 2dup niiac-uninv niiac-en",
     L""},
};

// Turns "" into an empty list, not into a list holding one empty line; the two compare as
// different.
CommandList LinesOf(const wchar_t* pszLine)
{
    return *pszLine == L'\0' ? CommandList{} : CommandList{pszLine};
}

TEST(ForthRouting, PinPairsGiveTheirRoutingLines)
{
    CForthCommandGenerator base;
    CLmqForthCmdGenerator derived;
    for (const SRouteCase& c : kRouteCases) {
        SCOPED_TRACE(std::to_wstring(c.eOutput) + L"-" + std::to_wstring(c.eInput));
        // The item kinds stay the same in every case while the pins vary, so the pin types are
        // what select the route.
        CModelItem<> from(DescriptorBuilder(kItemLockin8101).OutPin(c.eOutput));
        CModelItem<> to(DescriptorBuilder(kItemDAC1).InPin(c.eInput), 2);
        const CKzoConnectionPoint output = from.Point(c.eOutput);
        const CKzoConnectionPoint input = to.Point(c.eInput);
        // The cast gives both list elements the same pointer type, which the loop's braced list
        // needs. Each route is then asked of the base and of the derived generator.
        for (const CForthCommandGenerator* pGenerator : {&base, static_cast<CForthCommandGenerator*>(&derived)}) {
            EXPECT_EQ(pGenerator->GetConnectHardwareCommands(output, input), LinesOf(c.pszConnect));
            EXPECT_EQ(pGenerator->GetDisconnectHardwareCommands(output, input), LinesOf(c.pszDisconnect));
            // The key names the output first: the reversed pair is no route.
            EXPECT_TRUE(pGenerator->GetConnectHardwareCommands(input, output).empty());
            EXPECT_TRUE(pGenerator->GetDisconnectHardwareCommands(input, output).empty());
        }
    }
}

TEST(ForthRouting, TablesHoldOneLinePerEntry)
{
    CForthCommandGenerator generator;
    // Exact counts, so adding or removing a table entry means changing these numbers as well.
    EXPECT_EQ(generator.GetConnectMap().size(), 417u);
    EXPECT_EQ(generator.GetDisconnectMap().size(), 337u);
    for (const auto* pMap : {&generator.GetConnectMap(), &generator.GetDisconnectMap()}) {
        for (const auto& [key, lines] : *pMap) {
            SCOPED_TRACE(key);
            // Fatal, because front() below needs a line to exist.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_FALSE(lines.front().empty());
        }
    }
    // Every regular route unplugs with the same words it plugs with.
    for (const auto& [key, lines] : generator.GetConnectMap()) {
        const std::wstring& line = lines.front();
        const size_t nPlug = line.rfind(L" plug-dac");
        // Keeps lines that end in " plug-dac", which is 9 characters long. For "p-src dac-ch1
        // plug-dac" the match is at 13 and 13 + 9 is the full length of 22. Lines such as those
        // ending in Z-FB-Src are skipped.
        if (nPlug == std::wstring::npos || nPlug + 9 != line.size())
            continue;
        SCOPED_TRACE(key);
        const auto it = generator.GetDisconnectMap().find(key);
        // Must stop the test on a missing key, since the iterator is dereferenced next.
        ASSERT_NE(it, generator.GetDisconnectMap().end());
        // The words before the match are kept, so the example becomes "p-src dac-ch1 unplug-dac".
        // Entries found in the disconnect table alone are not reached by this loop.
        EXPECT_EQ(it->second.front(), line.substr(0, nPlug) + L" unplug-dac");
    }
}

TEST(ForthRouting, WiredZControllerSendsItsFeedbackSource)
{
    struct Case {
        int32_t nSource;
        const wchar_t* pszLine;
    };
    const Case cases[] = {
        {0, L"f-src 0 Z-FB-Src"},
        {1, L"p-src myfpgarecid Z-FB-Src"},
        {7, L"ad5-src 0 Z-FB-Src"},
        {9, L"filt2-src myfpgarecid Z-FB-Src"},
        {10, L""},   // an unknown source still gives the caller a line, an empty one
        {12, L""},
        {-1, L""},
    };
    CForthCommandGenerator generator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSource);
        // The source number is the value of parameter 130, so each case needs a controller of its
        // own.
        CModelItem<> controller(
            DescriptorBuilder(kItemZPIController).Param(130, L"Feedback source", KYV_I4, 1, c.nSource));
        CommandList list;
        EXPECT_TRUE(generator.GetConnectElementsCommands(controller.get(), list));
        // Builds the list directly instead of through LinesOf, because an unknown source must
        // yield one empty line here and not an empty list.
        EXPECT_EQ(list, CommandList{c.pszLine});
    }
    // The same lookup without an item: the number goes straight in, and an unknown one gives an
    // empty string.
    EXPECT_EQ(CForthCommandGenerator::GetZFeedbackSourceCommand(3), L"a-src myfpgarecid Z-FB-Src");
    EXPECT_EQ(CForthCommandGenerator::GetZFeedbackSourceCommand(10), L"");
}

TEST(ForthRouting, OnlyTheZControllerAndThePLLNeedLinesWhenWired)
{
    CForthCommandGenerator generator;
    CModelItem<> pll{DescriptorBuilder(kItemLmqPLL)};
    CommandList list;
    EXPECT_TRUE(generator.GetConnectElementsCommands(pll.get(), list));
    EXPECT_EQ(list, CommandList{L"BiasPaccChan PhaseAcc1 pacc-set-refchan"});

    // Carries the same parameter id, 130, as the Z controller's feedback source, so the refusal
    // depends on the item's kind and not on an absent parameter.
    CModelItem<> lockin(DescriptorBuilder(kItemLockin8101).Param(130, L"Other", KYV_I4, 1, int32_t{1}));
    // Emptied first, so that the PLL's line cannot hide whether the lock-in call added anything.
    list.clear();
    EXPECT_FALSE(generator.GetConnectElementsCommands(lockin.get(), list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(generator.GetConnectElementsCommands(nullptr, list));
}

}  // namespace
