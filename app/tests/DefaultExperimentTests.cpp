// The delivered default experiment: the committed file is what its generator writes from the
// delivered palette now, and a new user's main form opens it as an unnamed, unmodified experiment
// with the items of a first image scan and the procedure "Scan", which validate; a procedure
// group's "*" button shows that procedure's form floating beside the main window.
#include <QCoreApplication>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/LumoPersistence.h"
#include "app/MainForm.h"
#include "app/ProcSpaceForm.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/WorkBenchForm.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/DeliveredSession.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/model/KzoInterface.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"
#include "yod/ExecutionManager.h"

namespace App {
namespace default_experiment_test {

namespace fs = std::filesystem;
using kzo_test::ReadBytes;

const fs::path kCommitted = LUMO_DEFAULT_EXPERIMENT;
const fs::path kGenerator = LUMO_DEFAULT_EXPERIMENT_GENERATOR;

class DefaultExperiment : public testing::Test {
protected:
    static void SetUpTestSuite() { ms_strPalette = app_test::DeliveredPalettePath(); }
    void SetUp() override
    {
        m_session.Begin(m_folder.Path());
        ASSERT_FALSE(HasFatalFailure());
        m_form.emplace();
        m_form->InitialUpdate();
    }
    void TearDown() override
    {
        m_form.reset();
        m_session.End();
    }
    MainForm& Form() { return *m_form; }
    std::vector<std::wstring> OutputLines() const
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < m_form->OutputList()->count(); ++i)
            lines.push_back(m_form->OutputList()->item(i)->text().toStdWString());
        return lines;
    }
    static CKzoItem* Find(const std::list<CKzoItem*>& items, EKzoItemType eType)
    {
        for (CKzoItem* pItem : items) {
            if (pItem->GetType() == eType)
                return pItem;
        }
        return nullptr;
    }
    // The item the input pin of that type is wired from; null when it is not wired.
    static const CKzoItem* SourceOf(const CKzoItem& item, EKzoPinType eIn)
    {
        const CKzoPin* pPin = const_cast<CKzoItem&>(item).GetInputPinFromType(eIn);
        if (pPin == nullptr)
            return nullptr;
        const std::list<CKzoPin::SConnectionInfo> connections = pPin->GetConnections();
        return connections.empty() ? nullptr : connections.front().pItem;
    }

    static inline std::wstring ms_strPalette;
    lumo_test::TestFolder m_folder{"default-experiment"};
    // The validation's findings come to the form through the user-interface thread's queue.
    app_test::CDeliveredSession m_session;
    RecordingDialogs m_dialogs;
    std::optional<MainForm> m_form;
};

TEST_F(DefaultExperiment, TheCommittedFileIsWhatTheGeneratorWritesFromTheDeliveredPaletteNow)
{
#if defined(__SANITIZE_THREAD__)
    // QProcess's child shares this program's memory until it runs the generator, so
    // ThreadSanitizer takes this program for a forked child and ends it at its next thread. The
    // generator's run is a single thread's work; the sanitizer build runs this test.
    GTEST_SKIP() << "not under ThreadSanitizer: it starts a program through QProcess";
#endif
    const fs::path written = m_folder.Path() / "DefaultExperiment.ihl";
    // The font library keeps its caches to the generator's end, which a leak check would count.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess generator;
    generator.setProcessEnvironment(environment);
    generator.start(QString::fromStdString(kGenerator.string()),
                    {QString::fromStdWString(ms_strPalette), QString::fromStdString(written.string())});
    ASSERT_TRUE(generator.waitForFinished(60000)) << generator.errorString().toStdString();
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    const std::string now = ReadBytes(written);
    ASSERT_FALSE(now.empty());
    EXPECT_TRUE(now == ReadBytes(kCommitted))
        << "app/data/DefaultExperiment.ihl is not what the generator writes now: run make_default_experiment";

    // Nothing but the file: a palette it cannot read is told and writes nothing.
    const fs::path none = m_folder.Path() / "none.ihl";
    QProcess broken;
    broken.setProcessEnvironment(environment);
    broken.start(QString::fromStdString(kGenerator.string()),
                 {QString::fromStdString((m_folder.Path() / "missing.xml").string()), QString::fromStdString(none.string())});
    ASSERT_TRUE(broken.waitForFinished(60000));
    EXPECT_NE(broken.exitCode(), 0);
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(DefaultExperiment, ANewUserOpensTheScanWorkbenchAndTheScanProcedureAndBothValidate)
{
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(OutputLines().empty()) << (OutputLines().empty() ? std::string() : platform::ToUtf8(OutputLines()[0]));
    EXPECT_TRUE(Form().GetIHLFileName().empty());
    EXPECT_FALSE(Form().IsModelEditorModified());

    CKzoModelDiagram* pBench = Form().GetWorkbenchModel();
    ASSERT_NE(pBench, nullptr);
    EXPECT_TRUE(pBench->GetFileName().empty());
    const std::list<CKzoItem*>& items = pBench->GetChildItemList();
    std::multiset<EKzoItemType> kinds;
    for (const CKzoItem* pItem : items)
        kinds.insert(pItem->GetType());
    EXPECT_EQ(kinds, (std::multiset<EKzoItemType>{kItemDigitalExcitation, kItemSweepContext1, kItemScanProcessor,
                                                   kItemScanAreaWindow, kItemMeasure, kItemConvertToImagePage,
                                                   kItemSaveWZ4}));
    // The scan-area window holds its settings items; the measurement images the Z output of the
    // scan processor over the window's area, framed by the excitation's status.
    const CKzoItem* pWindow = Find(items, kItemScanAreaWindow);
    ASSERT_NE(pWindow, nullptr);
    std::set<EKzoItemType> settings;
    for (const CKzoItem* pItem : const_cast<CKzoItem*>(pWindow)->EmbeddedItems())
        settings.insert(pItem->GetType());
    EXPECT_EQ(settings, (std::set<EKzoItemType>{kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory, kItemMPIZ,
                                                kItemMPIBias, kItemDriftSettings}));
    CKzoItem* pMeasure = Find(items, kItemMeasure);
    ASSERT_NE(pMeasure, nullptr);
    EXPECT_EQ(pMeasure->GetPropertyValue<int32_t>(100), 1);   // an image
    const CKzoItem* pScanner = Find(items, kItemScanProcessor);
    EXPECT_EQ(SourceOf(*pMeasure, kPinMeasureChannelIn), pScanner);
    EXPECT_EQ(SourceOf(*pMeasure, kPinMeasureStatusIn), Find(items, kItemDigitalExcitation));
    EXPECT_EQ(SourceOf(*pMeasure, kPinMeasureScanAreaWindowIn), pWindow);
    EXPECT_EQ(SourceOf(*pScanner, kPinScanProcessorInput651), Find(items, kItemSweepContext1));
    // The same scan made into pages and saved, as the acquisition runs it.
    CKzoItem* pConverter = Find(items, kItemConvertToImagePage);
    CKzoItem* pSave = Find(items, kItemSaveWZ4);
    ASSERT_TRUE(pConverter != nullptr && pSave != nullptr);
    EXPECT_EQ(SourceOf(*pConverter, kPinConvertToImagePageDataIn), pScanner);
    EXPECT_EQ(SourceOf(*pConverter, kPinConvertToImagePageScanSettingsIn), pWindow);
    EXPECT_EQ(SourceOf(*pSave, kPinSaveWZ4Page1In), pConverter);
    EXPECT_EQ(SourceOf(*pSave, kPinSaveWZ4Page2In), pConverter);

    ASSERT_EQ(Form().ProcedureSpaces().size(), 1u);
    CKzoModelDiagram* pScan = Form().ProcedureSpaces()[0].pModel;
    ASSERT_NE(pScan, nullptr);
    EXPECT_EQ(Form().ProcedureSpaces()[0].strName, L"Scan");
    EXPECT_EQ(pScan->GetProcedureType(), L"Scan");
    // Start, the state that moves the sweep context, stop: only the sweep context is excited.
    std::list<CKzoItem*> steps;
    CKzoUtility::GetAllItems(pScan->GetChildItemList(), steps);
    std::vector<const CExcite*> excites;
    for (const CKzoItem* pItem : steps) {
        if (const auto* pExcite = dynamic_cast<const CExcite*>(pItem))
            excites.push_back(pExcite);
    }
    ASSERT_EQ(excites.size(), 1u);
    EXPECT_EQ(const_cast<CExcite*>(excites[0])->GetHWItem(), Find(items, kItemSweepContext1));

    // The user's validation, in the background, says both are valid and nothing else is wrong.
    pBench->ValidateModelThreadFn();
    ASSERT_TRUE(app_test::RunEventsUntil([pBench] { return !pBench->IsValidating(); }));
    const std::vector<std::wstring> lines = OutputLines();
    std::wstring all;
    for (const std::wstring& line : lines)
        all += line + L"\n";
    EXPECT_NE(all.find(L"Hardware space is valid."), std::wstring::npos) << platform::ToUtf8(all);
    EXPECT_NE(all.find(L"Procedure: Scan is valid."), std::wstring::npos) << platform::ToUtf8(all);
    EXPECT_EQ(all.find(L"invalid"), std::wstring::npos) << platform::ToUtf8(all);
}

// Unnamed, the delivered experiment is still what a scan's history keeps beside its recording (the
// history viewer opens no recording without it); a new empty experiment has none to keep. The
// hardware's start passes the same file on (the simulator tests and the first-scan scenario).
TEST_F(DefaultExperiment, AScanOfTheUnnamedDefaultExperimentKeepsTheDeliveredFileInItsHistory)
{
    FakeHistoryManager history;
    IHistoryManager* const pBefore = KzoInterface::GetHMInterface();
    KzoInterface::GetInstance()->RegisterHMInterface(&history);
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    EXPECT_TRUE(Form().GetIHLFileName().empty()) << "the experiment stays unnamed";
    EXPECT_EQ(history.IHLFile(), kCommitted.wstring());
    Form().CreateNewIHDLProject();
    EXPECT_EQ(history.IHLFile(), L"");
    KzoInterface::GetInstance()->RegisterHMInterface(pBefore);
}

// The channel displays hold a receiver on the experiment's measurement: a new experiment frees
// the measurement, and the displays let go of it first instead of reaching a freed item later
// (at the latest when the program ends).
TEST_F(DefaultExperiment, ANewExperimentLeavesTheChannelDisplaysNoFreedMeasurement)
{
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    const auto knows = [](const CKzoItem* pMeasure) {
        for (const auto& pDispItem : CChannelDisplay::Instance()->GetDispItems()) {
            if (static_cast<const CKzoItem*>(pDispItem->GetMeasureItem()) == pMeasure)
                return true;
        }
        return false;
    };
    const CKzoItem* pMeasure = Find(Form().GetWorkbenchModel()->GetChildItemList(), kItemMeasure);
    ASSERT_NE(pMeasure, nullptr);
    ASSERT_TRUE(knows(pMeasure));

    Form().CreateNewIHDLProject();
    EXPECT_TRUE(Form().GetWorkbenchModel()->GetChildItemList().empty());
    EXPECT_FALSE(knows(pMeasure));

    // Opened again and the program's end: the form goes, the displays stay until the end.
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    m_form.reset();
    for (const auto& pDispItem : CChannelDisplay::Instance()->GetDispItems())
        EXPECT_EQ(pDispItem->GetMeasureItem(), nullptr);
}

TEST_F(DefaultExperiment, TheStarButtonOfAGroupShowsTheScanProcedureFloatingUntilItIsAttachedAgain)
{
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
    Form().resize(1400, 900);
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    QCoreApplication::processEvents();
    SaveTestShot(Form(), "default-experiment-procedure");
    SaveTestShot(*Form().WorkbenchForm(), "default-experiment-workbench");
    ASSERT_EQ(Form().ProcedureSpaces().size(), 1u);
    auto* const pSpace = dynamic_cast<ProcSpaceForm*>(Form().ProcedureSpaces()[0].pForm);
    CKzoModelDiagram* const pScan = Form().ProcedureSpaces()[0].pModel;
    ASSERT_TRUE(pSpace != nullptr && pScan != nullptr);
    ASSERT_TRUE(pSpace->IsAttached());

    auto pGroup = std::make_shared<SAWItemProcGroup>();
    pGroup->pmlistSAWItemProc->push_back({pScan, platform::GuidToString(pScan->GetGUID()), L"Scan"});
    CKzoProcGroupItemInfo::SProcGroup record;
    record.strName = L"Procedures";
    SAWItemProcGroupForm group(pGroup);
    group.m_psProcGroup = &record;
    group.Initialize();
    group.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));

    // The left button: a window of its own, in front, with the attach tool button.
    QTest::mouseClick(group.Rows()[0].pmOpenBtn, Qt::LeftButton);
    EXPECT_FALSE(pSpace->IsAttached());
    EXPECT_TRUE(pSpace->isWindow());
    EXPECT_TRUE(pSpace->IsFloating());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pSpace));
    EXPECT_TRUE(pSpace->AttachButton()->isVisible());
    EXPECT_EQ(pSpace->AttachButton()->text(), QStringLiteral("Attach to Main window"));
    SaveTestShot(*pSpace, "procedure-space-floating");

    // Minimised and clicked again: restored, still the one window.
    pSpace->showMinimized();
    QTest::mouseClick(group.Rows()[0].pmOpenBtn, Qt::LeftButton);
    EXPECT_FALSE(pSpace->isMinimized());
    EXPECT_TRUE(pSpace->isVisible());

    // Attached again it is a tab with no attach button; the right button takes it out without
    // making it float.
    QTest::mouseClick(pSpace->AttachButton(), Qt::LeftButton);
    EXPECT_TRUE(pSpace->IsAttached());
    EXPECT_FALSE(pSpace->IsFloating());
    EXPECT_FALSE(pSpace->AttachButton()->isVisible());
    QTest::mouseClick(group.Rows()[0].pmOpenBtn, Qt::RightButton);
    EXPECT_FALSE(pSpace->IsAttached());
    EXPECT_FALSE(pSpace->IsFloating());
    EXPECT_TRUE(pSpace->isVisible());
    group.close();
}

// The tab bar's tabs, for a failure's message.
std::string Tabs(const QTabBar& tabs)
{
    std::string text;
    for (int i = 0; i < tabs.count(); ++i) {
        const QRect tab = tabs.tabRect(i);
        text += "\n  " + tabs.tabText(i).toStdString() + (tabs.isTabVisible(i) ? " shown at " : " hidden at ")
                + std::to_string(tab.left()) + ".." + std::to_string(tab.right());
    }
    return text;
}

// What a new user first sees of the document area: the tabs of the experiment's forms side by
// side from the left, the hidden dashboard leaving no gap before them.
TEST_F(DefaultExperiment, ANewUsersTabsStartAtTheLeftOfTheDocumentArea)
{
    Form().resize(1280, 800);
    Form().show();
    Form().LoadDefaultIhlFile(kCommitted.wstring());
    QCoreApplication::processEvents();
    QTabBar* const pTabs = Form().DocumentArea()->findChild<QTabBar*>();
    ASSERT_NE(pTabs, nullptr);
    int nRight = 0;
    int nShown = 0;
    for (int i = 0; i < pTabs->count(); ++i) {
        if (!pTabs->isTabVisible(i))
            continue;
        const QRect tab = pTabs->tabRect(i);
        std::string windows;
        for (QMdiSubWindow* pWindow : Form().DocumentArea()->subWindowList())
            windows += "\n  window " + pWindow->windowTitle().toStdString() + (pWindow->isHidden() ? " hidden" : " shown")
                + " " + std::to_string(pWindow->width());
        EXPECT_LE(tab.left(), nRight + 2) << pTabs->tabText(i).toStdString() << Tabs(*pTabs) << windows;
        nRight = tab.right() + 1;
        ++nShown;
    }
    EXPECT_GT(nShown, 0);
    SaveTestShot(Form(), "default-experiment-main-form");
}

}  // namespace default_experiment_test
}  // namespace App
