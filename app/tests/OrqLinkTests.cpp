// The main form on the desktop bus with the offline program's side in this process: a page handed
// over by an analysis image window into the workbench's scan-area windows, refused records, the
// colour-table reload and the published caption. The other program's endpoint is a second
// endpoint of the bus folder, which only this test uses.

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/LumoRootNode.h"
#include "app/MainForm.h"
#include "app/OrqPageHandOver.h"
#include "app/ScanAreaWindow.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/foundation/DesktopMessages.h"
#include "orvane/foundation/LoadImageInScanAreaData.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/KyvPageImage.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/DesktopBus.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvPage.h"

namespace {

using App::CKzoItemObject;
using App::CKzoScanAreaItemObject;
using App::CUIIHLFile;
using App::CKzoScanAreaWindow;
using App::MainForm;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// The scan page of a scan-area item as the main form reaches it: its window, nothing else.
class WindowOnlyScanPage : public App::IKzoScanAreaPage {
public:
    // The window keeps a pointer to m_page, which is declared before it and so is destroyed after
    // it.
    WindowOnlyScanPage()
    {
        m_window.SetScanPage(&m_page);
        m_window.resize(300, 300);
    }
    void SetScanSettingsWired(bool) override {}
    void OnInitialize() override {}
    void OnFinalize() override {}
    void EnableScanAreaSizing(bool) override {}
    void UpdatePauseButton() override {}
    void SetXValue(double) override {}
    void SetYValue(double) override {}
    void SetZValue(double) override {}
    void UpdateScanCount(int) override {}
    void UpdateScanSaveProperty(int) override {}
    void UpdateMPIPages(int32_t) override {}
    void CreateMultiPassTab(int32_t) override {}
    void InvokeOnMeasureItemTypeChangeCallBack() override {}
    void OnDriftFailed() override {}
    void OnDriftStopped() override {}
    void UpdateDrift(bool) override {}
    void UpdateCumulativeDrift(int, double, double) override {}
    CKzoScanAreaWindow* GetScanAreaWindow() const override { return &m_window; }

    // The labels of the reference images the window shows, in order.
    std::vector<std::wstring> Labels() const
    {
        std::vector<std::wstring> labels;
        for (CKyvRtPageImage* image : m_window.GetRefImages()) {
            std::wstring label;
            // An image without a page still adds an empty label, so the number of labels is the
            // number of images shown.
            if (image->GetPage() != nullptr)
                image->GetPage()->GetLabel(label);
            labels.push_back(label);
        }
        return labels;
    }

private:
    App::test::FakeScanAreaPage m_page;
    // Mutable because the const getter hands out a pointer through which the window can be
    // changed.
    mutable CKzoScanAreaWindow m_window;
};

// Counts the colour-table reloads the root node hears.
class ReloadListener : public CEventListener {
public:
    // Adds itself with the same event and flags that the destructor removes, so the singleton root
    // node keeps no pointer to a listener that is gone.
    ReloadListener() { App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE); }
    ~ReloadListener() override
    {
        App::CLumoRootNode::Instance()->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    }
    ReloadListener(const ReloadListener&) = delete;
    ReloadListener& operator=(const ReloadListener&) = delete;
    int HandleEvent(CEvent& event) override
    {
        // The related node carries an event code here, not an address, so it is compared as a
        // number and never followed. Other changes of the root node are not counted.
        if (auto* const pMutation = dynamic_cast<CMutationEvent*>(&event);
            pMutation != nullptr && reinterpret_cast<uintptr_t>(pMutation->GetRelatedNode()) == App::NLumoRootEvent::ColourTablesReloaded)
            ++nReloads;
        return 0;
    }
    int nReloads = 0;
};

// Runs the Qt event loop in slices until done() is true, for about ten seconds at most. The
// condition is looked at before the first slice, so one that already holds needs no events. False
// means the time ran out.
template <class Done>
bool RunUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    // Each look counts once: done() may take what it looks at.
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= 10'000)
            return false;
        // Returns early when no event is pending, so the loop keeps polling and the 20 ms only
        // bound a busy slice.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Plays both programs in one process. m_lumo is the endpoint of the main form; m_orq stands for
// the offline program, and COrqWrapper gets it so that the analysis windows speak from that side.
// Messages reach the form only while events are processed, which is why the tests wait with
// RunUntil.
class OrqLink : public ImageFrameFixture {
protected:
    OrqLink() : ImageFrameFixture("orq-link")
    {
        // The old values are saved before they are overwritten, and both variables are set before
        // the endpoints open, so that the bus lies in the test's folder and not in the user's.
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME"})
            if (const char* old = std::getenv(name))
                m_old.emplace_back(name, old);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_userData.Path().c_str(), 1);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(m_lumo.Open("Lumo"), 0);
        EXPECT_EQ(m_orq.Open("LumoOrq"), 0);
        COrqWrapper::GetInstance()->SetDesktopBus(&m_orq);
        m_form = std::make_unique<MainForm>();
        // A fixed decimal point keeps the form independent of the machine's locale.
        m_form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        m_form->InitialUpdate();
        m_form->SetDesktopMessages(&m_lumo);
        m_form->show();
        m_info = DescriptorBuilder(kItemScanAreaWindow, L"Scan Area").Build();
        // Two areas, with ids 20 and 21, so that a test can tell loading into every window from
        // loading into one.
        for (int i = 0; i < 2; ++i)
            AddScanArea(20 + i);
    }
    // Goes backwards through the set-up: the items leave the workbench, the form goes, and only
    // then are the endpoints closed.
    ~OrqLink() override
    {
        ReleaseAreas();
        m_form.reset();
        // No event loop runs at this point, so objects given to deleteLater have to be deleted by
        // hand while the endpoints still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both singletons outlive the fixture and would otherwise keep pointers to its endpoints.
        CAppPrefPersistence::GetInstance().SetDesktopBus(nullptr);
        COrqWrapper::GetInstance()->SetDesktopBus(nullptr);
        m_orq.Close();
        m_lumo.Close();
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_DATA_HOME");
        // Both variables were unset just before, so one that had no value at the start stays
        // unset.
        for (const auto& [name, value] : m_old)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The test's items out of the workbench, before the workbench goes.
    void ReleaseAreas()
    {
        for (ScanArea& area : m_areas) {
            // The model's list holds the item itself, so the entry must go before the object lets
            // go of its item.
            m_form->GetWorkbenchModel()->GetChildItemList().remove(area.pObject->GetItem());
            // The object is told to forget the page before clear() destroys it.
            area.pObject->SetScanAreaPage(nullptr);
            area.pObject->SetItem(nullptr);
        }
        // With the list empty a second call does nothing; the close test calls this itself and the
        // destructor calls it again.
        m_areas.clear();
    }
    // pObject uses pPage through a plain pointer, and members go in reverse order, so the page is
    // destroyed first.
    struct ScanArea {
        CTRefPtr<CKzoScanAreaItemObject> pObject;
        std::unique_ptr<WindowOnlyScanPage> pPage;
    };
    void AddScanArea(int32_t nId)
    {
        // The factory returns the base type; if it made another kind, the cast gives null and the
        // check on pObject fails.
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, m_info.get());
        ScanArea area{CTRefPtr<CKzoScanAreaItemObject>(dynamic_cast<CKzoScanAreaItemObject*>(made.Get())),
                      std::make_unique<WindowOnlyScanPage>()};
        ASSERT_TRUE(area.pObject);
        ASSERT_TRUE(area.pObject->CreateItem(nId, m_info.get()));
        // The page lives on the heap, so this pointer stays good when the area is moved into
        // m_areas.
        area.pObject->SetScanAreaPage(area.pPage.get());
        ASSERT_NE(m_form->GetWorkbenchModel(), nullptr);
        m_form->GetWorkbenchModel()->GetChildItemList().push_back(area.pObject->GetItem());
        m_areas.push_back(std::move(area));
    }
    // A data file of two image pages labelled "first" and "second", ids 1 and 2.
    std::wstring WriteTwoPages(const std::wstring& name)
    {
        SImageSpec first;
        first.label = L"first";
        first.id = 1;
        // A copy, so the two pages differ in label and id alone.
        SImageSpec second = first;
        second.label = L"second";
        second.id = 2;
        auto one = MakeImagePage(first);
        auto two = MakeImagePage(second);
        m_files.push_back(std::make_unique<analysis_pages::CFixtureFile>(m_data, name, std::vector<CKyvPage*>{one.get(), two.get()}));
        return m_files.back()->Path();
    }
    // Copies the form's log, oldest list row first.
    std::vector<std::wstring> LogLines() const
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < m_form->LogList()->count(); ++i)
            lines.push_back(m_form->LogList()->item(i)->text().toStdWString());
        return lines;
    }

    // Declared before the endpoints, so the folder is removed only after they are destroyed.
    lumo_test::TestFolder m_runtime{"orq-link-runtime"};
    lumo_test::TestFolder m_userData{"orq-link-user"};
    std::vector<std::pair<std::string, std::string>> m_old;
    CDesktopMessages m_lumo;
    // A bare endpoint: the tests read its messages with Receive, whereas m_lumo hands its messages
    // on through Dispatch.
    platform::DesktopBus m_orq;
    std::unique_ptr<MainForm> m_form;
    CClassRefPtr<CKzoItemInfo> m_info;
    std::vector<ScanArea> m_areas;
};

TEST_F(OrqLink, ARecordFromTheOtherProgramLoadsThatPageIntoEveryScanAreaWindow)
{
    const std::wstring path = WriteTwoPages(L"handed.wz4");
    // A record names a data file and one page in it, here the page with id 1, labelled "first".
    const auto block = MakeLoadImageInScanAreaData(path, analysis_pages::PageGuid(1));
    ASSERT_EQ(m_orq.SendToWindow(L"Lumo", L"WM_COPYDATA", 0, 6000, block), 0);
    // Sending only queues the record; the form loads the page while RunUntil processes events.
    ASSERT_TRUE(RunUntil([&] { return m_areas.back().pPage->Labels().size() == 1; }));
    for (const ScanArea& area : m_areas)
        EXPECT_EQ(area.pPage->Labels(), std::vector<std::wstring>{L"first"});
    // An accepted record leaves no line in the log.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(OrqLink, ARecordOfAnotherSizeTagOrPathIsIgnoredWithItsLogLine)
{
    const std::wstring path = WriteTwoPages(L"good.wz4");
    const std::filesystem::path text = m_data.Path() / "notes.txt";
    std::ofstream(text) << "not a data file";
    const auto good = MakeLoadImageInScanAreaData(path, analysis_pages::PageGuid(2));
    // One byte short: 535 instead of 536.
    std::vector<uint8_t> shortBlock(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        int64_t nTag;
        std::vector<uint8_t> block;
        // The exact log line expected, or null where only its beginning is checked.
        const wchar_t* line;
    };
    const auto record = [](const std::wstring& p) {
        const auto b = MakeLoadImageInScanAreaData(p, analysis_pages::PageGuid(2));
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    // Each case has one thing wrong. The first two fail on size and on tag although they name a
    // real page; the others have the right size and tag but a path that is no data file.
    // "good.wz4" exists in the data folder and is still refused, as its path is not absolute.
    const Case cases[] = {
        {"535 bytes", 6000, shortBlock, L"a page record of 535 bytes ignored (it has 536)"},
        {"another tag", 6001, record(path), L"copy-data with data tag 6001 ignored"},
        {"a folder", 6000, record(m_data.Path().wstring()), nullptr},
        {"a missing file", 6000, record(m_data.Path().wstring() + L"/absent.wz4"), nullptr},
        {"another kind of file", 6000, record(text.wstring()), nullptr},
        {"a relative path", 6000, record(L"good.wz4"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the first line belongs to this record.
        m_form->ClearLog();
        // 0 means delivered, not accepted: the sender does not learn that the form ignores the
        // record.
        ASSERT_EQ(m_orq.SendToWindow(L"Lumo", L"WM_COPYDATA", 0, c.nTag, c.block), 0);
        ASSERT_TRUE(RunUntil([&] { return m_form->LogList()->count() > 0; }));
        const std::wstring line = LogLines().front();
        if (c.line != nullptr)
            EXPECT_EQ(line, c.line);
        else
            EXPECT_EQ(line.rfind(L"the page record names no data file", 0), 0u) << platform::ToUtf8(line);
        // The log line is written and no image has been loaded into either window.
        for (const ScanArea& area : m_areas)
            EXPECT_TRUE(area.pPage->Labels().empty());
    }
    // Copy-data goes to one window, never to everyone.
    m_form->ClearLog();
    // The return value is the number of receivers, and the main form is at least one of them.
    ASSERT_GE(m_orq.Broadcast(L"WM_COPYDATA", 0, 6000), 1);
    ASSERT_TRUE(RunUntil([&] { return m_form->LogList()->count() > 0; }));
    EXPECT_EQ(LogLines().front(), L"copy-data broadcast to every program ignored");
    // The good record after them still goes through.
    ASSERT_EQ(m_orq.SendToWindow(L"Lumo", L"WM_COPYDATA", 0, 6000, good), 0);
    ASSERT_TRUE(RunUntil([&] { return m_areas.front().pPage->Labels().size() == 1; }));
    // Exactly one label, so none of the refused records was loaded late.
    EXPECT_EQ(m_areas.front().pPage->Labels(), std::vector<std::wstring>{L"second"});
}

TEST_F(OrqLink, TheImageWindowsLoadInScanAreaReachesTheMainFormTitledLumo)
{
    SImageSpec first;
    first.label = L"first";
    first.id = 1;
    // Large enough to be seen inside the window's range.
    first.width = first.height = 32;
    first.xScale = first.yScale = 0.3f;
    SImageSpec second = first;
    second.label = L"second";
    second.id = 2;
    auto one = MakeImagePage(first);
    auto two = MakeImagePage(second);
    // The last argument is an index, so 1 opens the page labelled "second".
    CImageMDIChildFrm* window = OpenFromFile({one.get(), two.get()}, L"shown.wz4", 1);
    ASSERT_NE(window, nullptr);
    // The hand-over looks for its receiver by window title, so the caption has to be right before
    // the command is given.
    ASSERT_EQ(m_form->windowTitle(), QStringLiteral("Lumo"));
    // The command the image view's menu gives.
    EXPECT_TRUE(window->OnCommand(CImageView::ID_LOAD_IN_SCAN_AREA));
    EXPECT_TRUE(m_dialogs.Calls().empty()) << "the main program's window was found";
    ASSERT_TRUE(RunUntil([&] { return m_areas.back().pPage->Labels().size() == 1; }));
    // The page shown in the image window was sent, not the first one of the file.
    for (const ScanArea& area : m_areas)
        EXPECT_EQ(area.pPage->Labels(), std::vector<std::wstring>{L"second"});
    m_areas.front().pPage->GetScanAreaWindow()->show();
    SaveTestShot(*m_areas.front().pPage->GetScanAreaWindow(), "orq-link-scan-area");
}

TEST_F(OrqLink, TheCaptionIsPublishedAgainWhenItChanges)
{
    const std::vector<uint8_t> none;
    // "Probe" only asks whether a window of that caption is on the bus: 0 when it is, ENOENT when
    // it is not.
    EXPECT_EQ(m_orq.SendToWindow(L"Lumo", L"Probe", 0, 0, none), 0);
    m_form->setWindowTitle(QStringLiteral("Lumo Tandemo[2]"));
    // The new caption replaces the old one; the form is not reachable under both.
    EXPECT_EQ(m_orq.SendToWindow(L"Lumo", L"Probe", 0, 0, none), ENOENT);
    EXPECT_EQ(m_orq.SendToWindow(L"Lumo Tandemo[2]", L"Probe", 0, 0, none), 0);
    // Without its endpoint the form takes its caption off the bus, though the window and its title
    // remain.
    m_form->SetDesktopMessages(nullptr);
    EXPECT_EQ(m_orq.SendToWindow(L"Lumo Tandemo[2]", L"Probe", 0, 0, none), ENOENT) << "withdrawn";
}

TEST_F(OrqLink, WritingTheDisplayPreferencesMakesTheOtherProgramReloadAndTheWriterHearsNothing)
{
    ReloadListener listener;
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // The preferences go into the test's own folder, since WriteFile would otherwise write
    // wherever the singleton pointed before.
    prefs.SetConfFile((m_userData.Path() / "OrqConf.xml").wstring());
    prefs.InitCLUT();
    // The offline program writes: the main form re-reads and tells its displays.
    prefs.SetDesktopBus(&m_orq);
    ASSERT_TRUE(prefs.WriteFile());
    // The reload is heard by way of the bus, so events must run before the count becomes 1.
    ASSERT_TRUE(RunUntil([&] { return listener.nReloads == 1; }));
    EXPECT_FALSE(m_orq.Receive().has_value()) << "the writer hears nothing of its own";

    // The main program writes: the other program hears it, the main form does not.
    prefs.SetDesktopBus(&m_lumo.Bus());
    ASSERT_TRUE(prefs.WriteFile());
    // Read without waiting: the message is already in the other endpoint when WriteFile returns.
    std::optional<platform::DesktopMessage> heard = m_orq.Receive();
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->name, CAppPrefPersistence::CLUT_RELOAD_MESSAGE);
    // Gives the main form's endpoint the chance to deliver anything it holds; a count above 1
    // would mean that it heard its own message.
    m_lumo.Dispatch();
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.nReloads, 1);
}

TEST_F(OrqLink, TheCloseRequestGoesOnlyWhenTheFormStartedTheOfflineProgram)
{
    // A path that does not exist, so the start below fails and no process is left running.
    m_form->SetOrqProgram(m_data.Path() / "no-such-program");
    // Nothing has been started yet, so the request must not reach an offline program that is
    // running on its own.
    m_form->SendCloseMSGToLumoOrq();
    EXPECT_FALSE(m_orq.Receive().has_value());
    m_form->StartOrqProcess();
    EXPECT_FALSE(m_form->OrqProcess().has_value()) << "nothing started, no record";
    // The failed start is told in the log.
    ASSERT_FALSE(LogLines().empty());
    // Closing the window without a record tells nothing.
    ReleaseAreas();
    // Closing takes the same decision as the direct call above, now after a failed start.
    m_form->close();
    EXPECT_FALSE(m_orq.Receive().has_value());
}

}  // namespace
