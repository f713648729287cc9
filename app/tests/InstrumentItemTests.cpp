// The instrument item kinds: the scan page, PLL page, scan monitor, motor page and DAC pages hear
// their items' notifications queued in order, the procedure groups of a page are kept with the
// item, and a hardware item opens its navigation window.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>

#include <gtest/gtest.h>

#include "app/KzoConditionItemObject.h"
#include "app/KzoDACItemObject.h"
#include "app/KzoHardwareItemObject.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/UIIHLFile.h"
#include "app/UiHandOff.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/InstrumentTestSupport.h"
#include "app/tests/support/RecordingMainForm.h"
#include "app/tests/support/TestDiagrams.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

using app_test::RunEventsUntil;

// Stands in for the scan page. It turns the calls it receives into short texts in one list, so the
// order between different methods can be compared with a single equality check. std::to_wstring
// prints a double with six decimals, which is why 1.5 is expected as "1.500000".
class RecordingScanAreaPage : public IKzoScanAreaPage {
public:
    void SetScanSettingsWired(bool bWired) override { calls.push_back(bWired ? L"wired" : L"unwired"); }
    void OnInitialize() override { calls.push_back(L"initialize"); }
    void OnFinalize() override { calls.push_back(L"finalize"); }
    void EnableScanAreaSizing(bool bEnable) override { calls.push_back(bEnable ? L"sizing on" : L"sizing off"); }
    void UpdatePauseButton() override { calls.push_back(L"pause"); }
    void SetXValue(double d) override { calls.push_back(L"x " + std::to_wstring(d)); }
    void SetYValue(double d) override { calls.push_back(L"y " + std::to_wstring(d)); }
    void SetZValue(double d) override { calls.push_back(L"z " + std::to_wstring(d)); }
    void UpdateScanCount(int n) override { calls.push_back(L"count " + std::to_wstring(n)); }
    void UpdateScanSaveProperty(int n) override { calls.push_back(L"save " + std::to_wstring(n)); }
    void UpdateMPIPages(int32_t n) override { calls.push_back(L"passes " + std::to_wstring(n)); }
    void CreateMultiPassTab(int32_t n) override { calls.push_back(L"tab " + std::to_wstring(n)); }
    void InvokeOnMeasureItemTypeChangeCallBack() override { calls.push_back(L"measure type"); }
    void OnDriftFailed() override { calls.push_back(L"drift failed"); }
    void OnDriftStopped() override { calls.push_back(L"drift stopped"); }
    void UpdateDrift(bool bReference) override { calls.push_back(bReference ? L"drift reference" : L"drift"); }
    // Count and both distances go into one text, so a call with 3, 1.5 and -2.0 reads "total 3
    // 1.500000 -2.000000" and a swapped pair would show.
    void UpdateCumulativeDrift(int n, double dX, double dY) override
    {
        calls.push_back(L"total " + std::to_wstring(n) + L" " + std::to_wstring(dX) + L" " + std::to_wstring(dY));
    }
    std::vector<std::wstring> calls;
};

// Describes the smallest scan area the tests need: a passes parameter starting at 2 within 0 to
// 10, and a settings input. The starting value matters, because the queue test expects "passes 2"
// from a notification that itself carries 0.
CClassRefPtr<CKzoItemInfo> ScanAreaInfo()
{
    return DescriptorBuilder(kItemScanAreaWindow, L"Scan Area")
        .Param(CKzoScanAreaItemObject::kPassesParam, L"MPI", KYV_I4, 1, int32_t{2})
        .Range(int32_t{0}, int32_t{10})
        .InPin(kPinScanSettingsWindowSettingsIn, L"Settings")
        .Build();
}

// Gives each test a scan area object with its item already created, and a dispatcher through which
// worker notifications reach the test's thread. Tests set the page themselves, since some need
// none.
class InstrumentItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher is installed before the object exists, so a notification sent at any
        // later point finds a place to queue.
        SetUiHandOffDispatcher(&m_dispatcher);
        m_info = ScanAreaInfo();
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, m_info.get());
        // The factory answers with the base type. The cast checks that this item kind really
        // yields a scan area object, and the new reference keeps it alive once the local one goes.
        m_pObject = CTRefPtr<CKzoScanAreaItemObject>(dynamic_cast<CKzoScanAreaItemObject*>(made.Get()));
        ASSERT_TRUE(m_pObject);
        ASSERT_TRUE(m_pObject->CreateItem(8, m_info.get()));
    }
    void TearDown() override
    {
        // The page is a local of the test body and is already gone here, so the object must drop
        // its pointer before anything else happens to it. The item and then the object follow, and
        // the dispatcher is withdrawn last, while m_dispatcher itself still exists.
        m_pObject->SetScanAreaPage(nullptr);
        m_pObject->SetItem(nullptr);
        m_pObject = CTRefPtr<CKzoScanAreaItemObject>();
        SetUiHandOffDispatcher(nullptr);
    }

    // Declared first and therefore destroyed last, after the object and the descriptor.
    CUiDispatcher m_dispatcher;
    CClassRefPtr<CKzoItemInfo> m_info;
    CTRefPtr<CKzoScanAreaItemObject> m_pObject;
};

// Sends sixteen notifications from a worker and expects seventeen page calls. The first three
// codes together give four calls, because one of them sets both x and y; the remaining thirteen
// give one call apiece.
TEST_F(InstrumentItemTest, TheScanPageHearsTheScanAreasNotificationsQueuedInOrder)
{
    RecordingScanAreaPage page;
    m_pObject->SetScanAreaPage(&page);
    std::thread worker([&] {
        // Only 1044 carries a number in this loop, the 7 that comes back as "count 7". The page
        // calls must follow the order of this list, not the numeric order of the codes, so 1028
        // comes after 1034 and 1056.
        for (int nCode : {1019, 1027, 1042, 1044, 1056, 1034, 1028, 1060, 1061, 1058, 1020, 1004})
            CKzoItemObject::ItemNotify(m_pObject.Get(), nCode, nCode == 1044 ? 7 : 0, nullptr, nullptr);
        // The value travels with the notification: 103 must arrive unchanged as "save 103".
        CKzoItemObject::ItemNotify(m_pObject.Get(), 1055, 103, nullptr, nullptr);
        CKzoItemObject::ItemNotify(m_pObject.Get(), 1063, 0, nullptr, nullptr);
        CKzoItemObject::ItemNotify(m_pObject.Get(), 1069, 0, nullptr, nullptr);
        // The drift is the caller's, valid during the call only.
        double drift[2] = {1.5, -2.0};
        // The array is overwritten as soon as the call returns, while the page call still waits in
        // the queue. Had the object queued the pointer, the page would be told 99 or read a dead
        // stack array; the expected 1.5 and -2.0 prove the numbers were copied during the call.
        CKzoItemObject::ItemNotify(m_pObject.Get(), 1064, 3, drift, nullptr);
        drift[0] = drift[1] = 99.0;
    });
    // Joining first means the worker can no longer touch the list, so the emptiness check below is
    // free of a race and the queue holds the complete sequence.
    worker.join();
    // Nothing ran on the worker: everything waits for the user-interface thread.
    EXPECT_TRUE(page.calls.empty());
    // Running events lets the queued calls through. The wait ends at seventeen entries, and the
    // assertion fails instead of hanging if fewer arrive in time.
    ASSERT_TRUE(RunEventsUntil([&] { return page.calls.size() >= 17; }));
    const std::vector<std::wstring> expected{
        L"initialize", L"sizing off", L"x 0.000000", L"y 0.000000", L"count 7", L"passes 2", L"pause",
        L"sizing on", L"drift failed", L"drift stopped", L"measure type", L"finalize", L"unwired", L"save 103",
        L"drift", L"drift reference", L"total 3 1.500000 -2.000000"};
    EXPECT_EQ(page.calls, expected);

    // Without a page by the time the queue runs, nothing is told.
    CKzoItemObject::ItemNotify(m_pObject.Get(), 1019, 0, nullptr, nullptr);
    m_pObject->SetScanAreaPage(nullptr);
    // The condition never holds, so events are processed for the full 30 milliseconds. That leaves
    // room for a stray queued call to show up in the list before it is counted.
    RunEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(page.calls.size(), expected.size() + 1);   // on this thread it ran at once
}

// Writes three groups, then reads them back into groups of other contents and order, and finally
// reads a fragment with gaps. Together this fixes the rules of reading: groups are matched by
// name, a matched group is replaced as a whole, and a group the text does not name is left alone.
TEST_F(InstrumentItemTest, ProcedureGroupsRoundTripAndEmptyGroupsAreNotWritten)
{
    const GUID a = platform::NewGuid();
    const GUID b = platform::NewGuid();
    // The four numbers are x, y, width and height, with -1 for a number that is not set. "Empty"
    // has no procedures and "Spectra" has a procedure but no window, so both special cases of
    // writing are covered next to the full one.
    m_pObject->SetProcedureGroups({
        {L"Approach", 10, 20, 300, 200, {a, b}},
        {L"Empty", -1, -1, -1, -1, {}},
        {L"Spectra", -1, -1, -1, -1, {b}},
    });
    CUIIHLFile out;
    out.CreateWriter();
    out.GetWriter()->Open();
    out.GetWriter()->StartTag(L"Item");
    // WriteSubItems adds child elements only, so the caller opens the item's element and ends its
    // start tag first, and closes the element afterwards.
    out.GetWriter()->CloseStartTag(0);
    m_pObject->WriteSubItems(out);
    out.GetWriter()->EndTag();
    std::wstring xml = out.GetWriter()->GetXml();
    // Searching for the bare name shows that the group leaves no trace at all, not even an element
    // without procedures.
    EXPECT_EQ(xml.find(L"Empty"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Group Name=\"Approach\" X=\"10\" Y=\"20\" Width=\"300\" Height=\"200\">"), std::wstring::npos);
    // The closing bracket directly after the name proves that numbers of -1 are left out instead
    // of being written as "-1".
    EXPECT_NE(xml.find(L"<Group Name=\"Spectra\">"), std::wstring::npos);

    // Read into groups of the same names: the written ones come back, the others stay.
    const std::vector<SKzoProcedureGroup> before = m_pObject->GetProcedureGroups();
    // The order is changed and the contents are made different on purpose. "Spectra" starts with a
    // window of ones that must vanish, "Empty" holds a procedure that must survive, and "Approach"
    // starts bare and must be filled.
    m_pObject->SetProcedureGroups({{L"Spectra", 1, 1, 1, 1, {}}, {L"Empty", -1, -1, -1, -1, {a}}, {L"Approach", -1, -1, -1, -1, {}}});
    CUIIHLFile in;
    in.CreateReader();
    ASSERT_TRUE(in.GetReader()->Open(xml.data()));
    ASSERT_TRUE(in.GetReader()->SetFirstChild());
    // Steps over whatever nodes precede the item's element, since ReadSubItems expects the reader
    // to stand on that element.
    while (in.GetReader()->GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(in.GetReader()->Next());
    EXPECT_EQ(m_pObject->ReadSubItems(in), 1);
    const std::vector<SKzoProcedureGroup>& after = m_pObject->GetProcedureGroups();
    ASSERT_EQ(after.size(), 3u);
    // The numbers absent from the text become -1 again and the ones are not kept, so a stored
    // group without a window also takes the window away from the group it is read into.
    EXPECT_EQ(after[0], before[2]);   // Spectra: no window any more
    // The text has no "Empty" group, so this one keeps the procedure it was given just before
    // reading.
    EXPECT_EQ(after[1], (SKzoProcedureGroup{L"Empty", -1, -1, -1, -1, {a}}));
    // "Approach" was first when written and is third now; its window and both procedures arrive in
    // the right place because the name decides, not the position.
    EXPECT_EQ(after[2], before[0]);

    // A group with only some numbers keeps them, the rest -1; a group of an unknown name and a
    // damaged guid are passed over.
    std::wstring partial =
        L"<Item><ProcedureGroups><Group Name=\"Approach\" X=\"5\"><Procedure guid=\"nonsense\"/></Group>"
        L"<Group Name=\"Nowhere\"><Procedure guid=\"" + platform::GuidToString(a) + L"\"/></Group>"
        L"</ProcedureGroups></Item>";
    CUIIHLFile again;
    again.CreateReader();
    ASSERT_TRUE(again.GetReader()->Open(partial.data()));
    ASSERT_TRUE(again.GetReader()->SetFirstChild());
    EXPECT_EQ(m_pObject->ReadSubItems(again), 1);
    // Before this read the group held 10, 20, 300, 200 and two procedures. Now x is 5, the other
    // numbers are -1 and the list is empty, since its single guid could not be read. Old values
    // are therefore not mixed with new ones.
    EXPECT_EQ(m_pObject->GetProcedureGroups()[2], (SKzoProcedureGroup{L"Approach", 5, -1, -1, -1, {}}));
    // The unknown group "Nowhere" had a valid guid, yet it adds no fourth group: reading fills
    // groups that exist and creates none.
    EXPECT_EQ(m_pObject->GetProcedureGroups().size(), 3u);
}

// A scan area of the delivered palette read from a file before any page made its groups: the
// palette's groups take the file's procedures; every page and form shares one list per group,
// resolved among the procedure spaces, and what they change is what the item writes.
TEST(ProcedureGroupItemObject, AFileReadBeforeAnyPageKeepsItsGroupsAndTheFormsShareThem)
{
    // The descriptor used below is a plain pointer into this palette, so the palette has to stay
    // alive as long as the item does. Being declared first, it is destroyed last.
    std::unique_ptr<CItemProfile> pPalette = app_test::ReadPalette(app_test::DeliveredPalettePath());
    ASSERT_TRUE(pPalette);
    CKzoItemInfo* pInfo = pPalette->GetItemInfoFromType(kItemScanAreaWindow);
    ASSERT_NE(pInfo, nullptr);
    CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, pInfo);
    auto* pObject = dynamic_cast<CKzoScanAreaItemObject*>(made.Get());
    ASSERT_TRUE(pObject != nullptr && pObject->CreateItem(7, pInfo));

    app_test::CTestDiagrams diagrams;
    CKzoModelDiagram& scan = diagrams.Procedure(L"Scan Fast", true, L"Scan");
    CKzoModelDiagram& tip = diagrams.Procedure(L"To The Tip", true, L"Move Tip");
    // A guid that belongs to no diagram, standing for a procedure the file still names although it
    // no longer exists.
    const GUID gone = platform::NewGuid();
    std::wstring xml = L"<Item><ProcedureGroups><Group Name=\"Tip\" X=\"4\" Y=\"5\" Width=\"240\" Height=\"130\">"
                             L"<Procedure guid=\"" + platform::GuidToString(tip.GetGUID()) + L"\"/>"
                             L"<Procedure guid=\"" + platform::GuidToString(gone) + L"\"/></Group>"
                             L"<Group Name=\"Procedures\"><Procedure guid=\"" + platform::GuidToString(scan.GetGUID()) +
                             L"\"/></Group></ProcedureGroups></Item>";
    CUIIHLFile in;
    in.CreateReader();
    ASSERT_TRUE(in.GetReader()->Open(xml.data()));
    ASSERT_TRUE(in.GetReader()->SetFirstChild());
    EXPECT_EQ(pObject->ReadSubItems(in), 1);
    // No SetProcedureGroups call precedes the read, so the two groups that receive the file's
    // procedures come from the palette's description.
    ASSERT_EQ(pObject->GetProcedureGroups().size(), 2u);

    // The candidates among which stored guids are looked up. The file gives guids alone, so a
    // group can point to diagrams only once such a list is supplied.
    const std::vector<CKzoModelDiagram*> spaces = {&scan, &tip};
    // Turns the stored guids into entries with diagram and name. The group "Tip" names two
    // procedures in the file, and just the one found among the candidates remains.
    std::shared_ptr<SAWItemProcGroup> pTip = pObject->GetProcGroup(L"Tip", spaces);
    ASSERT_TRUE(pTip);
    ASSERT_EQ(pTip->pmlistSAWItemProc->size(), 1u);   // the procedure that is gone is dropped
    EXPECT_EQ(pTip->pmlistSAWItemProc->at(0).pModelDiagram, &tip);
    EXPECT_EQ(pTip->pmlistSAWItemProc->at(0).sszName, L"To The Tip");
    ASSERT_TRUE(pTip->pmWnd);
    EXPECT_EQ(pTip->pmWnd->width, 240);
    // Compares the pointers, not the contents. A second request must return the very same group,
    // otherwise a change made by one form would stay unseen by another and by the item's writing.
    EXPECT_EQ(pObject->GetProcGroup(L"Tip", spaces), pTip) << "one list for every page and form";
    const std::shared_ptr<SAWItemProcGroup> pProcedures = pObject->GetProcGroup(L"Procedures", spaces);
    ASSERT_EQ(pProcedures->pmlistSAWItemProc->size(), 1u);
    EXPECT_EQ(pProcedures->pmlistSAWItemProc->at(0).pModelDiagram, &scan);

    // A form chose both procedures and was moved; the item writes that.
    pTip->pmlistSAWItemProc->push_back({&scan, platform::GuidToString(scan.GetGUID()), L"Scan Fast"});
    pTip->pmWnd = SWnd{10, 20, 300, 200};
    CUIIHLFile out;
    out.CreateWriter();
    out.GetWriter()->Open();
    out.GetWriter()->StartTag(L"Item");
    out.GetWriter()->CloseStartTag(0);
    pObject->WriteSubItems(out);
    out.GetWriter()->EndTag();
    const std::wstring written = out.GetWriter()->GetXml();
    // The start tag has to carry the new window of 10, 20, 300 and 200 in place of the 4, 5, 240
    // and 130 that were read.
    const size_t group = written.find(L"<Group Name=\"Tip\" X=\"10\" Y=\"20\" Width=\"300\" Height=\"200\">");
    ASSERT_NE(group, std::wstring::npos) << platform::ToUtf8(written);
    // The scan's guid also stands in the group "Procedures", so finding it is not enough.
    // Searching from the start of "Tip" and requiring both guids before its end tag, in list
    // order, ties them to this group. A guid not found gives npos, the largest value, and fails
    // the comparison too.
    const size_t end = written.find(L"</Group>", group);
    const size_t first = written.find(platform::GuidToString(tip.GetGUID()), group);
    const size_t second = written.find(platform::GuidToString(scan.GetGUID()), group);
    EXPECT_TRUE(first < second && second < end) << platform::ToUtf8(written);
    // The groups' entries point straight at these diagrams, so this comes last and the groups are
    // not looked at afterwards.
    diagrams.Clear();
}

}  // namespace
}  // namespace App

namespace App {
namespace {

// Makes an object through the factory, checks that it has the class the test wants, and creates
// its item. The function returns a value, so it can use only the non-fatal EXPECT forms; it may
// return null, and callers must assert on the result before using it.
template <class T>
CTRefPtr<T> MadeObject(EKzoItemType eType, CKzoItemInfo* pInfo)
{
    CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(eType, pInfo);
    CTRefPtr<T> object(dynamic_cast<T*>(made.Get()));
    EXPECT_TRUE(object);
    if (object) {
        EXPECT_TRUE(object->CreateItem(11, pInfo));
    }
    return object;
}

// Keeps the states in arrival order, so two changes in a row cannot hide each other as they would
// with a single flag.
class RecordingPLLPage : public IKzoPLLItemPage {
public:
    void UpdateInputClippingStatus(bool bClipping) override { states.push_back(bClipping); }
    std::vector<bool> states;
};

// Records values and the start and end of a scan in one list, so the test can see that no value
// falls outside the two.
class RecordingMonitorForm : public IKzoScanMonitorForm {
public:
    void SetXValue(double d) override { calls.push_back(L"x " + std::to_wstring(d)); }
    void SetYValue(double d) override { calls.push_back(L"y " + std::to_wstring(d)); }
    void SetZValue(double d) override { calls.push_back(L"z " + std::to_wstring(d)); }
    void OnInitialize() override { calls.push_back(L"initialize"); }
    void OnFinalize() override { calls.push_back(L"finalize"); }
    std::vector<std::wstring> calls;
};

// Counts instead of setting a flag, so that closing twice would be noticed.
class RecordingMotrakPage : public IKzoMotrakPage {
public:
    void CloseChildForms() override { ++nClosed; }
    int nClosed = 0;
};

// Uses the real page base and replaces nothing but EnableProperty. The way from the object to its
// attached pages is therefore the real one, while no controls are needed to see the result.
class EnableRecordingPage : public KzoItemPropertyPageBase {
public:
    void EnableProperty(const std::wstring& strName, bool bEnable) override
    {
        calls.push_back(strName + (bEnable ? L" on" : L" off"));
    }
    std::vector<std::wstring> calls;
};

// Installs just the dispatcher. The tests make objects of different kinds, so each one also
// detaches its own page or window and releases its item before the dispatcher is withdrawn.
class InstrumentPageTest : public testing::Test {
protected:
    void SetUp() override { SetUiHandOffDispatcher(&m_dispatcher); }
    void TearDown() override { SetUiHandOffDispatcher(nullptr); }
    CUiDispatcher m_dispatcher;
};

TEST_F(InstrumentPageTest, ThePLLPageHearsTheInputClippingFromAWorker)
{
    auto info = DescriptorBuilder(kItemLmqPLL, L"PLL").Build();
    CTRefPtr<CKzoPLLItemObject> object = MadeObject<CKzoPLLItemObject>(kItemLmqPLL, info.get());
    ASSERT_TRUE(object);
    RecordingPLLPage page;
    object->SetPLLPage(&page);
    std::thread worker([&] {
        // The value is inverted on its way to the page: 0 is reported as clipping and 1 as not
        // clipping, hence true and then false below.
        CKzoItemObject::ItemNotify(object.Get(), 1053, 0, nullptr, nullptr);
        CKzoItemObject::ItemNotify(object.Get(), 1053, 1, nullptr, nullptr);
    });
    worker.join();
    EXPECT_TRUE(page.states.empty());
    ASSERT_TRUE(RunEventsUntil([&] { return page.states.size() == 2; }));
    EXPECT_EQ(page.states, (std::vector<bool>{true, false}));
    object->SetPLLPage(nullptr);
    object->SetItem(nullptr);
}

// Checks three sample types with three factors. The value shown is the first raw sample times the
// signal's factor: 2.5 x 2 = 5, 200 x 0.5 = 100 and -4 x 1 = -4.
TEST_F(InstrumentPageTest, TheScanMonitorShowsTheFirstSampleOfEachInputAsAPhysicalValue)
{
    auto info = DescriptorBuilder(kItemScanMonitor, L"Scan Monitor")
                    .InPin(kPinScanMonitorXIn, L"X")
                    .InPin(kPinScanMonitorYIn, L"Y")
                    .InPin(kPinScanMonitorZIn, L"Z")
                    .Build();
    CTRefPtr<CKzoScanMonitorItemObject> object = MadeObject<CKzoScanMonitorItemObject>(kItemScanMonitor, info.get());
    ASSERT_TRUE(object);
    RecordingMonitorForm form;
    object->SetMonitorForm(&form);
    CKzoItem* pItem = object->GetItem();
    // The second sample, 9, must not appear; taking the last one would give 18 instead of 5.
    const float fX[] = {2.5f, 9.0f};
    const int32_t nZ[] = {-4};
    // 200 lies above the signed 8-bit range. Read as signed it would be -56 and show as -28, so
    // the expected 100 also proves the unsigned reading.
    const uint8_t nY[] = {200};
    pItem->GetInputPinFromType(kPinScanMonitorXIn)->SetData(std::make_shared<tagSSignal>(1, 2, SIGNAL_DATA_FLOAT, fX, 2.0f, L"m", L"X"));
    pItem->GetInputPinFromType(kPinScanMonitorYIn)->SetData(std::make_shared<tagSSignal>(1, 1, SIGNAL_DATA_UINT8, nY, 0.5f, L"m", L"Y"));
    pItem->GetInputPinFromType(kPinScanMonitorZIn)->SetData(std::make_shared<tagSSignal>(1, 1, SIGNAL_DATA_INT32, nZ, 1.0f, L"m", L"Z"));
    std::thread worker([&] {
        CKzoItemObject::ItemNotify(object.Get(), 1015, 0, nullptr, nullptr);
        // The three notifications share code and value and differ in the pin alone, so the pin
        // passed along decides whether x, y or z is set.
        for (EKzoPinType eType : {kPinScanMonitorXIn, kPinScanMonitorYIn, kPinScanMonitorZIn})
            CKzoItemObject::ItemNotify(object.Get(), 1014, 0, pItem->GetInputPinFromType(eType), nullptr);
        CKzoItemObject::ItemNotify(object.Get(), 1016, 0, nullptr, nullptr);
    });
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return form.calls.size() == 5; }));
    EXPECT_EQ(form.calls, (std::vector<std::wstring>{L"initialize", L"x 5.000000", L"y 100.000000", L"z -4.000000",
                                                     L"finalize"}));
    object->SetMonitorForm(nullptr);
    object->SetItem(nullptr);
}

// Removal runs directly on the test's thread, so the result can be checked at once without
// processing events. The object also lets go of the page, which is why the test does not detach
// it.
TEST_F(InstrumentPageTest, RemovingAMotorControllerClosesItsPagesForms)
{
    auto info = DescriptorBuilder(kItemKyvMotrak, L"Motrak").Build();
    CTRefPtr<CKzoMotrakItemObject> object = MadeObject<CKzoMotrakItemObject>(kItemKyvMotrak, info.get());
    ASSERT_TRUE(object);
    RecordingMotrakPage page;
    object->SetMotrakPage(&page);
    object->OnRemove();
    EXPECT_EQ(page.nClosed, 1);
    EXPECT_EQ(object->GetMotrakPage(), nullptr);
    object->SetItem(nullptr);
}

TEST_F(InstrumentPageTest, ARunningDacDisablesItsOutputPropertiesOnThePagesUntilItStops)
{
    auto info = DescriptorBuilder(kItemDAC1, L"DAC").Build();
    CTRefPtr<CKzoDACItemObject> object = MadeObject<CKzoDACItemObject>(kItemDAC1, info.get());
    ASSERT_TRUE(object);
    EnableRecordingPage page;
    // Attaches the page to the object; the object's notifications reach it through this link.
    page.SetPagePtr(object.Get());
    std::thread worker([&] {
        CKzoItemObject::ItemNotify(object.Get(), 1004, 0, nullptr, nullptr);
        CKzoItemObject::ItemNotify(object.Get(), 1005, 0, nullptr, nullptr);
    });
    worker.join();
    // Two notifications give six calls, three properties each. The descriptor has no parameters,
    // so the three names come from the object's own code and not from the item.
    ASSERT_TRUE(RunEventsUntil([&] { return page.calls.size() == 6; }));
    EXPECT_EQ(page.calls, (std::vector<std::wstring>{L"Mode off", L"Rate off", L"Output Voltage off", L"Mode on",
                                                     L"Rate on", L"Output Voltage on"}));
    // The page is detached before the item is released, so the object is not left with a page that
    // is about to leave scope.
    page.Dispose();
    object->SetItem(nullptr);
}

// Needs a main form and a diagram that holds the object, which is why both are set up before the
// display is requested.
TEST_F(InstrumentPageTest, AHardwareItemWithANavigationWindowOpensItTitledWithItsName)
{
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    CTRefPtr<CKzoModelDiagram> diagram(new CKzoModelDiagram);
    diagram->OnInitialUpdate();
    auto info = DescriptorBuilder(kItemNavigationHWItem, L"Navigator").Build();
    CTRefPtr<CKzoHardwareItemObject> object = MadeObject<CKzoHardwareItemObject>(kItemNavigationHWItem, info.get());
    ASSERT_TRUE(object);
    // The name differs from the descriptor's "Navigator", so the title check can tell which of the
    // two the window uses. It is set before the window is opened.
    object->GetItem()->SetName(L"Stage navigator");
    diagram->GetBlockLayer().AppendChild(*object);
    ASSERT_TRUE(object->ShowDisplay(true, true));
    CKzoNavWindowForm* pWindow = object->GetNavWindow();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->objectName(), QStringLiteral("KzoNavWindowForm"));
    EXPECT_EQ(pWindow->windowTitle(), QStringLiteral("Stage navigator"));
    EXPECT_TRUE(pWindow->isVisible());
    SaveTestShot(*pWindow, "nav-window");
    // A second request must bring back the same window instead of making another one.
    ASSERT_TRUE(object->ShowDisplay(true, true));
    EXPECT_EQ(object->GetNavWindow(), pWindow);
    // Undone in reverse: the object leaves the diagram, then its item is released, and the main
    // form callbacks are cleared because the form is a local of this test.
    diagram->GetBlockLayer().RemoveChild(*object);
    object->SetItem(nullptr);
    SetMainFormCallbacks(nullptr);
}

// Writes labels with their index, and an empty label leaves a trailing space. "label 0 " in the
// expectations therefore means an empty text for the first quadrant.
class RecordingAlignmentWindow : public IKzoPsdAlignmentWindow {
public:
    void SetA1Value(double d) override { calls.push_back(L"a1 " + std::to_wstring(d)); }
    void SetA2Value(double d) override { calls.push_back(L"a2 " + std::to_wstring(d)); }
    void SetB1Value(double d) override { calls.push_back(L"b1 " + std::to_wstring(d)); }
    void SetB2Value(double d) override { calls.push_back(L"b2 " + std::to_wstring(d)); }
    void SetUnit(const std::wstring& strUnit) override { calls.push_back(L"unit " + strUnit); }
    void OnInitialize() override { calls.push_back(L"initialize"); }
    void OnFinalize() override { calls.push_back(L"finalize"); }
    void SetLabel(int n, const std::wstring& strLabel) override
    {
        calls.push_back(L"label " + std::to_wstring(n) + L" " + strLabel);
    }
    void UpdatePeakAmplitude() override { calls.push_back(L"peak"); }
    void UpdateDriveAmplitude() override { calls.push_back(L"drive"); }
    std::vector<std::wstring> calls;
};

TEST_F(InstrumentPageTest, TheAlignmentWindowGetsQuadrantsLabelsKeptBeforeItAndAmplitudeUpdates)
{
    auto info = DescriptorBuilder(kItemPsdAlignmentWindow, L"PSD")
                    .InPin(kPinPsdAlignmentWindowQuadrantA1In, L"A1")
                    .InPin(kPinPsdAlignmentWindowQuadrantB2In, L"B2")
                    .InPin(kPinPsdAlignmentWindowSpectroscopySettingsIn, L"Settings")
                    .Build();
    CTRefPtr<CKzoPsdAlignmentWindowItemObject> object =
        MadeObject<CKzoPsdAlignmentWindowItemObject>(kItemPsdAlignmentWindow, info.get());
    ASSERT_TRUE(object);
    CKzoItem* pItem = object->GetItem();
    CKzoPin* pA1 = pItem->GetInputPinFromType(kPinPsdAlignmentWindowQuadrantA1In);
    CKzoPin* pB2 = pItem->GetInputPinFromType(kPinPsdAlignmentWindowQuadrantB2In);
    // The notification below carries the index and the pin, and the text is taken from the pin's
    // label, so the label must be set first.
    pB2->SetLabel(L"Lateral");
    // Without a window the label is kept.
    CKzoItemObject::ItemNotify(object.Get(), 1048, 3, pB2, nullptr);
    EXPECT_EQ(object->GetLabels()[3], L"Lateral");
    RecordingAlignmentWindow window;
    object->SetAlignmentWindow(&window);
    // Setting the window passes on the four labels at once, including the three empty ones, so a
    // window opened late shows what was announced before it.
    EXPECT_EQ(window.calls, (std::vector<std::wstring>{L"label 0 ", L"label 1 ", L"label 2 ", L"label 3 Lateral"}));
    // Drops the label calls, so that the second comparison covers the worker's notifications
    // alone.
    window.calls.clear();

    const float fA1[] = {0.25f};
    pA1->SetData(std::make_shared<tagSSignal>(1, 1, SIGNAL_DATA_FLOAT, fA1, 4.0f, L"V", L"A1"));
    std::thread worker([&] {
        CKzoItemObject::ItemNotify(object.Get(), 1046, 0, nullptr, nullptr);
        // One notification gives two calls: the value 0.25 x 4 = 1 and then the unit.
        CKzoItemObject::ItemNotify(object.Get(), 1045, 0, pA1, nullptr);
        // No pin comes with this one, and the kept "Lateral" is replaced by an empty label,
        // expected as "label 3 ".
        CKzoItemObject::ItemNotify(object.Get(), 1050, 3, nullptr, nullptr);
        CKzoItemObject::ItemNotify(object.Get(), 1054, 902, pItem->GetInputPinFromType(kPinPsdAlignmentWindowSpectroscopySettingsIn), nullptr);
        CKzoItemObject::ItemNotify(object.Get(), 1054, 903, pA1, nullptr);   // not the settings input
        CKzoItemObject::ItemNotify(object.Get(), 1047, 0, nullptr, nullptr);
    });
    worker.join();
    // Six notifications give six calls: the quadrant counts twice and the amplitude code with the
    // wrong pin not at all. Since "finalize" is queued last, an unwanted "drive" would stand
    // before it and break the comparison.
    ASSERT_TRUE(RunEventsUntil([&] { return window.calls.size() >= 6; }));
    EXPECT_EQ(window.calls, (std::vector<std::wstring>{L"initialize", L"a1 1.000000", L"unit V", L"label 3 ", L"peak",
                                                       L"finalize"}));
    object->SetAlignmentWindow(nullptr);
    object->SetItem(nullptr);
}

// Runs three cases through the same check. A channel is forgotten only when there is a workbench
// to ask and that workbench does not offer it; with no workbench nothing can be decided, so the
// stored channel stays.
TEST_F(InstrumentPageTest, AConditionForgetsAChannelTheWorkbenchNoLongerOffersAndKeepsItWithoutAWorkbench)
{
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    auto carrierInfo = DescriptorBuilder(kItemLockin8101, L"Lock-in").OutPin(kTestPinOut196).Build();
    std::unique_ptr<CKzoItem> carrier = CKzoItemManager::Instance()->CreateItem(carrierInfo.get());
    ASSERT_NE(carrier, nullptr);
    auto info = DescriptorBuilder(kItemCondition, L"Condition")
                    .Param(100, L"Monitor Channel", KYV_I4, 0, int32_t{0})
                    .InPin(kTestPinIn7)
                    .OutPin(kTestPinOut2)
                    .Build();
    struct SCase {
        int32_t nChannel;
        bool bWorkbench;
        bool bKept;
    };
    // The lock-in offers no channel to watch; a negative channel is a flag operand, always kept.
    for (const SCase& c : {SCase{198, true, false}, SCase{198, false, true}, SCase{-3, true, true}}) {
        SCOPED_TRACE(c.nChannel);
        CTRefPtr<CKzoItemObject> object = MadeObject<CKzoItemObject>(kItemCondition, info.get());
        // The helper was asked for the base class and would accept any object, so the concrete
        // class is checked here.
        ASSERT_NE(dynamic_cast<CKzoConditionItemObject*>(object.Get()), nullptr);
        CKzoParam operand;
        ASSERT_TRUE(object->GetItem()->GetProperty(100, operand, -1));
        // The operand holds two values: an index in the first and the channel itself in the
        // second. The index is 2 in all three cases, so the differing results can come only from
        // the channel and the workbench.
        operand.m_vtValue = KYVVARIANT(int32_t{2});
        operand.m_vtValueEx = KYVVARIANT(c.nChannel);
        object->GetItem()->SetProperty(100, operand, nullptr, true);
        form.wbItems.clear();
        if (c.bWorkbench)
            form.wbItems.push_back(carrier.get());
        // A main form without a workbench answers null.
        struct SNoWorkbench : RecordingMainForm {
            // Null is not the same as an empty list: an empty list would say that no channel is
            // offered, while null says there is nothing to ask.
            std::list<CKzoItem*>* GetWBItemList() override { return nullptr; }
        } none;
        SetMainFormCallbacks(c.bWorkbench ? static_cast<IMainFormCallbacks*>(&form) : &none);
        object->ValidateMonitorChannelReferenced();
        CKzoParam after;
        ASSERT_TRUE(object->GetItem()->GetOriginalProperty(100, after));
        // Forgetting empties the first value, so its type changes from KYV_I4 to KYV_EMPTY. A kept
        // operand retains its integer type.
        EXPECT_EQ(after.m_vtValue.vt, c.bKept ? KYV_I4 : KYV_EMPTY);
        // The form without a workbench lives only for this pass of the loop, so the callbacks must
        // point back to the outer form before it goes.
        SetMainFormCallbacks(&form);
        object->SetItem(nullptr);
    }
    carrier->OnRemove();
    SetMainFormCallbacks(nullptr);
}

}  // namespace
}  // namespace App
