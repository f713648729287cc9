// The scan page against lumo-controller-sim as a child process: the model built from the
// delivered palette as a user wires it (excitation, scan processor, the scan-area window with its
// settings items, a measure item on the Z output whose image data items the channel-display
// manager makes), the real workspaces, notifier and main-form messages, the page shown offscreen
// and driven with QTest. A scan started there arrives line by line in the window and in a WZ4 file.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/CompositeEditControl.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/ScanPageModel.h"
#include "app/UIIHLFile.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/DeliveredPalette.h"
#include "app/tests/support/RecordingMainForm.h"
#include "app/tests/support/TestDiagrams.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzohistory/HistoryManager.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "simulator/testing/SimulatorChild.h"
#include "yod/ExecutionManager.h"

namespace scan_page_end_to_end_test {

using namespace App;
using namespace std::chrono_literals;
using app_test::RunEventsUntil;
namespace fs = std::filesystem;

// The frame the simulator streams: 8 x 8 pixels of 2 rows (or of as many as make a line last
// longer than the views' 200 ms between line updates), turns of 2 rows, marker 24.
constexpr int kPoints = 8;
constexpr int kLines = 8;
constexpr int kQuickPixelRows = 2;
// Slow enough for a test to act in the middle of a frame: the line time set in BuildModel becomes
// 8 * 1024 / 50000 = 0.16384 s, against 8 * 2 / 50000 = 0.00032 s with the quick rows.
constexpr int kSlowPixelRows = 1024;
constexpr double kSampleRate = 50000.0;
// Upper bound for the waits on the child process, the worker threads and the data file. It is
// meant to be reached only when something has gone wrong, so raising it does not slow a passing
// run.
constexpr auto kGenerous = 30s;

// The items' parameters the test sets.
constexpr int32_t kParamSingleDirection = 100;
constexpr int32_t kParamFastAxis = 102;
constexpr int32_t kParamPointsPerLine = 103;
constexpr int32_t kParamLines = 104;
constexpr int32_t kParamAcquisitionMode = 105;
constexpr int32_t kParamAveraging = 106;
// Set on the scan-area window item itself, unlike the identifiers from 100 to 106 above, which go
// to the embedded scan settings item.
constexpr int32_t kParamLineTime = 126;
// Property identifiers count per item kind, so the numbers repeat: 102 is the fast axis on the
// scan settings and the duration on the sweep, 103 the points per line there and the status bits
// here. Pass each one only to its own kind of item.
constexpr int32_t kParamSweepMode = 101;
constexpr int32_t kParamSweepStatusBits = 103;
constexpr int32_t kParamSweepDuration = 102;
constexpr int32_t kParamSweepTarget = 200;
// Used twice: as the message the listener is registered for in BuildModel and as the check inside
// SEndOfData::OnMessage.
constexpr int kPageComplete = 1012;

// Hears the forward image data item's end of data on its consumer thread.
struct SEndOfData {
    // Atomic because the consumer thread raises it while the user-interface thread polls it from
    // inside the draw hook.
    std::atomic<int> nHeard{0};
    // A static function, since the listener interface takes a plain function and a user pointer.
    // That pointer is the fixture's m_endOfData, so the registration has to be removed before the
    // fixture goes.
    static void OnMessage(void* pUser, int nMessage, va_list)
    {
        if (nMessage == kPageComplete)
            ++static_cast<SEndOfData*>(pUser)->nHeard;
    }
};

// The stand-in main form ends a run as the main form does: the end of the procedure makes the
// workspaces idle.
class CEndingMainForm : public RecordingMainForm {
public:
    // Without the second call the workspaces would keep their execution kind after the procedure
    // has ended, and the tests' wait for Idle() would run into its time limit.
    void OnProcedureEnded() override
    {
        RecordingMainForm::OnProcedureEnded();
        CLWorkspaces::Instance()->StopProcedureExecution(TRUE);
    }
};

// Builds the whole application around one simulator process per test. A test calls StartSimulator,
// BuildModel and Connect in that order, then works through Page(): the line time in the model
// depends on the pixel rows given to the simulator, and the page needs the window object and the
// forward data item that BuildModel makes. Many singletons are lent pointers to members of this
// class, so TearDown withdraws them before the members are destroyed.
class ScanPageEndToEnd : public kzo_test::ModuleFolderTest {
protected:
    // The palette is loaded once for the suite, since the tests only look up item kinds in it;
    // SetUp refuses to go on if the load failed.
    static void SetUpTestSuite() { app_test::CDeliveredPalette::Load(); }
    static void TearDownTestSuite() { app_test::CDeliveredPalette::Release(); }

    void SetUp() override
    {
        ASSERT_TRUE(app_test::CDeliveredPalette::IsLoaded());
        // Resolved before the base class's SetUp, because the copy below goes from the delivered
        // module folder into Module(), the folder this test works in.
        const fs::path delivered = fs::path(CILUtility::GetModuleFolder()) / "defaultpalette.xml";
        ModuleFolderTest::SetUp();
        fs::create_directories(DataFolder());
        fs::create_directories(HistoryFolder());
        fs::copy_file(delivered, Module() / "defaultpalette.xml");
        kzo_test::WriteBytes(Module() / "init_lmqf.fs", ": lmqf-ready ( -- ) ;\r\nvariable lmqf-probe\r\n0 lmqf-probe !\r\n");
        // The same ports go into conf.xml here and into the simulator's arguments in
        // StartSimulator; that is how the application and the child process find each other.
        m_ports = sim_test::PickSimulatorPorts();
        ASSERT_TRUE(m_ports.AllPicked());
        sim_test::WriteSimulatorConfiguration(Module() / "conf.xml", m_ports);

        // Dropped before anything below asks for them, so that the configuration and the interface
        // are made anew for this test's module folder and carry nothing over from an earlier test.
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        ASSERT_EQ(m_palette.LoadPalette(platform::FromUtf8((Module() / "defaultpalette.xml").string()).c_str()), 1);
        // Lent, not given: m_palette stays a member of the fixture, and TearDown sets the profile
        // back to null before the fixture is destroyed.
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette);
        // As the application object makes it: the lower layers' notices go on to the model's notifier.
        m_pNotify = std::make_unique<CUINotify>(m_dispatcher, KzoInterface::GetNotify());
        CUINotify::SetInstance(m_pNotify.get());
        m_pNotify->SetTarget(&m_form);
        KzoInterface::GetInstance()->RegisterUINotifier(m_pNotify.get());
        CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(HistoryFolder().string()));
        // From here to the end of SetUp the global hooks receive addresses of the fixture's
        // dispatcher, form and dialogs. Whoever adds another hook needs a matching reset in
        // TearDown, or it will point into a destroyed fixture during the next test.
        CChannelDisplay::SetDispatcher(&m_dispatcher);
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        SetUserDialogs(&m_dialogs);
        IExecutionManager::GetInstance()->Initialize();
        m_pWorkspaces = CLWorkspaces::Instance();
        m_pWorkspaces->SetDispatcher(&m_dispatcher);
    }
    // The order runs from the users to what they use: page, hardware, threads, workspaces,
    // execution manager, link, simulator, channel displays, then blocks, diagrams and singletons.
    // It also has to work after a SetUp or BuildModel that stopped halfway, which is why the
    // pointers are checked first.
    void TearDown() override
    {
        // The simulator's output, the calls the form recorded and the generated scripts are
        // printed only for a failed test, as they are gone once the teardown is done.
        if (HasFailure() && m_pChild) {
            const std::vector<std::string> lines = m_pChild->Lines();
            // Prints at most the last 2000 lines: with 2500 lines it starts at index 500. The size
            // is compared before the subtraction because the unsigned difference would wrap around
            // for a shorter list.
            for (size_t i = lines.size() > 2000 ? lines.size() - 2000 : 0; i < lines.size(); ++i)
                std::printf("sim: %s\n", lines[i].c_str());
            for (const auto& call : m_form.Calls())
                std::printf("form: %s %lld %s\n", call.name.c_str(), static_cast<long long>(call.nValue),
                            platform::ToUtf8(call.text).c_str());
            if (fs::exists(Module() / "Scripts")) {
                for (const auto& entry : fs::directory_iterator(Module() / "Scripts"))
                    std::printf("script %s:\n%s\n", entry.path().filename().string().c_str(),
                                kzo_test::ReadBytes(entry.path()).c_str());
            }
        }
        if (m_pPage && m_pPage->GetScanAreaWindow() != nullptr) {
            // A hook set by a test captures that test's local variables by reference. When an
            // assertion leaves the test early those variables are already gone, so the hook has to
            // be cleared before anything can draw again.
            m_pPage->GetScanAreaWindow()->SetDrawHook({});
            m_pPage->GetScanAreaWindow()->DeselectImageChannelDisplay();
        }
        // Done while the channel-display manager still exists, since m_pForward is a plain pointer
        // to one of its data items. The three arguments match the ones used for the registration.
        if (m_pForward != nullptr)
            m_pForward->RemoveListener(&SEndOfData::OnMessage, &m_endOfData, kPageComplete);
        // The page was created on m_pWindowObject, so it goes while that object and its item are
        // still there.
        m_pPage.reset();
        SetUserDialogs(nullptr);
        // Skipped when the test has shut the hardware down itself, as the stop test does to get
        // its data file closed.
        if (m_pWorkspaces != nullptr && m_pWorkspaces->IsHardwareConnected())
            m_pWorkspaces->CompleteShutdown();
        m_dispatcher.BeginShutdown();
        // Peek may return null, so a teardown after an early failure does not use workspaces that
        // were never made.
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->EndThreads();
        CLWorkspaces::Destroy();
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        // The child ends only after the communication layer has been reset, so that the link is
        // not left talking to a process that has gone.
        m_pChild.reset();
        // From here on m_pForward and m_pReverse point to nothing and must not be used.
        CChannelDisplay::Destroy();
        CChannelDisplay::SetDispatcher(nullptr);
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
        if (m_pHardware != nullptr && m_pWindowObject)
            m_pHardware->GetBlockLayer().RemoveChild(*m_pWindowObject);
        // Backwards, so that children leave before their parents: the objects were put as sweep,
        // state, step, and the step is taken out of the state before the state is taken out of its
        // diagram.
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
            if (CTTreeNode* pParent = (*it)->GetParentNode())
                pParent->RemoveChild(**it);
        }
        m_objects.clear();
        m_built.Clear();
        if (m_pWindowObject)
            m_pWindowObject->SetItem(nullptr);
        m_pWindowObject = {};
        // The profile is withdrawn while the interface still exists; asking for the instance after
        // Destroy could make a new one.
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        KzoInterface::Destroy();
        // The global pointer is cleared before the notifier it points to is deleted.
        CUINotify::SetInstance(nullptr);
        m_pNotify.reset();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        ModuleFolderTest::TearDown();
    }

    fs::path DataFolder() const { return Scratch() / "scans"; }
    fs::path HistoryFolder() const { return Scratch() / "history"; }

    // The simulator streaming the frame (its first K lines only when given).
    void StartSimulator(std::optional<int> nLinesSent = std::nullopt, int nPixelRows = kQuickPixelRows,
                        bool bTranscript = false)
    {
        // Kept for BuildModel, which works out the line time from it. Starting the simulator after
        // building the model would leave the two with different ideas of how long a line lasts.
        m_nPixelRows = nPixelRows;
        // The defaults give "8,8,2,2,24". With three lines sent and the slow rows the argument
        // becomes "8,8,1024,2,24,3": the frame is still announced with 8 lines, and only the last
        // number cuts the stream short.
        std::string strFrame = platform::Format("%d,%d,%d,2,24", kPoints, kLines, nPixelRows);
        if (nLinesSent)
            strFrame += platform::Format(",%d", *nLinesSent);
        std::vector<std::string> arguments{"--events", "--scan-frame", strFrame};
        if (bTranscript)
            arguments.push_back("--transcript");
        m_pChild = std::make_unique<sim_test::CSimulatorChild>(LUMO_CONTROLLER_SIM_PROGRAM,
                                                               sim_test::SimulatorArguments(m_ports, arguments));
        ASSERT_TRUE(m_pChild->Started());
        // Waiting for this line keeps Connect from trying the ports before the child listens on
        // them.
        ASSERT_TRUE(m_pChild->WaitForLine("controller simulator listening on "));
    }

    // Makes only the model item, without a diagram object, so ObjectOf finds nothing for it. Use
    // Put where the object is needed later. It returns null for a kind the palette lacks; the
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    CKzoItem* Add(CKzoModelDiagram& diagram, EKzoItemType eType, const std::wstring& strName)
    {
        CKzoItemInfo* pInfo = app_test::CDeliveredPalette::InfoOf(eType);
        EXPECT_NE(pInfo, nullptr) << "no delivered kind " << eType;
        if (pInfo == nullptr)
            return nullptr;
        return m_built.Add(diagram, CClassRefPtr<CKzoItemInfo>(pInfo), strName);
    }
    // A block made as the program makes it from the palette (a state gets its state object).
    CKzoItem* Put(CKzoModelDiagram& diagram, EKzoItemType eType, const std::wstring& strName)
    {
        CKzoItemInfo* pInfo = app_test::CDeliveredPalette::InfoOf(eType);
        EXPECT_NE(pInfo, nullptr) << "no delivered kind " << eType;
        if (pInfo == nullptr)
            return nullptr;
        CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(eType, pInfo);
        // The identifier comes from the diagram's own counter, so a diagram that needs a separate
        // range must have its counter moved before the first Put.
        EXPECT_TRUE(pObject->CreateItem(diagram.GetNextUID(), pInfo));
        diagram.GetBlockLayer().AppendChild(*pObject);
        pObject->UpdatePinInfo();
        // Appending the object to the layer does not by itself inform the diagram's notification
        // handler, so the add-block notice is sent by hand, with a return of 0 expected.
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = pObject.Get();
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, pObject.Get(), &record), 0u);
        CKzoItem* pItem = pObject->GetItem();
        pItem->SetName(strName);
        // Only the latest state is remembered, so a step for a state has to be put before the next
        // state is.
        if (auto* pState = dynamic_cast<CKzoStateItemObject*>(pObject.Get()))
            m_pStateObject = pState;
        // The move empties pObject, which is why the item pointer was fetched before it. The list
        // keeps the object, and through it the returned item, alive until TearDown.
        m_objects.push_back(std::move(pObject));
        return pItem;
    }
    // A block dropped inside the last state put.
    CKzoItem* PutInState(CKzoModelDiagram& diagram, EKzoItemType eType, const std::wstring& strName)
    {
        CKzoItemInfo* pInfo = app_test::CDeliveredPalette::InfoOf(eType);
        // An EXPECT records the failure but does not stop, so the same condition is tested again
        // before the pointers are used.
        EXPECT_TRUE(pInfo != nullptr && m_pStateObject != nullptr);
        if (pInfo == nullptr || m_pStateObject == nullptr)
            return nullptr;
        CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(eType, pInfo);
        EXPECT_TRUE(pObject->CreateItem(diagram.GetNextUID(), pInfo));
        // Two links are made: AddBlock places the diagram object in the state object, and
        // AddChildItem below enters the model item as the state's child. No add-block notice is
        // sent to the diagram, unlike in Put.
        EXPECT_EQ(m_pStateObject->AddBlock(pObject.Get(), CTPointF{}), 1);
        pObject->UpdatePinInfo();
        m_pStateObject->AddChildItem(pObject->GetItem());
        CKzoItem* pItem = pObject->GetItem();
        pItem->SetName(strName);
        m_objects.push_back(std::move(pObject));
        return pItem;
    }
    // Compares by identity and knows only what Put and PutInState have made; for an item from Add,
    // or for the scan-area window, it returns null.
    CKzoItemObject* ObjectOf(const CKzoItem* pItem) const
    {
        for (const auto& pObject : m_objects) {
            if (pObject->GetItem() == pItem)
                return pObject.Get();
        }
        return nullptr;
    }
    // Looks the pins up by type on both items and connects output to input, 0 meaning success. Its
    // assertions leave only this function, not the caller, so a test checks HasFatalFailure after
    // the helpers that use it.
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0)
            << eOut << " -> " << eIn;
    }
    // Does not stop on a refused value: the failure names the property identifier and the test
    // goes on.
    void SetInt(CKzoItem* pItem, int32_t nID, int32_t nValue)
    {
        EXPECT_TRUE(pItem->SetIntPropertyValue(nID, nValue, &m_user)) << nID;
    }

    // The workbench as a user wires it, and the scan procedure in a space of type "Scan".
    void BuildModel()
    {
        // The diagram belongs to m_built; m_pHardware and the references here stay valid until
        // TearDown clears it.
        m_pHardware = &m_built.Diagram(L"HardwareSpace", L"Workbench");
        CKzoItem* pExcitation = Add(*m_pHardware, kItemDigitalExcitation, L"Excitation");
        CKzoItem* pScanner = Add(*m_pHardware, kItemScanProcessor, L"Scanner");
        ASSERT_TRUE(pExcitation && pScanner);

        CKzoItemInfo* pInfo = app_test::CDeliveredPalette::InfoOf(kItemScanAreaWindow);
        ASSERT_NE(pInfo, nullptr);
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, pInfo);
        // The window is made step by step instead of through Put because the page needs it under
        // its own type, and TearDown takes it down separately from m_objects. A failed cast gives
        // a null reference, which the next assertion catches.
        m_pWindowObject = CTRefPtr<CKzoScanAreaItemObject>(dynamic_cast<CKzoScanAreaItemObject*>(made.Get()));
        ASSERT_TRUE(m_pWindowObject);
        ASSERT_TRUE(m_pWindowObject->CreateItem(m_pHardware->GetNextUID(), pInfo));
        m_pHardware->GetBlockLayer().AppendChild(*m_pWindowObject);
        m_pWindowObject->UpdatePinInfo();
        STMConnectNotify record;
        record.pOwner = m_pHardware;
        record.pSourceBlock = m_pWindowObject.Get();
        EXPECT_EQ(m_pHardware->OnNotify(NTModelNotify::kAddBlock, m_pWindowObject.Get(), &record), 0u);
        Window().SetName(L"Scan Area");
        // The settings and save items fetched further down come out of this loop, so the window
        // must have all of its embedded items before any of them is configured.
        for (EKzoItemType type : {kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory, kItemMPIZ, kItemMPIBias,
                                  kItemDriftSettings}) {
            std::unique_ptr<CKzoItem> pSettings =
                CKzoItemManager::Instance()->CreateItem(app_test::CDeliveredPalette::InfoOf(type));
            ASSERT_TRUE(pSettings) << type;
            // Drawn from the same counter as the blocks of the workbench, so an embedded item
            // cannot share an identifier with one of them.
            pSettings->SetId(m_pHardware->GetNextUID());
            Window().AddEmbeddedItem(std::move(pSettings));
        }
        // Points and lines are set to 0 although the pages are expected to be 8 by 8, so these two
        // values are not plain counts; do not replace them with kPoints and kLines.
        CKzoItem& settings = *Window().GetScanSettingsItem();
        EXPECT_TRUE(settings.SetBoolPropertyValue(kParamSingleDirection, false, &m_user));
        SetInt(&settings, kParamFastAxis, 0);
        SetInt(&settings, kParamPointsPerLine, 0);
        SetInt(&settings, kParamLines, 0);
        SetInt(&settings, kParamAcquisitionMode, 0);
        EXPECT_TRUE(settings.SetBoolPropertyValue(kParamAveraging, true, &m_user));
        EXPECT_TRUE(Window().SetDoublePropertyValue(kParamLineTime, kPoints * m_nPixelRows / kSampleRate, &m_user));
        // Files are named "scan" and go to the scratch folder that DataFiles searches. Saving is
        // on and line-by-line saving is off.
        CKzoItem& save = *Window().GetScanSaveItem();
        EXPECT_TRUE(save.SetTextPropertyValue(KzoParams::MeasureSaveWZ4::kFileName, L"scan", &m_user));
        EXPECT_TRUE(save.SetTextPropertyValue(KzoParams::MeasureSaveWZ4::kSaveFolder,
                                              platform::FromUtf8(DataFolder().string()), &m_user));
        EXPECT_TRUE(save.SetBoolPropertyValue(KzoParams::MeasureSaveWZ4::kSaveFiles, true, &m_user));
        EXPECT_TRUE(save.SetBoolPropertyValue(KzoParams::MeasureSaveWZ4::kLineByLine, false, &m_user));

        m_pMeasure = dynamic_cast<CMeasureItem*>(Add(*m_pHardware, kItemMeasure, L"Z"));
        ASSERT_NE(m_pMeasure, nullptr);
        // The measure item needs three sources: the scanner's Z output as its channel, the
        // excitation as its status, and the window's scan settings output, which ties it to this
        // scan area.
        Wire(pScanner, kPinScanProcessorZOut, m_pMeasure, kPinMeasureChannelIn);
        Wire(pExcitation, kPinDigitalExcitationOutput, m_pMeasure, kPinMeasureStatusIn);
        Wire(&Window(), kPinScanAreaWindowScanSettingsOut, m_pMeasure, kPinMeasureScanAreaWindowIn);
        // Must be set before the item is handed to the channel-display manager below, which is
        // expected to make image data items for it.
        SetInt(m_pMeasure, CMeasureItem::MEASURE_TYPE_PARAM_ID, MEASURE_TYPE_IMAGE);
        // This is the list Connect hands over as the hardware to connect; the drift test also
        // searches it for the scanner.
        m_hwItems = {pExcitation, pScanner, &Window(), m_pMeasure};

        // The sweep the procedure excites moves the scan processor's X offset.
        CKzoModelDiagram& context = m_built.Diagram(L"HardwareSpace", L"Contexts");
        // Put takes its identifiers from the diagram's counter. Setting it to 200 here and to 100
        // for the procedure keeps the blocks of these diagrams apart from each other and from the
        // workbench's.
        context.UpdateUID(200);
        // Put and not Add, because the excite step refers to the sweep's diagram object as well as
        // to its item.
        auto* pSweep = dynamic_cast<CHWItem*>(Put(context, kItemSweepContext1, L"Sweep"));
        ASSERT_NE(pSweep, nullptr);
        SetInt(pSweep, kParamSweepMode, 1);
        SetInt(pSweep, kParamSweepStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, pScanner, kPinScanProcessorInput651);

        // Start, a state exciting the sweep, stop.
        m_pProcedure = &m_built.Diagram(L"ActionSpace", L"Image");
        m_pProcedure->UpdateUID(100);
        m_pProcedure->SetId(1);
        CKzoItem* pStart = Add(*m_pProcedure, kItemStart, L"Start");
        // The state has to come from Put: that is what sets m_pStateObject, without which
        // PutInState returns null.
        auto* pState = dynamic_cast<CStateItem*>(Put(*m_pProcedure, kItemState, L"Sweep"));
        CKzoItem* pStop = Add(*m_pProcedure, kItemStop, L"Stop");
        ASSERT_TRUE(pStart && pState && pStop);
        // Dropped inside the state, as the diagram's drop puts it: a step of the state, not a
        // first item of the procedure.
        auto* pExcite = dynamic_cast<CExcite*>(PutInState(*m_pProcedure, kItemActivate, L"Move"));
        ASSERT_NE(pExcite, nullptr);
        // The step is linked to the sweep twice, once between the model items and once between the
        // diagram objects.
        pExcite->SetHWItem(pSweep);
        ObjectOf(pExcite)->SetRefItemObject(ObjectOf(pSweep));
        // Target and duration are the two sweep properties this step activates; mode and status
        // bits stay as they were set on the sweep above.
        pExcite->ActivateHWProperty(kParamSweepTarget, true);
        pExcite->ActivateHWProperty(kParamSweepDuration, true);
        Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        Wire(pState, kPinStateOutput, pStop, kPinStopInput);
        m_pProcedure->SetProcedureType(L"Scan");
        m_pProcedure->SetProceduresCompiled(false);
        // The recording form now offers exactly one procedure, and ClickStart relies on that when
        // it expects a single entry in the page's list.
        m_form.procedureSpaces = {m_pProcedure};

        // The channel-display manager makes the measure item's image data items.
        CChannelDisplay* pManager = CChannelDisplay::Instance();
        // The display item is then looked up by the measure item's identifier. The first image
        // data item is the forward direction and the second the reverse, the same order CheckPages
        // expects of the pages in the file.
        pManager->OnMeasureItemAdded(m_pMeasure);
        CChDispItem* pDisp = pManager->GetDispItem(m_pMeasure->GetId());
        ASSERT_NE(pDisp, nullptr);
        ASSERT_FALSE(pDisp->GetImageDataItems().empty());
        m_pForward = pDisp->GetImageDataItems()[0].Get();
        m_pReverse = pDisp->GetImageDataItems()[1].Get();
        ASSERT_EQ(m_pForward->AddListener(&SEndOfData::OnMessage, &m_endOfData, kPageComplete, false), 1);
    }

    // The controller ready, the hardware connected and the global state running.
    void Connect()
    {
        // Each step waits for the one before it: controller address, hardware running, global
        // state running. The waits process events because the progress is reported through the
        // dispatcher to the user-interface thread.
        IExecutionManager* pManager = IExecutionManager::GetInstance();
        pManager->InitializeController();
        ASSERT_TRUE(RunEventsUntil(
            [&] {
                for (const auto& call : m_form.Calls()) {
                    // A call with the value 0 does not count as ready, so the search goes on
                    // through the recorded calls until one with another value turns up.
                    if (call.name == "OnControllerAddressSet" && call.nValue != 0)
                        return true;
                }
                return false;
            },
            kGenerous))
            << "the controller never became ready";
        ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, m_hwItems, nullptr, nullptr, FALSE));
        ASSERT_TRUE(RunEventsUntil([&] { return pManager->IsHWRunning(); }, kGenerous));
        pManager->StartGlobalState(true);
        ASSERT_TRUE(RunEventsUntil([&] { return pManager->IsGlobalStateRunning(); }, kGenerous));
        // Set by hand on the recording form, and only once both running states have really been
        // reached.
        m_form.nHWRunningState = 2;
    }

    // The page on the window item, its window showing the forward image data item.
    KzoScanAreaPage& Page()
    {
        // Made on first use and kept for the rest of the test, so SAW() and WindowSender() may be
        // called at any time after BuildModel. Before that there would be no window object to
        // create the page on.
        if (!m_pPage) {
            m_pPage = std::make_unique<KzoScanAreaPage>(KzoItemPropertyPageBase::kDashboardLocation);
            m_pPage->CreatePropetyPage(m_pWindowObject.Get());
            m_pPage->resize(1100, 720);
            m_pPage->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPage.get()));
            // Without a selected channel display the window would have no image to show, and
            // LinesShown could not follow the scan.
            EXPECT_EQ(m_pPage->GetScanAreaWindow()->SelectImageChannelDisplay(m_pForward), 1);
            QCoreApplication::processEvents();
        }
        return *m_pPage;
    }
    CKzoScanAreaWindow& SAW() { return *Page().GetScanAreaWindow(); }
    // The cast to QWidget comes before the one to void because the pointer is compared with a
    // stored sender address. A class with several bases can have a different address for each, so
    // both sides must go through the same one.
    void* WindowSender() { return static_cast<QWidget*>(Page().GetScanAreaWindow()); }
    // Reads the item anew on each call and does not check it; valid from its creation in
    // BuildModel until TearDown detaches it.
    CScanAreaWindowItem& Window() { return *dynamic_cast<CScanAreaWindowItem*>(m_pWindowObject->GetItem()); }

    // Chooses the type "Image" and its procedure, and clicks Start.
    void ClickStart()
    {
        KzoScanAreaPage& page = Page();
        page.GetProcedureTypeCombo()->setCurrentIndex(0);
        // Lets the page react to the chosen type and fill the procedure list before its entries
        // are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(page.GetProcedureCombo()->count(), 1);
        page.GetProcedureCombo()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        ASSERT_TRUE(page.GetStartButton()->isVisible());
        QTest::mouseClick(page.GetStartButton(), Qt::LeftButton);
    }
    // Counts the lines already turned into display pixels, which can lag behind the lines recorded
    // on the page. -1 means that no image exists yet, which differs from an image with 0 lines.
    int LinesShown()
    {
        CKyvRtPageImage* pImage = SAW().GetCurrentPageImage();
        return pImage != nullptr ? pImage->GetGeneratedLineCount() : -1;
    }
    // The lines of the reverse page recorded so far (-1 without a page).
    int ReverseLinesRecorded() const
    {
        // The page comes with a reference that has to be released here, and the count is read
        // before the release, as the page may not outlive it.
        CKyvPage* pPage = m_pReverse->AddRefCurrentPage();
        const int nLines = pPage != nullptr ? pPage->GetCompletedLineCount() : -1;
        if (pPage != nullptr)
            pPage->Release();
        return nLines;
    }
    size_t FormCount(const std::string& name) const
    {
        const auto calls = m_form.Calls();
        return static_cast<size_t>(std::ranges::count_if(calls, [&](const auto& call) { return call.name == name; }));
    }
    // All three have to be over: the execution kind in the workspaces, their execute thread and
    // the actions in the execution manager. They do not end at the same moment, so a single one
    // would report the end too early.
    bool Idle() const
    {
        return m_pWorkspaces->GetExecutionKind() == 0 && !m_pWorkspaces->IsExecuteThreadRunning() &&
               !IExecutionManager::GetInstance()->IsActionsRunning();
    }

    // The grey levels of the coloured bands down a column of the window left of its cross-hair
    // (the background and the cross-hair are grey or white).
    static std::vector<int> RowGreys(const QImage& shot)
    {
        std::vector<int> greys;
        // 40 pixels left of the middle, so that the column misses the vertical line of the
        // cross-hair: in a window 600 pixels wide it reads x = 260.
        const int x = shot.width() / 2 - 40;
        QRgb run = 0;
        int nRun = 0;
        const auto finish = [&] {
            // Runs shorter than 12 pixels are dropped, as are those whose red, green and blue are
            // equal. A 40-pixel band of colour (200, 100, 0) counts with qGray = (200 * 11 + 100 *
            // 16 + 0 * 5) / 32 = 118. Neighbouring rows of exactly the same colour merge into one
            // band, so the count then falls short of the lines.
            if (nRun >= 12 && !(qRed(run) == qGreen(run) && qGreen(run) == qBlue(run)))
                greys.push_back(qGray(run));
        };
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb pixel = shot.pixel(x, y);
            // The length is checked too, because at the first pixel there is no run yet and the
            // initial value of run is not a colour that was read.
            if (pixel == run && nRun > 0) {
                ++nRun;
                continue;
            }
            finish();
            run = pixel;
            nRun = 1;
        }
        // The loop closes a run only when the colour changes, so the one reaching the bottom edge
        // is closed here.
        finish();
        return greys;
    }

    std::vector<fs::path> DataFiles() const
    {
        // Searches subfolders as well, so the result does not depend on how the save item arranges
        // its folder. The order of the files is unspecified, and callers therefore wait for
        // exactly one before using the first.
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(DataFolder())) {
            if (entry.path().extension() == ".wz4")
                files.push_back(entry.path());
        }
        return files;
    }
    // Copies one row out of the page's continuous data: with a width of 8, row 3 is elements 24 to
    // 31. The row number is not checked and must be below the page's height.
    static std::vector<int32_t> Row(const CKyvPage& page, int32_t nRow)
    {
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
        const int32_t* p = page.GetPageData() + static_cast<size_t>(nRow) * static_cast<size_t>(rc.width);
        return std::vector<int32_t>(p, p + rc.width);
    }
    // The file holds the forward and the reverse page; lines from nLinesAcquired on are zero.
    static void CheckPages(const fs::path& file, int nLinesAcquired)
    {
        SCOPED_TRACE(file.filename().string());
        CKyvFileProcessor processor(platform::FromUtf8(file.string()).c_str(), false, true, false);
        ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
        std::list<CKyvPage*> pageList;
        processor.GetPageList(&pageList);
        ASSERT_EQ(pageList.size(), 2u);
        int nDirection = 0;
        for (const CKyvPage* pPage : pageList) {
            // The first page in the list is taken as forward, the second as reverse.
            const bool bForward = nDirection++ == 0;
            SCOPED_TRACE(bForward ? "forward" : "reverse");
            tagRECT_SIZE rc;
            pPage->GetPageRect(rc);
            ASSERT_EQ(rc.width, kPoints);
            ASSERT_EQ(rc.height, kLines);
            // Reverse lines are stored mirrored.
            for (int32_t l = 0; l < kLines; ++l) {
                std::vector<int32_t> expected;
                for (int32_t c = 0; c < kPoints; ++c)
                    expected.push_back(l >= nLinesAcquired ? 0
                                       : bForward      ? 1000 * l + c
                                                       : 1000 * l + 500 + (kPoints - 1 - c));
                EXPECT_EQ(Row(*pPage, l), expected) << "line " << l;
            }
        }
    }

    sim_test::SSimulatorPorts m_ports;
    std::unique_ptr<sim_test::CSimulatorChild> m_pChild;
    int m_nPixelRows = kQuickPixelRows;
    CLItemProfile m_palette;   // the receivers of the channel displays are made from it
    CEndingMainForm m_form;
    RecordingDialogs m_dialogs;
    // Declared before m_pNotify, which is constructed on it, so that it is also destroyed later.
    CUiDispatcher m_dispatcher;
    std::unique_ptr<CUINotify> m_pNotify;
    CLWorkspaces* m_pWorkspaces = nullptr;
    app_test::CTestDiagrams m_built;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;   // the procedure's state and its step
    // A plain pointer into an object held by m_objects; it is not reset when that list is cleared.
    CKzoStateItemObject* m_pStateObject = nullptr;
    CKzoModelDiagram* m_pHardware = nullptr;
    CKzoModelDiagram* m_pProcedure = nullptr;
    CTRefPtr<CKzoScanAreaItemObject> m_pWindowObject;
    CMeasureItem* m_pMeasure = nullptr;
    // Neither this pointer nor the next owns anything: the data items belong to the
    // channel-display manager and end with it.
    CImageChDispDataItem* m_pForward = nullptr;
    CImageChDispDataItem* m_pReverse = nullptr;
    SEndOfData m_endOfData;
    std::list<CKzoItem*> m_hwItems;
    CConfigVector m_kzo;
    std::unique_ptr<KzoScanAreaPage> m_pPage;
    // Only its address matters: it is passed along with each property change as the one making it.
    int m_user = 0;
};

TEST_F(ScanPageEndToEnd, AnImageStartedFromThePageArrivesInTheWindowAndInOneDataFile)
{
    StartSimulator();
    BuildModel();
    // An assertion in a helper returns only from the helper, so the test has to ask whether it
    // failed before building on its result.
    ASSERT_FALSE(HasFatalFailure());
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    KzoScanAreaPage& page = Page();
    ClickStart();
    // Both conditions matter: an image scan is running, and this page's window is the one that
    // started it.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindImageScan &&
               m_pWorkspaces->GetExecutionObject() == WindowSender();
    }, kGenerous));
    // While it runs: start hidden; restart, stop and pause shown.
    EXPECT_FALSE(page.GetStartButton()->isVisible());
    EXPECT_TRUE(page.GetRestartButton()->isVisible());
    EXPECT_TRUE(page.GetStopButton()->isVisible());
    EXPECT_TRUE(page.GetPauseButton()->isVisible());

    ASSERT_TRUE(RunEventsUntil([&] { return Idle(); }, kGenerous))
        << "the scan never ended: kind " << m_pWorkspaces->GetExecutionKind() << " thread "
        << m_pWorkspaces->IsExecuteThreadRunning() << " actions " << IExecutionManager::GetInstance()->IsActionsRunning()
        << " ended " << FormCount("OnProcedureEnded") << " lines " << LinesShown();
    ASSERT_TRUE(RunEventsUntil([&] { return page.GetStartButton()->isVisible(); }, kGenerous));
    // A wait of its own, since the window may still be drawing when the run is already over.
    ASSERT_TRUE(RunEventsUntil([&] { return LinesShown() == kLines; }, kGenerous)) << LinesShown();
    CKyvRtPageImage* pImage = SAW().GetCurrentPageImage();
    ASSERT_NE(pImage, nullptr);
    EXPECT_TRUE(RunEventsUntil([&] { return pImage->m_bBusy == 0; })) << "no longer live";
    // Zoomed to the scan, the rows of the image take its colours, rising with the streamed values.
    QTest::mouseClick(page.GetZoomSetButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    SaveTestShot(page, "scan-page-end-to-end");
    // Taken after the zoom and the pending events, so that the picture holds the scan in its new
    // size.
    const std::vector<int> rows = RowGreys(SAW().grab().toImage());
    ASSERT_EQ(rows.size(), static_cast<size_t>(kLines)) << "the window shows no image of the frame's rows";
    // With less_equal as the order, is_sorted also rejects equal neighbours, so greys such as 90,
    // 118, 118 fail: each row has to be brighter than the one before.
    EXPECT_TRUE(std::ranges::is_sorted(rows, std::less_equal<>()) && rows.front() < rows.back())
        << "the rows' colours do not rise with the streamed values";

    ASSERT_TRUE(RunEventsUntil([&] { return DataFiles().size() == 1; }, kGenerous));
    CheckPages(DataFiles().front(), kLines);
}

// The drift reset on a connected controller: with a positive scan speed the controller hears the
// drift sweep back to no offset; with none it hears nothing, and either way the page forgets the
// drift it showed.
TEST_F(ScanPageEndToEnd, TheDriftResetSweepsTheControllerBackToNoDriftOnlyWithAPositiveSpeed)
{
    // The transcript is what this test reads: without it the child's output would not show the
    // commands the controller receives.
    StartSimulator(std::nullopt, kQuickPixelRows, true);
    BuildModel();
    ASSERT_FALSE(HasFatalFailure());
    // The drift sweep belongs to the scanner that feeds the window.
    CKzoItem* pScanner = nullptr;
    for (CKzoItem* pItem : m_hwItems) {
        if (pItem->GetType() == kItemScanProcessor)
            pScanner = pItem;
    }
    // Added to the model before Connect, so that the hardware is connected with this wire already
    // in place.
    Wire(pScanner, kPinScanProcessorXOut, &Window(), kPinScanAreaWindowXPositionIn);
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    KzoScanAreaPage& page = Page();
    auto* pReset = page.findChild<QPushButton*>(QStringLiteral("DriftReset"));
    ASSERT_NE(pReset, nullptr);
    // Gives the page a drift to forget and proves that it is shown; otherwise the checks in
    // forgotten would hold even if the reset did nothing.
    const auto shownDrift = [&] {
        page.UpdateCumulativeDrift(ScanPageModel::kDriftXValid | ScanPageModel::kDriftYValid, 2e-9, -3e-9);
        ASSERT_NE(SAW().DriftRangeRect().GetVisible(), 0);
        ASSERT_DOUBLE_EQ(page.GetCumulativeEdit(0)->GetValue(), 2e-9);
    };
    const auto forgotten = [&] {
        EXPECT_EQ(SAW().DriftRangeRect().GetVisible(), 0);
        EXPECT_EQ(page.GetCumulativeEdit(0)->GetValue(), 0.0);
        EXPECT_EQ(page.GetCumulativeEdit(1)->GetValue(), 0.0);
    };

    ASSERT_TRUE(Window().SetDoublePropertyValue(KzoParams::ScanAreaWindow::kNavigationSpeed0, 0.0, &m_user));
    shownDrift();
    QTest::mouseClick(pReset, Qt::LeftButton);
    QCoreApplication::processEvents();
    forgotten();
    // A no-op the controller answers marks where the transcript stands after the click.
    ASSERT_TRUE(KzoInterface::GetHixInterface()->CallForthCommmand(L"0 drop").has_value());
    // The declaration itself contains the word, so the counts are compared instead of expecting
    // zero. Declared once, both are 1; a sweep would add a line with the word but without
    // "variable" and make it 2 against 1.
    EXPECT_EQ(m_pChild->CountLines("driftbghook"), m_pChild->CountLines("variable driftbghook"))
        << "no sweep without a speed";

    ASSERT_TRUE(Window().SetDoublePropertyValue(KzoParams::ScanAreaWindow::kNavigationSpeed0, 1e-6, &m_user));
    shownDrift();
    QTest::mouseClick(pReset, Qt::LeftButton);
    QCoreApplication::processEvents();
    forgotten();
    ASSERT_TRUE(m_pChild->WaitForLine("bgswp-run-rate")) << "the sweep never reached the controller";
    const std::vector<std::string> lines = m_pChild->Lines();
    // Both words have to be in the same line, which excludes the declaration of the variable and
    // the lines that only define the sweep's words.
    const auto run = std::ranges::find_if(lines, [](const std::string& line) {
        return line.find("driftbghook") != std::string::npos && line.find("bgswp-run-rate") != std::string::npos;
    });
    ASSERT_NE(run, lines.end());
    // To offset (0, 0): the two coordinates before the time are zero.
    EXPECT_NE(run->find("driftbghook 0"), std::string::npos) << *run;
    EXPECT_GT(m_pChild->CountLines("sc-add-ctrl"), 0u);
}

// The acquisition does not wait for the window: the user-interface thread is held in the window's
// first draw of a line until the forward image data item has ended the page on its consumer thread.
TEST_F(ScanPageEndToEnd, TheFrameIsAcquiredWhileTheUserInterfaceThreadIsHeldInTheFirstLineDraw)
{
    // With the quick rows the frame could be complete before the window draws its first line, and
    // the hold would prove nothing.
    StartSimulator(std::nullopt, kSlowPixelRows);
    BuildModel();
    ASSERT_FALSE(HasFatalFailure());
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    KzoScanAreaPage& page = Page();
    bool bHeld = false;
    bool bEndHeardWhileHeld = false;
    int nLinesHeld = 0;
    SAW().SetDrawHook([&] {
        // Holds once only, and not before a line is visible; draws of the still empty image pass
        // through.
        if (bHeld || LinesShown() < 1)
            return;
        bHeld = true;
        nLinesHeld = LinesShown();
        const auto until = std::chrono::steady_clock::now() + kGenerous;
        // Blocks the user-interface thread on purpose and processes no events. The deadline keeps
        // a frame that never ends from hanging the test.
        while (m_endOfData.nHeard.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        // Read again after the loop, as the loop also ends when the time is up.
        bEndHeardWhileHeld = m_endOfData.nHeard.load() > 0;
    });
    ClickStart();
    ASSERT_TRUE(RunEventsUntil([&] { return bHeld; }, kGenerous)) << "the window never drew a line; lines " << LinesShown();
    EXPECT_TRUE(bEndHeardWhileHeld) << "the frame did not end while the user-interface thread was held";
    // Makes sure the hold came in the middle of the frame: with all 8 lines already drawn, the
    // acquisition would not have been tested against a blocked window.
    EXPECT_LT(nLinesHeld, kLines) << "the window had drawn the whole frame before the hold";

    // Released, the window catches up: every line drawn, the run over.
    ASSERT_TRUE(RunEventsUntil([&] { return Idle(); }, kGenerous)) << "the scan never ended";
    ASSERT_TRUE(RunEventsUntil([&] {
        // Asks for a repaint on every poll, so that the lines that arrived during the hold are
        // drawn even if no further notice comes.
        SAW().update();
        return LinesShown() == kLines;
    }, kGenerous)) << LinesShown();
    EXPECT_TRUE(RunEventsUntil([&] { return page.GetStartButton()->isVisible(); }, kGenerous));
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    SAW().SetDrawHook({});
}

// Stopping mid-scan keeps what was recorded: the simulator streams 3 of the frame's lines, the
// page's zoom answers meanwhile, and Stop ends the run with the 3 lines in the window and the file.
TEST_F(ScanPageEndToEnd, StoppingMidScanKeepsTheLinesRecordedInTheWindowAndTheFile)
{
    constexpr int kLinesSent = 3;
    // The frame is announced with 8 lines but the stream ends after 3, so the run cannot finish by
    // itself and only Stop can end it.
    StartSimulator(kLinesSent, kSlowPixelRows);
    BuildModel();
    ASSERT_FALSE(HasFatalFailure());
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    KzoScanAreaPage& page = Page();
    ClickStart();
    ASSERT_TRUE(RunEventsUntil([&] { return LinesShown() == kLinesSent; }, kGenerous))
        << LinesShown() << " completed " << (SAW().GetCurrentPageImage() && SAW().GetCurrentPageImage()->GetPage() ? SAW().GetCurrentPageImage()->GetPage()->GetCompletedLineCount() : -2);
    // Shows that the run is still waiting for lines; otherwise the click on Stop below would not
    // be what ends it.
    ASSERT_FALSE(Idle()) << "the run ended without its frame";
    // The last reverse half follows the forward line the window shows.
    ASSERT_TRUE(RunEventsUntil([&] { return ReverseLinesRecorded() == kLinesSent; }, kGenerous)) << ReverseLinesRecorded();

    // The user-interface thread is free while the run waits for lines: a zoom click is answered.
    const QString range = page.GetRangeLabel()->text();
    QTest::mouseClick(page.GetZoomSetButton(), Qt::LeftButton);
    // The changed range label is the sign that the click was handled while the run was still
    // waiting.
    EXPECT_TRUE(RunEventsUntil([&] { return page.GetRangeLabel()->text() != range; }, 5s))
        << "the zoom was not answered during the run: " << range.toStdString();
    ASSERT_TRUE(page.GetStopButton()->isVisible() && page.GetStopButton()->isEnabled());
    QTest::mouseClick(page.GetStopButton(), Qt::LeftButton);
    // A shorter limit than elsewhere: Stop has to end the waiting run promptly, although no
    // further line will come.
    ASSERT_TRUE(RunEventsUntil([&] { return Idle(); }, 10s))
        << "Stop did not end the run: kind " << m_pWorkspaces->GetExecutionKind() << " actions "
        << IExecutionManager::GetInstance()->IsActionsRunning();
    EXPECT_TRUE(RunEventsUntil([&] { return page.GetStartButton()->isVisible(); }, kGenerous));
    EXPECT_EQ(LinesShown(), kLinesSent);
    ASSERT_NE(SAW().GetCurrentPageImage(), nullptr);
    EXPECT_NE(SAW().GetCurrentPageImage()->GetPage(), nullptr) << "the window let the recorded image go";

    // The hardware's end closes the file with what was recorded.
    m_pWorkspaces->CompleteShutdown();
    ASSERT_TRUE(RunEventsUntil([&] { return DataFiles().size() == 1; }, kGenerous)) << DataFiles().size();
    CheckPages(DataFiles().front(), kLinesSent);
}

}  // namespace scan_page_end_to_end_test
