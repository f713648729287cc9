// The chart display and monitor item objects: the chart's form fed from a worker through the
// item's notifications, its session kept with the item, and the monitor's dashboard gauge.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QPlainTextEdit>
#include <QLabel>

#include <gtest/gtest.h>

#include "app/KzoChartDisplayForm.h"
#include "app/KzoChartDisplayItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoMonitorForm.h"
#include "app/KzoMonitorItemObject.h"
#include "app/OscilloscopeGraph.h"
#include "app/UIIHLFile.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {
namespace {

using app_test::RunEventsUntil;

// SetUp gives the source item this output pin type and Wire looks the pin up by it again, so both
// have to use the same value.
constexpr EKzoPinType kSourceOut = kPinLmqPLLSignalVoltageOutput;
int g_nOperator = 0;   // its address stands for the operator's window

// Each test builds an item object on the diagram's block layer, opens its form or dashboard page,
// and then plays the part of the model. Worker threads only send notifications or set a property
// value; the test thread then runs events until the form shows the result. The dispatcher and the
// main form are installed for the whole life of the diagram and the objects.
class ChartMonitorItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        m_pDiagram = CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram);
        m_pDiagram->OnInitialUpdate();
        m_pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kSourceOut, L"Topography").Build());
    }
    void TearDown() override
    {
        // Every object leaves its parent node and lets go of its item before the list is cleared.
        // The list's own reference keeps the object alive through both steps.
        for (const CTRefPtr<CKzoItemObject>& object : m_objects) {
            if (object->GetParentNode() != nullptr)
                object->GetParentNode()->RemoveChild(*object);
            object->SetItem(nullptr);
        }
        m_objects.clear();
        m_pDiagram = CTRefPtr<CKzoModelDiagram>();
        // An empty creator replaces whatever is registered for monitors. The registration is made
        // through a static call, so it would otherwise outlast the fixture and reach the next
        // test.
        KzoItemPropertyPage::RegisterPageCreator(kItemMonitor, {});
        SetMainFormCallbacks(nullptr);
        // The dispatcher is a member of the fixture, so the pointer handed out in SetUp has to be
        // cleared before the fixture is destroyed.
        SetUiHandOffDispatcher(nullptr);
    }

    // Builds an object through the same factory the file reader uses, gives it an item and a name,
    // puts it in the block layer and only then refreshes its pins.
    template <class T>
    T& Make(EKzoItemType eType, CClassRefPtr<CKzoItemInfo> info, const wchar_t* pszName)
    {
        // The calls below take the descriptor as a raw pointer; this reference keeps it alive
        // until the fixture goes.
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(eType, info.get());
        auto* pObject = dynamic_cast<T*>(made.Get());
        EXPECT_NE(pObject, nullptr);
        // Ids follow the number of objects made so far: the first gets 10, the second 11. The list
        // grows only at the end of this method.
        EXPECT_TRUE(pObject->CreateItem(static_cast<int32_t>(m_objects.size()) + 10, info.get()));
        pObject->GetItem()->SetName(pszName);
        m_pDiagram->GetBlockLayer().AppendChild(*pObject);
        pObject->UpdatePinInfo();
        // The list takes its reference before the local one ends, which keeps the returned
        // reference valid until TearDown.
        m_objects.emplace_back(pObject);
        return *pObject;
    }
    // The 2.0 given for the duration differs from the 0.5 and 0.25 the tests apply, so a match in
    // the graph cannot come from the descriptor.
    CKzoChartDisplayItemObject& Chart()
    {
        return Make<CKzoChartDisplayItemObject>(kItemChart,
                                                DescriptorBuilder(kItemChart, L"Chart")
                                                    .Param(KzoChartDisplayForm::kDurationParam, L"Time", KYV_R8, 1, 2.0)
                                                    .InPin(kPinChartChannel1In, L"Channel 1")
                                                    .InPin(kPinChartChannel2In, L"Channel 2")
                                                    .Build(),
                                                L"Scope Chart");
    }
    // Connects the shared source to the given input. A failed assertion leaves only this helper,
    // so the calling test is marked as failed but runs on.
    void Wire(CKzoItem* pItem, EKzoPinType eIn)
    {
        ASSERT_EQ(CKzoItem::ConnectItem(m_pSource, m_pSource->GetOutputPinFromType(kSourceOut), pItem,
                                        pItem->GetInputPinFromType(eIn)),
                  0);
    }

    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    CTestModel m_model;
    CKzoItem* m_pSource = nullptr;
    CTRefPtr<CKzoModelDiagram> m_pDiagram;
    // Declared ahead of m_objects and therefore destroyed after it, so the descriptors outlast the
    // objects made from them.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
};

TEST_F(ChartMonitorItemTest, AChartsFormShowsItsWiredInputsAndTakesAWorkersDataAndDuration)
{
    CKzoChartDisplayItemObject& chart = Chart();
    CKzoItem* pItem = chart.GetItem();
    ASSERT_TRUE(chart.ShowDisplay(true, true));
    KzoChartDisplayForm* pForm = chart.GetForm();
    ASSERT_NE(pForm, nullptr);
    EXPECT_EQ(pForm->windowTitle(), QStringLiteral("Scope Chart"));
    EXPECT_EQ(pForm->GetTracelWnd()->windowTitle(), QStringLiteral("Scope Chart"));
    COscilloscopeGraph* pGraph = pForm->GetGraph();
    // Nothing is wired yet, so the first pane has no channel, which reads as -1.
    EXPECT_EQ(pGraph->GetPaneChannel(0), -1);

    // Only the second channel is wired, yet it is expected in pane 0: panes fill by wired input,
    // not by channel number.
    Wire(pItem, kPinChartChannel2In);
    CKzoPin* pPin = pItem->GetInputPinFromType(kPinChartChannel2In);
    const std::vector<float> samples = {0.1f, 0.2f, 0.3f};
    pPin->SetData(std::make_shared<tagSSignal>(0, 3, SIGNAL_DATA_FLOAT, samples.data(), 1.0f, L"V", L"Topography"));
    std::thread worker([&] {
        pItem->SendDisplayNotify(KZO_NOTIFY_INPUT_CONNECTED, kPinChartChannel2In, nullptr, nullptr);
        pItem->SetDoublePropertyValue(KzoChartDisplayForm::kDurationParam, 0.5, static_cast<void*>(&g_nOperator));
    });
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return pGraph->GetPaneChannel(0) == kPinChartChannel2In; }));
    // The exact comparison works because 0.5 has an exact binary form.
    ASSERT_TRUE(RunEventsUntil([&] { return pGraph->GetTimeRange() == 0.5; }));
    EXPECT_EQ(pGraph->GetPaneCount(), 1);

    std::thread feeder([&] { pItem->SendDisplayNotify(1003, kPinChartChannel2In, nullptr, nullptr); });
    feeder.join();
    // Both outcomes are accepted: the signal may still be queued (1 + 0) or already drawn (0 + 1).
    // Only a sum of 0, a lost signal, fails.
    EXPECT_EQ(pGraph->GetQueuedSignalCount(0) + pGraph->GetDisplayUpdateCount() > 0, true);
    ASSERT_TRUE(RunEventsUntil([&] { return pGraph->GetQueuedSignalCount(0) == 0; }));
    pPin->SetData(nullptr);
}

// The session is read while there is no form, so the item object has to hold it. Opening the form
// applies it and empties the hold, and writing gives the same 0.25 back.
TEST_F(ChartMonitorItemTest, AChartSessionReadBeforeTheFormIsAppliedWhenItOpensAndWrittenBack)
{
    CKzoChartDisplayItemObject& chart = Chart();
    std::wstring text = L"<Item><Persistence TimeRange=\"0.25\"/></Item>";
    CUIIHLFile file;
    file.CreateReader();
    ASSERT_TRUE(file.GetReader()->Open(text.data()));
    ASSERT_TRUE(file.GetReader()->SetFirstChild());
    EXPECT_EQ(chart.ReadSubItems(file), 1);
    EXPECT_TRUE(chart.HasHeldSession());
    ASSERT_TRUE(chart.ShowDisplay(false, false));
    EXPECT_FALSE(chart.HasHeldSession());
    EXPECT_DOUBLE_EQ(chart.GetForm()->GetGraph()->GetTimeRange(), 0.25);

    CUIIHLFile out;
    out.CreateWriter();
    out.GetWriter()->Open();
    chart.WriteSubItems(out);
    const std::wstring written = out.GetWriter()->GetXml();
    EXPECT_NE(written.find(L"<Persistence"), std::wstring::npos);
    EXPECT_NE(written.find(L"TimeRange=\"0.25\""), std::wstring::npos) << std::string(written.begin(), written.end());
}

TEST_F(ChartMonitorItemTest, AMonitorsDashboardGaugeTakesItsInputsUnitAndAWorkersValues)
{
    // The page creator has to be registered before GetDashBoardPage is asked for a monitor page.
    RegisterMonitorFormPage();
    auto& monitor = Make<CKzoMonitorItemObject>(
        kItemMonitor, DescriptorBuilder(kItemMonitor, L"Monitor").InPin(kPinMonitorInput, L"Input").Build(), L"Gauge");
    CKzoItem* pItem = monitor.GetItem();
    CKzoPin* pPin = pItem->GetInputPinFromType(kPinMonitorInput);
    pPin->SetUnit(L"V");
    // Nothing reaches a monitor without a tile.
    const std::vector<float> early = {1.0f};
    pPin->SetData(std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_FLOAT, early.data(), 1.0f, L"V", L"Input"));
    pItem->SendDisplayNotify(1008, 0, nullptr, nullptr);

    std::unique_ptr<KzoItemPropertyPageBase> pPage =
        KzoItemPropertyPage::GetDashBoardPage(&monitor, kItemMonitor, KzoItemPropertyPageBase::kDashboardLocation);
    auto* pForm = dynamic_cast<CKzoMonitorForm*>(pPage.get());
    ASSERT_NE(pForm, nullptr);
    // The unit comes from the pin, where it was set before the page was made; the label puts a
    // space in front of it.
    EXPECT_EQ(pForm->GetScaleLabel()->text(), QStringLiteral(" V"));
    pForm->ChangeGaugeType(CKzoMonitorForm::kTextBox);

    const std::vector<float> samples = {5.0f, 0.0015f};
    pPin->SetData(std::make_shared<tagSSignal>(0, 2, SIGNAL_DATA_FLOAT, samples.data(), 1.0f, L"V", L"Input"));
    std::thread worker([&] { pItem->SendDisplayNotify(1008, 0, nullptr, nullptr); });
    worker.join();
    // The box has to be empty until the worker's value arrives. Had the early 1.0 been kept and
    // shown, the wait would end on it and the next check would fail.
    ASSERT_TRUE(RunEventsUntil([&] { return !pForm->GetTextBox()->toPlainText().isEmpty(); }));
    // The last sample is the one shown, scaled to a fitting prefix: 0.0015 V becomes 1.5 mV,
    // written with six decimals. The 5.0 before it does not appear.
    EXPECT_EQ(pForm->GetTextBox()->toPlainText(), QStringLiteral("1.500000 mV"));
    pPin->SetData(nullptr);
    pPage.reset();
    // The tile went: later values are dropped.
    pItem->SendDisplayNotify(1008, 0, nullptr, nullptr);
}

}  // namespace
}  // namespace App
