// The operator's session against lumo-controller-sim as a child process: an experiment wired from
// the delivered palette (a sweep of the scanner that streams the scan frame), saved as an
// experiment file and opened through the main form, then "Initialize", "Start" on "Scan" and
// "Shutdown" clicked on the ribbon, and the end of a session while the hardware runs. The user-interface thread
// only runs its events while it waits; the simulator's output is read on a thread of its own.
#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainForm.h"
#include "app/MainRibbon.h"
#include "app/ProcSpaceForm.h"
#include "app/UINotify.h"
#include "app/UIIHLFile.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "hix/link/HixTesting.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Text.h"
#include "simulator/testing/SimulatorChild.h"
#include "yod/ExecutionManager.h"

namespace App {
namespace main_form_simulator_test {

namespace fs = std::filesystem;
using app_test::RunEventsUntil;

// The sweep's parameters the test sets.
constexpr int32_t kParamSweepMode = 101;
constexpr int32_t kParamSweepStatusBits = 103;
constexpr int32_t kParamSweepDuration = 102;
constexpr int32_t kParamSweepTarget = 200;

class MainFormSimulator : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        const fs::path delivered(CILUtility::GetModuleFolder());
        ModuleFolderTest::SetUp();
        fs::copy_file(delivered / "defaultpalette.xml", Module() / "defaultpalette.xml");
        kzo_test::WriteBytes(Module() / "init_lmqf.fs", ": lmqf-ready ( -- ) ;\r\nvariable lmqf-probe\r\n0 lmqf-probe !\r\n");
        m_ports = sim_test::PickSimulatorPorts();
        ASSERT_TRUE(m_ports.AllPicked());
        sim_test::WriteSimulatorConfiguration(Module() / "conf.xml", m_ports);
        m_child = std::make_unique<sim_test::CSimulatorChild>(
            LUMO_CONTROLLER_SIM_PROGRAM, sim_test::SimulatorArguments(m_ports, {"--events", "--scan-frame", "8,8,2,2,24"}));
        ASSERT_TRUE(m_child->Started());
        ASSERT_TRUE(SimulatorSaid("controller simulator listening on "));

        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        // The delivered connection rules, as the program reads them: the hardware space keeps only
        // the connectors they allow.
        ASSERT_TRUE(CKzoValidationInfoFile().ReadValidationInfoFile(platform::FromUtf8(LUMO_VALIDATION_RULES)));
        m_notify = std::make_unique<CUINotify>(m_dispatcher, KzoInterface::GetNotify());
        KzoInterface::GetInstance()->RegisterUINotifier(m_notify.get());
        CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
        pWorkspaces->SetDispatcher(&m_dispatcher);
        auto pPalette = std::make_unique<CLItemProfile>();
        ASSERT_EQ(pPalette->LoadPalette(kzo_test::Wide(Module() / "defaultpalette.xml").c_str()), 1);
        pWorkspaces->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(pPalette));
        pWorkspaces->SetPaletteForTesting(CLWorkspaces::kUserDefinedPalette, std::make_unique<CLItemProfile>());
        KzoInterface::GetInstance()->SetDefItemProfile(pWorkspaces->GetPalette(CLWorkspaces::kDefaultPalette));
        IExecutionManager::GetInstance()->Initialize();
        SetUserDialogs(&m_dialogs);
        m_form.emplace();
        m_form->SetDispatcher(&m_dispatcher);
        m_form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        m_form->InitialUpdate();
        m_form->SetIHDLView(MainForm::kTabbedView);
        m_notify->SetTarget(&*m_form);
    }
    void TearDown() override
    {
        if (HasFailure() && m_child) {
            for (const std::string& line : m_child->Lines())
                std::printf("sim: %s\n", line.c_str());
        }
        if (HasFailure() && m_form) {
            for (const auto& call : m_dialogs.Calls())
                std::printf("box: %s\n", QString::fromStdWString(call.text).toUtf8().constData());
            for (int i = 0; i < m_form->OutputList()->count(); ++i)
                std::printf("output: %s\n", m_form->OutputList()->item(i)->text().toUtf8().constData());
        }
        if (m_notify)
            m_notify->SetTarget(nullptr);
        m_dispatcher.BeginShutdown();
        if (CLWorkspaces::Peek())
            CLWorkspaces::Peek()->EndThreads();
        CLWorkspaces::Destroy();
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        m_connectors.clear();
        m_objects.clear();
        m_diagrams.clear();
        m_form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetUserDialogs(nullptr);
        KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
        m_notify.reset();
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        m_child.reset();
        ModuleFolderTest::TearDown();
    }

    MainForm& Form() { return *m_form; }
    QToolButton* Button(const char* caption)
    {
        return Form().Ribbon().Button(QStringLiteral("Home"), QString::fromLatin1(caption));
    }
    void Click(const char* caption)
    {
        QToolButton* const pButton = Button(caption);
        ASSERT_TRUE(pButton->isEnabled()) << caption;
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // The user-interface thread runs its events until the simulator printed the text.
    bool SimulatorSaid(const std::string& text)
    {
        return RunEventsUntil([&] { return m_child->CountLines(text) > 0; });
    }

    // A block of the delivered kind put on the diagram as the palette's drop puts it.
    CKzoItem* Put(CKzoModelDiagram& diagram, EKzoItemType eType, const std::wstring& strName)
    {
        CKzoItemInfo* const pInfo = CLWorkspaces::Instance()->GetItemProfile()->GetItemInfoFromType(eType);
        EXPECT_NE(pInfo, nullptr) << "no delivered kind " << eType;
        if (pInfo == nullptr)
            return nullptr;
        CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(eType, pInfo);
        EXPECT_TRUE(pObject->CreateItem(diagram.GetNextUID(), pInfo));
        diagram.GetBlockLayer().AppendChild(*pObject);
        pObject->UpdatePinInfo();
        STMConnectNotify record;
        record.pOwner = &diagram;
        record.pSourceBlock = pObject.Get();
        EXPECT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, pObject.Get(), &record), 0u);
        CKzoItem* const pItem = pObject->GetItem();
        pItem->SetName(strName);
        m_objects.push_back(std::move(pObject));
        return pItem;
    }
    // A block of the delivered kind dropped inside the state.
    CKzoItem* PutInState(CKzoModelDiagram& diagram, CKzoItem* pState, EKzoItemType eType, const std::wstring& strName)
    {
        auto* const pStateObject = dynamic_cast<CKzoStateItemObject*>(ObjectOf(pState));
        EXPECT_NE(pStateObject, nullptr);
        CKzoItemInfo* const pInfo = CLWorkspaces::Instance()->GetItemProfile()->GetItemInfoFromType(eType);
        EXPECT_NE(pInfo, nullptr) << "no delivered kind " << eType;
        if (pStateObject == nullptr || pInfo == nullptr)
            return nullptr;
        CTRefPtr<CKzoItemObject> pObject = CUIIHLFile::CreateItemObject(eType, pInfo);
        EXPECT_TRUE(pObject->CreateItem(diagram.GetNextUID(), pInfo));
        EXPECT_EQ(pStateObject->AddBlock(pObject.Get(), CTPointF{}), 1);
        pObject->UpdatePinInfo();
        pStateObject->AddChildItem(pObject->GetItem());
        CKzoItem* const pItem = pObject->GetItem();
        pItem->SetName(strName);
        m_objects.push_back(std::move(pObject));
        return pItem;
    }
    CKzoItemObject* ObjectOf(const CKzoItem* pItem) const
    {
        for (const auto& pObject : m_objects) {
            if (pObject->GetItem() == pItem)
                return pObject.Get();
        }
        return nullptr;
    }
    template <class TPins>
    static size_t IndexOf(const TPins& pins, EKzoPinType eType)
    {
        size_t n = 0;
        for (const auto& pPin : pins) {
            if (pPin->GetType() == eType)
                return n;
            ++n;
        }
        return n;
    }
    // A connector drawn between the two pins and the items connected, as the diagram's drag makes it.
    void Wire(CKzoModelDiagram& diagram, CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_TRUE(pFrom != nullptr && pTo != nullptr);
        CKzoItemObject* const pSource = ObjectOf(pFrom);
        CKzoItemObject* const pTarget = ObjectOf(pTo);
        const size_t nOut = IndexOf(pFrom->GetOutputPins(), eOut);
        const size_t nIn = IndexOf(pTo->GetInputPins(), eIn);
        ASSERT_LT(nOut, pSource->GetOutPin().size());
        ASSERT_LT(nIn, pTarget->GetInPin().size());
        CTRefPtr<CKzoConnectorObject> pConnector(new CKzoConnectorObject);
        pConnector->SetSource(pSource, pSource->GetOutPin()[nOut].Get());
        pConnector->SetTarget(pTarget, pTarget->GetInPin()[nIn].Get());
        diagram.GetConnectorLayer().AppendChild(*pConnector);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
        m_connectors.push_back(std::move(pConnector));
    }

    // The experiment as a user wires it: the scanner's hardware on the workbench, the "Scan"
    // procedure (start, one state, stop) in its own space; saved and opened again through the form.
    void OpenExperiment()
    {
        CKzoModelDiagram& workbench = *Form().GetWorkbenchModel();
        ASSERT_NE(Put(workbench, kItemDigitalExcitation, L"Excitation"), nullptr);
        CKzoItem* const pScanner = Put(workbench, kItemScanProcessor, L"Scanner");
        auto* const pSweep = dynamic_cast<CHWItem*>(Put(workbench, kItemSweepContext1, L"Sweep"));
        ASSERT_TRUE(pScanner != nullptr && pSweep != nullptr);
        int user = 0;
        EXPECT_TRUE(pSweep->SetIntPropertyValue(kParamSweepMode, 1, &user));
        EXPECT_TRUE(pSweep->SetIntPropertyValue(kParamSweepStatusBits, 0, &user));
        Wire(workbench, pSweep, kPinSweepContextChannel1Out, pScanner, kPinScanProcessorInput651);

        CTRefPtr<CKzoModelDiagram> pScan(new CKzoModelDiagram(L"ActionSpace"));
        pScan->OnInitialUpdate();
        pScan->SetTitle(L"Scan");
        m_diagrams.push_back(pScan);
        CKzoItem* const pStart = Put(*pScan, kItemStart, L"Start");
        CKzoItem* const pState = Put(*pScan, kItemState, L"Frame");
        CKzoItem* const pStop = Put(*pScan, kItemStop, L"Stop");
        // The state moves the scanner along the sweep, which streams the frame.
        auto* const pMove = dynamic_cast<CExcite*>(PutInState(*pScan, pState, kItemActivate, L"Move"));
        ASSERT_NE(pMove, nullptr);
        pMove->SetHWItem(pSweep);
        ObjectOf(pMove)->SetRefItemObject(ObjectOf(pSweep));
        pMove->ActivateHWProperty(kParamSweepTarget, true);
        pMove->ActivateHWProperty(kParamSweepDuration, true);
        Wire(*pScan, pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        Wire(*pScan, pState, kPinStateOutput, pStop, kPinStopInput);
        pScan->SetProcedureType(L"Scan");
        ASSERT_NE(Form().CreateProcSpaceForm(pScan), nullptr);

        // The quick save writes the whole experiment; it is then opened as the user opens a file.
        Form().SaveCurrentIhl();
        const fs::path file = Scratch() / "scan.ihl";
        fs::create_directories(Scratch());
        fs::copy_file(MainForm::WorkingFolder() / "Current.ihl", file, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(Form().OpenIhlFile(kzo_test::Wide(file), TRUE, FALSE, TRUE));
        m_experiment = file;
        m_pScan = nullptr;
        for (ProcSpaceForm* pSpace : Form().GetProcSpaceForms()) {
            if (pSpace->GetModelDiagram() && pSpace->GetModelDiagram()->GetTitle() == L"Scan")
                m_pScan = pSpace;
        }
        ASSERT_NE(m_pScan, nullptr) << "the opened experiment has no \"Scan\" space";
        Form().UpdateControls();
    }
    CKzoModelDiagram* Running() const
    {
        return static_cast<CKzoModelDiagram*>(CLWorkspaces::Peek()->GetExecutionObject());
    }
    void InitializeTheHardware()
    {
        // The program links to the controller once its window is up, as the application does.
        IExecutionManager::GetInstance()->InitializeController();
        // Initialize comes up with the link, nothing else clicked.
        ASSERT_TRUE(RunEventsUntil([&] { return Button("Initialize")->isEnabled(); }))
            << "Initialize never came up with the controller";
        Click("Initialize");
        ASSERT_TRUE(RunEventsUntil([&] { return Form().GetHWRunningState() == MainForm::kHWConnected; },
                                   std::chrono::seconds(40)))
            << "state " << Form().GetHWRunningState();
        ASSERT_TRUE(CLWorkspaces::Peek()->IsHardwareConnected());
    }

    sim_test::SSimulatorPorts m_ports;
    std::unique_ptr<sim_test::CSimulatorChild> m_child;
    CUiDispatcher m_dispatcher;
    std::unique_ptr<CUINotify> m_notify;
    RecordingDialogs m_dialogs;
    std::vector<CTRefPtr<CKzoModelDiagram>> m_diagrams;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    std::vector<CTRefPtr<CKzoConnectorObject>> m_connectors;
    std::optional<MainForm> m_form;
    ProcSpaceForm* m_pScan = nullptr;
    fs::path m_experiment;
};

TEST_F(MainFormSimulator, InitializeStartScanAndShutdownDriveTheControllerFromTheRibbon)
{
    ASSERT_NO_FATAL_FAILURE(OpenExperiment());
    Form().show();
    ASSERT_NO_FATAL_FAILURE(InitializeTheHardware());
    // The hardware's start hands the history the experiment it runs, recorded with its scans.
    EXPECT_EQ(IExecutionManager::GetInstance()->GetKzo()->GetFileName(), kzo_test::Wide(m_experiment));

    // "Start" on the "Scan" tab: the procedure runs to its end and the session is idle again.
    const std::vector<ProcSpaceForm*> spaces = Form().GetProcSpaceForms();
    Form().OnProcedureChosen(static_cast<int>(std::ranges::find(spaces, m_pScan) - spaces.begin()));
    Form().UpdateControls();
    ASSERT_EQ(Form().SelectedEditor(), m_pScan);
    Click("Start");
    ASSERT_TRUE(RunEventsUntil([&] { return Running() == m_pScan->GetModelDiagram(); })) << "Scan never ran; execute thread " << CLWorkspaces::Peek()->IsExecuteThreadRunning() << ", actions running "
        << IExecutionManager::GetInstance()->IsActionsRunning() << ", kind " << CLWorkspaces::Peek()->GetExecutionKind() << ", hw " << IExecutionManager::GetInstance()->IsHWRunning() << ", global " << IExecutionManager::GetInstance()->IsGlobalStateRunning() << ", connected " << CLWorkspaces::Peek()->IsHardwareConnected();
    ASSERT_TRUE(RunEventsUntil([&] { return CLWorkspaces::Peek()->GetExecutionKind() == 0; },
                               std::chrono::seconds(40)))
        << "Scan never ended";
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
    EXPECT_EQ(m_child->CountLines("streams the scan frame"), 1u);

    // "Shutdown" with OK: the hardware stops and the session ends.
    m_dialogs.Answer(IDOK);
    Click("Shutdown");
    ASSERT_TRUE(RunEventsUntil([&] { return Form().GetHWRunningState() == MainForm::kHWNotConnected; },
                               std::chrono::seconds(40)));
    EXPECT_FALSE(CLWorkspaces::Peek()->IsHardwareConnected());
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Are you sure you wish to shutdown the Lmq?");

    // The controller was given the compiled procedure, ran it, and heard the hardware stop.
    // (The transcript quotes the script's path, its backslash doubled.)
    EXPECT_EQ(m_child->CountLines("-> \"include Scripts\\\\Scan_1.fs"), 1u);
    EXPECT_EQ(m_child->CountLines("-> \"' Scan_1_1 is Generic_Procedure"), 1u);
    EXPECT_EQ(m_child->CountLines("-> \"1 LmqStartProc !"), 1u);
    EXPECT_TRUE(SimulatorSaid("-> \"TRUE ShutDown? !"));
    EXPECT_TRUE(SimulatorSaid("-> \"SafeShutdown on"));
}

TEST_F(MainFormSimulator, TheEndOfASessionWhileTheHardwareRunsStopsItWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(OpenExperiment());
    Form().show();
    ASSERT_NO_FATAL_FAILURE(InitializeTheHardware());
    const size_t nBoxes = m_dialogs.Calls().size();

    // The desktop ends the session: the hardware stops before the window goes, and nobody is asked.
    Form().EndSession();
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWNotConnected);
    EXPECT_FALSE(CLWorkspaces::Peek()->IsHardwareConnected());
    EXPECT_EQ(m_dialogs.Calls().size(), nBoxes);
    EXPECT_TRUE(SimulatorSaid("-> \"TRUE ShutDown? !"));
    EXPECT_TRUE(SimulatorSaid("-> \"SafeShutdown on"));
    EXPECT_FALSE(Form().isVisible());
}

}  // namespace main_form_simulator_test
}  // namespace App
