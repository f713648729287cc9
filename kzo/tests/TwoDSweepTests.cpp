/*
 * Checks how the two axis ranges of the 2D sweep, properties 104 and 105, follow what their output
 * pins drive. Blocks come from the palette model, get connected pin to pin, and the ranges are
 * then read back as properties. Hardware such as a DAC imposes its range on the axis, which passes
 * it on to a scan-area window, while other display items leave it alone. The last test checks what
 * the factory builds for this kind.
 */
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "kzo/blocks/2DSweepItem.h"
#include "kzo/blocks/DAC.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/PaletteBlockModel.h"

namespace {

// Stands for any display item other than the scan-area window.
class CSweep2DTestDisplay : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsDisplayItem() override { return true; }
};

// Uses EXPECT because ASSERT needs a void function. If the property is missing, the failure is
// recorded and the value of an unfilled parameter is returned.
double Sweep2DDouble(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return param.m_vtValue.GetValue<double>();
}

void Sweep2DSet(CKzoItem& item, int32_t nID, double dValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param)) << nID;
    param.m_vtValue = KYVVARIANT(dValue);
    SSenderInfo sender{0, -1};
    item.SetProperty(nID, param, &sender, true);
}

} // namespace

// The first axis drives a DAC and a window at once. The range has to come from the DAC and reach
// the window, both at RuntimeInit and on a later change.
TEST(TwoDSweepItem, AxisRangeFollowsTheDrivenDACAndReachesTheWindow)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<C2DSweepItem>(kItem2DSweep);
    auto* pDAC = model.Block<CDAC>(kItemDAC2);
    auto* pWindow = model.Block<CScanAreaWindowItem>(kItemScanAreaWindow);
    ASSERT_TRUE(pSweep && pDAC && pWindow);
    CKzoPin* pAxis = pSweep->GetOutputPinFromType(kPin2DSweepFirstAxisOut);
    CKzoPin* pDACIn = pDAC->GetInputPinFromType(kPinDAC2Input);
    CKzoPin* pWindowIn = pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn);
    ASSERT_TRUE(pAxis && pDACIn && pWindowIn);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pAxis, pDAC, pDACIn), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pAxis, pWindow, pWindowIn), 0);
    pDACIn->SetRange(5.0, false, false, nullptr);
    // Differs from the DAC's 5.0, so the check after RuntimeInit shows that the range was fetched
    // anew.
    Sweep2DSet(*pSweep, 104, 1.0);

    pSweep->RuntimeInit();
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 104), 5.0);
    EXPECT_DOUBLE_EQ(pWindowIn->GetRange(), 5.0);
    // The window's property is twice the pin's range: 2 * 5 = 10 here and 2 * 2 = 4 after the
    // later change.
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pWindow, 123), 10.0);
    // The second axis drives nothing and keeps its range.
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 105), 10.0);

    // A later range change of the DAC travels back and on to the window.
    pDACIn->SetRange(2.0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 104), 2.0);
    EXPECT_DOUBLE_EQ(pWindowIn->GetRange(), 2.0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pWindow, 123), 4.0);
}

// Connecting is enough to take the DAC's 7.0, without RuntimeInit. Removing the connection brings
// the axis back to 10.0, and the other axis keeps its range throughout.
TEST(TwoDSweepItem, ConnectingRealHardwareTakesItsRange)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<C2DSweepItem>(kItem2DSweep);
    auto* pDAC = model.Block<CDAC>(kItemDAC1);
    ASSERT_TRUE(pSweep && pDAC);
    CKzoPin* pDACIn = pDAC->GetInputPinFromType(kPinDAC1Input);
    pDACIn->SetRange(7.0, false, false, nullptr);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pSweep->GetOutputPinFromType(kPin2DSweepSecondAxisOut), pDAC, pDACIn), 0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 105), 7.0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 104), 10.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(pSweep, pSweep->GetOutputPinFromType(kPin2DSweepSecondAxisOut), pDAC, pDACIn),
              0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 105), 10.0);
}

// The numbers tell the outcomes apart: 3.0 would mean the display's range was taken, 10.0 that
// removal reset the axis as it does for a DAC. The 6.0 set here must survive both steps.
TEST(TwoDSweepItem, DisplayItemsNeitherChangeTheRangeNorHearOfTheirRemoval)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    auto* pSweep = model.Block<C2DSweepItem>(kItem2DSweep);
    ASSERT_NE(pSweep, nullptr);
    CKzoItem* pDisplay =
        model.Plain<CSweep2DTestDisplay>(DescriptorBuilder(kItemConvertToOscPage).InPin(kTestPinIn30).Build());
    CKzoPin* pDisplayIn = pDisplay->GetInputPins().front().get();
    pDisplayIn->SetRange(3.0, false, false, nullptr);
    CKzoPin* pAxis = pSweep->GetOutputPinFromType(kPin2DSweepSecondAxisOut);
    Sweep2DSet(*pSweep, 105, 6.0);
    ASSERT_EQ(CKzoItem::ConnectItem(pSweep, pAxis, pDisplay, pDisplayIn), 0);
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 105), 6.0);
    // Attached after connecting, so that an empty list speaks for the removal alone.
    ItemNotifyRecorder recorder(*pSweep);
    ASSERT_EQ(CKzoItem::RemoveConnection(pSweep, pAxis, pDisplay, pDisplayIn), 0);
    EXPECT_TRUE(recorder.Codes().empty());
    EXPECT_DOUBLE_EQ(Sweep2DDouble(*pSweep, 105), 6.0);
}

TEST(TwoDSweepItem, FactoryBuildsTheDeliveredKind)
{
    CPaletteBlockModel model;
    ASSERT_TRUE(model.Loaded());
    CKzoItemInfo* pInfo = model.Profile().GetItemInfoFromType(kItem2DSweep);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_NE(pInfo->GetParamInfo(104), nullptr);
    EXPECT_NE(pInfo->GetParamInfo(105), nullptr);
    auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
    ASSERT_TRUE(pItem);
    // Compares the exact dynamic type, so a base class or a further derived class would fail.
    EXPECT_EQ(typeid(*pItem), typeid(C2DSweepItem));
    std::vector<EKzoPinType> outputs;
    for (const auto& pPin : pItem->GetOutputPins())
        outputs.push_back(pPin->GetType());
    // Comparing whole vectors fixes the order of the output pins as well as their number.
    EXPECT_EQ(outputs, (std::vector<EKzoPinType>{kPin2DSweepFirstAxisOut, kPin2DSweepSecondAxisOut}));
}
