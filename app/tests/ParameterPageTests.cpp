// The generated page as a user works it: one control per shown parameter by its style, values
// written with the page as sender and followed without echo, the interlock, read-only and
// highlighted controls, rich text within the item's limits, the reference lists, the popup, drag
// reordering and the layout record.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/CompositeEditSettingsDlg.h"
#include "app/IPAddressEditControl.h"
#include "app/KzoCompositeParamControl.h"
#include "app/KzoFlowPanel.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/MainFormCallbacks.h"
#include "app/PropertyHolder.h"
#include "app/RefParamEditControl.h"
#include "app/RichTextEditControl.h"
#include "app/UiHandOff.h"
#include "app/UiDispatcher.h"
#include "app/tests/support/PageInput.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/LoopItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {
namespace {

// The location bit that makes a parameter appear on a page at kTilePlace. A parameter with another
// bit alone, such as 1, gets no control there until it is added by hand.
constexpr uint8_t kShownBit = 8;
constexpr int kTilePlace = KzoItemPropertyPageBase::kDashboardLocation;

// A page that records what its base made of each change it heard.
class HearingPage : public KzoItemPropertyPage {
public:
    HearingPage() : KzoItemPropertyPage(kTilePlace) {}
    // Lets the base handle the change first and then keeps its answer. In these tests 0 means that
    // the page knew the change as its own and left it alone, and 1 that it came from elsewhere and
    // was taken over into a control.
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override
    {
        results.push_back(KzoItemPropertyPage::OnItemPropertyChanged(nIdentifier, param, sender));
        return results.back();
    }
    std::vector<int> results;
};

// Objects, pages and descriptors are made through the helpers below, which keep them until
// TearDown. A test works a control with Qt events and reads the parameter from the item, or
// changes the item under a foreign sender and looks at the control.
class ParameterPage : public testing::Test {
protected:
    // The dispatcher and the form are installed for the whole process, so TearDown has to take
    // both out again before these members are destroyed.
    void SetUp() override
    {
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
    }
    // The order matters: pages go first, while the items they were made on still exist, then the
    // objects give up their items, and last the callbacks and the dispatcher are removed, which
    // pages and items may still need as they go.
    void TearDown() override
    {
        m_pages.clear();
        for (const CTRefPtr<CKzoItemObject>& object : m_objects)
            object->SetItem(nullptr);
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // The IDs run 1, 2, 3 in order of creation, so two objects in one test never share one. The
    // descriptor is kept in m_infos because the object is given no more than a bare pointer to it.
    CKzoItemObject& Object(CClassRefPtr<CKzoItemInfo> info)
    {
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(static_cast<int32_t>(m_objects.size() + 1), info.get()));
        m_objects.push_back(object);
        return *object;
    }

    // The page of the object in a dashboard tile, shown.
    HearingPage& Page(CKzoItemObject& object, QWidget* pTile = nullptr)
    {
        // The page starts in a smart pointer, so it is freed if its creation throws. It gets its
        // tile before its controls are made, and is shown last, since giving a widget a new parent
        // hides it.
        auto pPage = std::make_unique<HearingPage>();
        HearingPage& page = *pPage;
        if (pTile != nullptr)
            page.setParent(pTile);
        page.CreatePropetyPage(&object);
        // A tile owns its page.
        if (pTile != nullptr)
            pPage.release();
        else
            m_pages.push_back(std::move(pPage));
        page.show();
        return page;
    }

    // Gives null both for a name without a control and for a control of another type, so one check
    // against null covers the two.
    template <class T>
    static T* ControlOf(KzoLayoutPropertyPage& page, const std::wstring& strName)
    {
        return dynamic_cast<T*>(page.GetPropertyControl(strName));
    }

    // Integers and booleans are read as doubles too, so one helper serves all numeric styles: a
    // ticked box reads 1.0. The -999.0 stands for no value and is a number that no test expects.
    static double Number(CKzoItemObject& object, int32_t nID)
    {
        return object.GetItem()->GetPropertyValue<double>(nID).value_or(-999.0);
    }

    static std::wstring Text(CKzoItemObject& object, int32_t nID)
    {
        CKzoParam param;
        object.GetItem()->GetProperty(nID, param);
        return param.GetStringValue();
    }

    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    RecordingDialogs m_dialogs;
    // Declared before the objects and the pages, so the descriptors are destroyed after them.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
    std::vector<std::unique_ptr<HearingPage>> m_pages;
};

// One parameter for each control style, with the style as the fourth argument, 0 to 10: option
// list, number field, True/False list, rich text, text line, check box, three file controls,
// address and button. The twelfth has the text line's style but another location bit, so a page
// shows eleven of the twelve.
CClassRefPtr<CKzoItemInfo> EveryStyle()
{
    DescriptorBuilder builder(kTestKindA, L"Styles");
    builder.Param(100, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"Off", L"On", L"Auto"}).Location(kShownBit);
    builder.Param(101, L"Bias", KYV_R8, 1, 1.0).Unit(L"V").Range(-10.0, 10.0).Location(kShownBit);
    builder.Param(102, L"Enabled", KYV_BOOL, 2, false).Location(kShownBit);
    builder.Param(103, L"Notes", KYV_BSTR, 3, std::wstring(L"a")).Location(kShownBit);
    builder.Param(104, L"Label", KYV_BSTR, 4, std::wstring(L"x")).Location(kShownBit);
    builder.Param(105, L"Lock", KYV_BOOL, 5, false).Location(kShownBit);
    builder.Param(106, L"Input File", KYV_BSTR, 6, std::wstring()).Location(kShownBit);
    builder.Param(107, L"Output File", KYV_BSTR, 7, std::wstring()).Location(kShownBit);
    builder.Param(108, L"Any File", KYV_BSTR, 8, std::wstring()).Location(kShownBit);
    builder.Param(109, L"Address", KYV_BSTR, 9, std::wstring(L"10.0.0.1")).Location(kShownBit);
    builder.Param(110, L"Reset", KYV_I4, 10, int32_t{0}).Location(kShownBit);
    builder.Param(111, L"Hidden Here", KYV_I4, 4, int32_t{0}).Location(1);
    return builder.Build();
}

TEST_F(ParameterPage, EachStyleGetsItsControlAndWritesWhatTheUserDoesWithThePageAsSender)
{
    CKzoItemObject& object = Object(EveryStyle());
    HearingPage& page = Page(object);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.GetControls().GetControls().size(), 11u);
    SaveTestShot(page, "params_styles");
    EXPECT_EQ(page.GetPropertyControl(L"Hidden Here"), nullptr);

    auto* pMode = ControlOf<QComboBox>(page, L"Mode");
    ASSERT_NE(pMode, nullptr);
    EXPECT_EQ(pMode->count(), 3);
    pMode->setFocus();
    // One step down moves the list from its first option to its second, and the item receives the
    // option's number, 1.
    QTest::keyClick(pMode, Qt::Key_Down);
    EXPECT_EQ(Number(object, 100), 1.0);

    ASSERT_NE(ControlOf<CompositeEditControl>(page, L"Bias"), nullptr);
    auto* pBool = ControlOf<QComboBox>(page, L"Enabled");
    ASSERT_NE(pBool, nullptr);
    EXPECT_EQ(pBool->itemText(1), "True");
    pBool->setFocus();
    QTest::keyClick(pBool, Qt::Key_Down);
    EXPECT_EQ(Number(object, 102), 1.0);

    ASSERT_NE(ControlOf<RichTextEditControl>(page, L"Notes"), nullptr);

    auto* pLabel = ControlOf<QLineEdit>(page, L"Label");
    ASSERT_NE(pLabel, nullptr);
    pLabel->setFocus();
    pLabel->selectAll();
    // A text line is written on commit and not on each key, unlike the rich text control.
    QTest::keyClicks(pLabel, "Tip 2");
    EXPECT_EQ(Text(object, 104), L"x");   // not before Enter or the focus leaves
    QTest::keyClick(pLabel, Qt::Key_Return);
    EXPECT_EQ(Text(object, 104), L"Tip 2");

    auto* pLock = ControlOf<QCheckBox>(page, L"Lock");
    ASSERT_NE(pLock, nullptr);
    // A check box bears the parameter's name itself, so the holder hides its label or the name
    // would stand there twice.
    EXPECT_FALSE(dynamic_cast<PropertyHolder*>(page.GetControl(L"Lock"))->IsLabelVisible());
    EXPECT_EQ(pLock->text(), "Lock");
    // The click lands 6 pixels from the left, on the box itself; the middle of a wide check box
    // may lie beyond its text, where a click does nothing.
    QTest::mouseClick(pLock, Qt::LeftButton, {}, QPoint(6, pLock->height() / 2));
    EXPECT_EQ(Number(object, 105), 1.0);

    // The file control asks through the dialogs in place and writes what was chosen.
    QWidget* pFile = page.GetPropertyControl(L"Input File");
    ASSERT_NE(pFile, nullptr);
    // The handler acts as the user inside the dialog and picks a file; the answer set after it
    // then closes the dialog with OK. Both must be in place before the button is clicked, because
    // the click opens the dialog.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* pDialog = dynamic_cast<QFileDialog*>(&dialog))
            pDialog->selectFile(QStringLiteral("/tmp/scan.lst"));
    });
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(pFile->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_EQ(Text(object, 106), L"/tmp/scan.lst");
    EXPECT_EQ(pFile->findChild<QLineEdit*>()->text(), "/tmp/scan.lst");
    for (const wchar_t* pName : {L"Output File", L"Any File"})
        EXPECT_NE(page.GetPropertyControl(pName)->findChild<QToolButton*>(), nullptr) << pName;

    auto* pAddress = ControlOf<IPAddressEditControl>(page, L"Address");
    ASSERT_NE(pAddress, nullptr);
    EXPECT_EQ(pAddress->GetAddress(), L"10.0.0.1");

    auto* pReset = ControlOf<QPushButton>(page, L"Reset");
    ASSERT_NE(pReset, nullptr);
    QTest::mouseClick(pReset, Qt::LeftButton);
    // A button has no value of its own to show; pressing it writes 1.
    EXPECT_EQ(Number(object, 110), 1.0);

    // None of the page's own writes came back into it.
    for (int nResult : page.results)
        EXPECT_EQ(nResult, 0);
}

TEST_F(ParameterPage, ATypedNumberIsWrittenInBaseUnitsAndChangesFromElsewhereAreShownWithoutEcho)
{
    CKzoItemObject& object = Object(EveryStyle());
    HearingPage& page = Page(object);
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto* pBias = ControlOf<CompositeEditControl>(page, L"Bias");
    ASSERT_NE(pBias, nullptr);
    QLineEdit* pWindow = pBias->GetEditWindow();
    pWindow->setFocus();
    pWindow->selectAll();
    // The prefix is resolved before the value is written: 12.5 times 0.001 gives 0.0125, the value
    // in volts.
    QTest::keyClicks(pWindow, "12.5 mV");
    QTest::keyClick(pWindow, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Number(object, 101), 0.0125);
    ASSERT_FALSE(page.results.empty());
    EXPECT_EQ(page.results.back(), 0);

    // Any sender that is not the page will do; 77 stands for one elsewhere in the program.
    SSenderInfo other{77, -1};
    page.results.clear();
    object.GetItem()->SetDoublePropertyValue(101, 2.5, &other);
    // Exactly one change was heard and taken over. A second entry would mean that the field had
    // written the value back after showing it.
    EXPECT_EQ(page.results, std::vector<int>{1});
    EXPECT_DOUBLE_EQ(pBias->GetValue(), 2.5);
    object.GetItem()->SetIntPropertyValue(100, 2, &other);
    EXPECT_EQ(ControlOf<QComboBox>(page, L"Mode")->currentIndex(), 2);
    CKzoParam label;
    // The parameter is read first and just its value replaced, so that its other settings go back
    // unchanged with SetProperty.
    ASSERT_TRUE(object.GetItem()->GetProperty(104, label));
    label.m_vtValue = KYVVARIANT(std::wstring(L"From the model"));
    object.GetItem()->SetProperty(104, label, &other);
    EXPECT_EQ(ControlOf<QLineEdit>(page, L"Label")->text(), "From the model");

    // While the page fills its controls a user's click writes nothing.
    page.SetUpdatingControls(true);
    auto* pLock = ControlOf<QCheckBox>(page, L"Lock");
    // The box itself changes under the click, but the guard stops the write, so the item still
    // holds 0.
    QTest::mouseClick(pLock, Qt::LeftButton, {}, QPoint(6, pLock->height() / 2));
    ASSERT_TRUE(pLock->isChecked());
    EXPECT_EQ(Number(object, 105), 0.0);
    page.SetUpdatingControls(false);
}

TEST_F(ParameterPage, AHandMadePageFindsControlsByKindAndAddsOneItsPlaceDoesNotShow)
{
    CKzoItemObject& object = Object(EveryStyle());
    HearingPage& page = Page(object);
    // Each getter finds its own kind only.
    EXPECT_NE(page.GetComboBox(L"Mode"), nullptr);
    // Both parameters use a QComboBox, yet each getter refuses the other's: the kinds are told
    // apart by the parameter's style and not by the widget class alone.
    EXPECT_EQ(page.GetComboBox(L"Enabled"), nullptr);
    EXPECT_NE(page.GetComboBool(L"Enabled"), nullptr);
    EXPECT_EQ(page.GetComboBool(L"Mode"), nullptr);
    EXPECT_NE(page.GetCompEdit(L"Bias"), nullptr);
    EXPECT_NE(page.GetEdit(L"Label"), nullptr);
    // The file control contains a line edit, but it still does not count as a text line.
    EXPECT_EQ(page.GetEdit(L"Input File"), nullptr);
    EXPECT_NE(page.GetFileDialog(L"Input File"), nullptr);
    EXPECT_EQ(page.GetFileDialog(L"Label"), nullptr);
    EXPECT_NE(page.GetCheckEdit(L"Lock"), nullptr);
    EXPECT_EQ(page.GetCheckEdit(L"No Such"), nullptr);

    // Eleven controls in two columns of ten over the scroll bar; the twelfth joins the second.
    const int nScrollBar = page.height() - 10 * KzoLayoutPropertyPage::kRowHeight;
    const size_t nMenuEntries = page.GetPopupMenu()->actions().size();
    ASSERT_EQ(page.GetEdit(L"Hidden Here"), nullptr);
    // The parameter's location bit would keep it off this page. Adding it by ID overrides that,
    // grows the page for twelve controls and gives the popup menu one more entry.
    PropertyHolder* pHolder = page.AddProperty(111);
    ASSERT_NE(pHolder, nullptr);
    EXPECT_EQ(pHolder->GetName(), L"Hidden Here");
    EXPECT_EQ(page.size(), KzoLayoutPropertyPage::PageSize(12, 150, nScrollBar));
    EXPECT_FALSE(pHolder->isHidden());
    EXPECT_EQ(page.GetPopupMenu()->actions().size(), nMenuEntries + 1);
    QLineEdit* pEdit = page.GetEdit(L"Hidden Here");
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->text(), QStringLiteral("0"));
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "7");
    QTest::keyClick(pEdit, Qt::Key_Return);
    EXPECT_EQ(Number(object, 111), 7.0);
    // Text that is no number leaves the number as it was and shows it again.
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "seven");
    QTest::keyClick(pEdit, Qt::Key_Return);
    // The parameter is an integer shown in a text line, so the text has to pass as a number before
    // it is written. On failure the line is set back to what the item holds, 7.
    EXPECT_EQ(Number(object, 111), 7.0);
    EXPECT_EQ(pEdit->text(), QStringLiteral("7"));
    // Once only, and only for a parameter the item has.
    EXPECT_EQ(page.AddProperty(111), nullptr);
    // A second holder for 111 would give one parameter two controls, and 999 has no descriptor to
    // build one from; both calls return null.
    EXPECT_EQ(page.AddProperty(999), nullptr);
}

// 101 and 205 are the options that steer the interlock, and 102 and 201 the two numbers it
// switches. 300 is read-only from the start, and 301 takes no part in the interlock, so its state
// can be changed freely by a test.
CClassRefPtr<CKzoItemInfo> InterlockedGroup()
{
    DescriptorBuilder builder(kTestKindA, L"Feedback");
    builder.Param(101, L"Loop", KYV_I4, 0, int32_t{0}).Options({L"Off", L"On"}).Location(kShownBit);
    builder.Param(102, L"Gain", KYV_R8, 1, 1.0).Location(kShownBit);
    builder.Param(201, L"Setpoint", KYV_R8, 1, 1.0).Location(kShownBit);
    builder.Param(205, L"Source", KYV_I4, 0, int32_t{0}).Options({L"Internal", L"External"}).Location(kShownBit);
    builder.Param(300, L"Offset", KYV_R8, 1, 0.0).Location(kShownBit).ReadOnly();
    builder.Param(301, L"Drive", KYV_R8, 1, 0.0).Location(kShownBit);
    return builder.Build();
}

TEST_F(ParameterPage, TheInterlockFollowsTheOptionsOf101And205)
{
    CKzoItemObject& object = Object(InterlockedGroup());
    HearingPage& page = Page(object);
    auto enabled = [&](const wchar_t* pName) { return page.GetControl(pName)->isEnabled(); };
    // With 101 at option 0 all three of the others are disabled, whatever 205 says.
    EXPECT_FALSE(enabled(L"Source"));
    EXPECT_FALSE(enabled(L"Gain"));
    EXPECT_FALSE(enabled(L"Setpoint"));

    // The user picks option 1 of 101: 205 is at its first option.
    auto* pLoop = ControlOf<QComboBox>(page, L"Loop");
    pLoop->setFocus();
    // With 101 at option 1, 205 becomes available and decides between the numbers: at option 0 it
    // enables 201 and disables 102, at option 1 the reverse. Just one of the two can be edited at
    // a time.
    QTest::keyClick(pLoop, Qt::Key_Down);
    EXPECT_TRUE(enabled(L"Source"));
    EXPECT_TRUE(enabled(L"Setpoint"));
    EXPECT_FALSE(enabled(L"Gain"));

    // 205 changed by the model.
    SSenderInfo other{77, -1};
    // The interlock has to follow a change made in the model just as it follows the user's own
    // choice.
    object.GetItem()->SetIntPropertyValue(205, 1, &other);
    EXPECT_TRUE(enabled(L"Gain"));
    EXPECT_FALSE(enabled(L"Setpoint"));
}

TEST_F(ParameterPage, ReadOnlyControlsAreDisabledHighlightedOnesYellowAndTheStateCodesToggleThem)
{
    CKzoItemObject& object = Object(InterlockedGroup());
    HearingPage& page = Page(object);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(page.GetControl(L"Offset")->isEnabled());
    ASSERT_TRUE(page.GetControl(L"Drive")->isEnabled());

    CKzoItem& item = *object.GetItem();
    SSenderInfo other{77, -1};
    // The parameter is addressed by its ID and the item passes the call on to its open pages, so
    // the test never touches the control directly.
    item.HighlightParamControlState(301, true, &other);
    auto* pDrive = ControlOf<CompositeEditControl>(page, L"Drive");
    ASSERT_NE(pDrive, nullptr);
    EXPECT_TRUE(pDrive->IsHighlighted());
    const QImage picture = page.grab().toImage();
    SaveTestShot(page, "params_highlight");
    // The point is first carried from the field to the page, then multiplied by the pixel ratio,
    // because a grabbed image is measured in device pixels. On a display with ratio 2 the unscaled
    // point would hit another place.
    const QPoint inside = pDrive->mapTo(&page, QPoint(pDrive->width() * 3 / 5, pDrive->height() / 2));
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), QColor(255, 255, 0));
    item.HighlightParamControlState(301, false, &other);
    EXPECT_FALSE(pDrive->IsHighlighted());

    item.UpdateParamControlState(301, false, &other);
    EXPECT_FALSE(page.GetControl(L"Drive")->isEnabled());
    item.UpdateParamControlState(301, true, &other);
    EXPECT_TRUE(page.GetControl(L"Drive")->isEnabled());

    // Just the label changes. The control is still found under "Drive", since its name comes from
    // the descriptor and also serves as its key in the layout.
    item.UpdateParamControlName(301, L"Drive Level", &other);
    EXPECT_EQ(dynamic_cast<PropertyHolder*>(page.GetControl(L"Drive"))->GetLabel(), L"Drive Level");

    item.SetPropertyVisibleFlag(301, false, &other);
    // isHidden tells whether the control itself was hidden, which does not depend on the window
    // being on the screen.
    EXPECT_TRUE(page.GetControl(L"Drive")->isHidden());
    item.SetPropertyVisibleFlag(301, true, &other);
    EXPECT_FALSE(page.GetControl(L"Drive")->isHidden());

    // A read-only page disables every control.
    page.SetReadOnly(true);
    // This control was enabled a moment ago, so it is the page's own setting that disables it now.
    EXPECT_FALSE(page.GetControl(L"Drive")->isEnabled());
}

TEST_F(ParameterPage, RichTextIsWrittenQuietlyOnEachChangeWithANoticeAndABlankOnEnterWithinTheItemsLimits)
{
    // The item is of the real message kind, because the limit on its lines belongs to that kind
    // and not to the control.
    auto info = DescriptorBuilder(kItemMessage, L"Message")
                    .Param(100, L"Message", KYV_BSTR, 3, std::wstring())
                    .Location(kShownBit)
                    .Build();
    CKzoItemObject& object = Object(info);
    HearingPage& page = Page(object);
    auto* pRich = ControlOf<RichTextEditControl>(page, L"Message");
    ASSERT_NE(pRich, nullptr);
    pRich->setFocus();
    page.results.clear();
    // Every key is written, but quietly: the item already holds "Hi" while the page has heard no
    // change at all.
    QTest::keyClicks(pRich, "Hi");
    EXPECT_EQ(Text(object, 100), L"Hi");
    EXPECT_TRUE(page.results.empty());   // no notice while typing
    QTest::keyClick(pRich, Qt::Key_Return);
    // Enter writes the new line followed by a blank and this time sends a notice, which the page
    // recognises as its own and answers with 0.
    EXPECT_EQ(Text(object, 100), L"Hi\n ");
    EXPECT_EQ(page.results, std::vector<int>{0});

    // Past the message's ten lines the item keeps its text.
    pRich->moveCursor(QTextCursor::End);
    // Together with the first Enter this makes 13 line breaks in the control. The item refuses
    // each text that has more than ten lines, so it keeps the last one that fitted, which has nine
    // breaks.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(pRich, Qt::Key_Return);
    const std::wstring strKept = Text(object, 100);
    EXPECT_EQ(std::count(strKept.begin(), strKept.end(), L'\n'), 9);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(pRich, Qt::Key_Return);
    // A refused write must not empty or shorten what is stored, however often it is tried.
    const std::wstring strLater = Text(object, 100);
    EXPECT_EQ(std::count(strLater.begin(), strLater.end(), L'\n'), 9);
}

TEST_F(ParameterPage, AReferringParameterListsTheReferableParametersOfTheWorkbenchAndSelectsItsReference)
{
    // The first flag lets a parameter be referred to, the second lets it refer to another.
    // "Private" has neither, so it must not turn up in the list.
    auto source = DescriptorBuilder(kTestKindA, L"Source")
                      .Param(100, L"Rate", KYV_R8, 1, 1.0).Referencing(true, false)
                      .Param(101, L"Private", KYV_R8, 1, 1.0)
                      .Build();
    auto target = DescriptorBuilder(kTestKindB, L"Target")
                      .Param(100, L"Speed", KYV_R8, 1, 1.0).Location(kShownBit).Referencing(false, true)
                      .Build();
    CKzoItemObject& first = Object(source);
    CKzoItemObject& second = Object(source);
    first.GetItem()->SetName(L"Scan");
    second.GetItem()->SetName(L"Inner");
    // A composite lists its inner items instead of itself.
    auto compositeInfo = DescriptorBuilder(kItemHWComposite, L"Composite")
                             .Param(100, L"Rate", KYV_R8, 1, 1.0).Referencing(true, false)
                             .Build();
    // The composite has a referable "Rate" of its own, so a list that took the composite itself
    // would show "Composite -> Rate" in place of its inner item's entry.
    CCompositeItem composite(90, compositeInfo.get());
    std::list<CKzoItem*> inner{second.GetItem()};
    composite.SetSubKzoItemList(&inner);
    CKzoItemObject& referring = Object(target);
    m_form.wbItems = {first.GetItem(), &composite, referring.GetItem()};

    CKzoParam param;
    // The reference is set before the page is made, so the list has to find and select it while it
    // is being filled.
    ASSERT_TRUE(referring.GetItem()->GetProperty(100, param));
    param.m_nStorageKind = KZO_PARAM_REFERENCE;
    param.m_pRefItem = second.GetItem();
    param.m_nRefParamID = 100;
    SSenderInfo other{77, -1};
    ASSERT_TRUE(referring.GetItem()->SetProperty(100, param, &other));

    HearingPage& page = Page(referring);
    KzoParamControls::SControl* pControl = page.GetControls().ControlFromName(L"Speed");
    ASSERT_NE(pControl, nullptr);
    ASSERT_NE(pControl->pRef, nullptr);
    QComboBox* pList = pControl->pRef->GetReferenceList();
    // Three items stand on the workbench but two entries result: the composite is replaced by its
    // inner item, and the referring item offers nothing, since its parameter can refer but not be
    // referred to.
    ASSERT_EQ(pList->count(), 2);
    EXPECT_EQ(pList->itemText(0), "Scan -> Rate");
    EXPECT_EQ(pList->itemText(1), "Inner -> Rate");
    EXPECT_EQ(pList->currentIndex(), 1);
    EXPECT_EQ(pControl->pRef->GetStyle(), RefParamEditControl::eReference);

    // Choosing the other entry makes the parameter refer to it.
    pList->setFocus();
    // One step up goes from entry 1 to entry 0, so the reference moves from the inner item to
    // "Scan".
    QTest::keyClick(pList, Qt::Key_Up);
    CKzoParam chosen;
    // The reference is read with GetOriginalProperty, which gives the parameter as it is stored,
    // with its storage kind and the item it points to.
    ASSERT_TRUE(referring.GetItem()->GetOriginalProperty(100, chosen));
    EXPECT_EQ(chosen.m_pRefItem, first.GetItem());
    EXPECT_EQ(chosen.m_nStorageKind, KZO_PARAM_REFERENCE);

    // The style button takes it back to a value.
    QTest::mouseClick(pControl->pRef->GetStyleButton(), Qt::LeftButton);
    ASSERT_TRUE(referring.GetItem()->GetOriginalProperty(100, chosen));
    EXPECT_EQ(chosen.m_nStorageKind, KZO_PARAM_VALUE);
    // The form outlives this function while the composite is local to it, so the list must be
    // emptied before it ends or the form would hold a dangling pointer.
    m_form.wbItems.clear();
}

TEST_F(ParameterPage, AnItemInsideLoopsAlsoListsTheirIndicesInnermostFirstAndSelectsTheOneItUses)
{
    auto source =
        DescriptorBuilder(kTestKindA, L"Source").Param(100, L"Rate", KYV_R8, 1, 1.0).Referencing(true, false).Build();
    CKzoItemObject& scan = Object(source);
    scan.GetItem()->SetName(L"Scan");
    m_form.wbItems = {scan.GetItem()};
    auto loopInfo = DescriptorBuilder(kItemLoop, L"Loop")
                        .Param(KzoParams::Loop::kCount, L"Count", KYV_I4, 1, int32_t{1})
                        .Param(KzoParams::Loop::kIndex, L"Index", KYV_I4, 1, int32_t{0})
                        .Build();
    auto waitInfo = DescriptorBuilder(kItemDelay, L"Wait")
                        .Param(100, L"Time", KYV_R8, 1, 1.0).Location(kShownBit).Referencing(false, true)
                        .Build();
    // The items are made by their kind, so the casts must succeed; if one gives null, the
    // assertions below end the test before it is used.
    auto* pWait = dynamic_cast<CActionDelay*>(Object(waitInfo).GetItem());
    auto* pInner = dynamic_cast<CLoopItem*>(Object(loopInfo).GetItem());
    auto* pOuter = dynamic_cast<CLoopItem*>(Object(loopInfo).GetItem());
    ASSERT_NE(pWait, nullptr);
    ASSERT_NE(pInner, nullptr);
    ASSERT_NE(pOuter, nullptr);
    CActionDelay& wait = *pWait;
    CLoopItem& inner = *pInner;
    CLoopItem& outer = *pOuter;
    inner.SetName(L"Inner Loop");
    outer.SetName(L"Outer Loop");
    // The nesting is outer, inner, wait. The item in the middle must know its parent for the walk
    // outwards to find both loops.
    outer.AddChildItem(&inner);
    inner.AddChildItem(&wait);

    CKzoParam param;
    ASSERT_TRUE(wait.GetProperty(100, param));
    param.m_nStorageKind = KZO_PARAM_REFERENCE;
    // The wait refers to the outer loop, which comes last in the list, so a page that merely
    // selected the first entry or the innermost loop would fail.
    param.m_pRefItem = &outer;
    param.m_nRefParamID = KzoParams::Loop::kIndex;
    ASSERT_TRUE(wait.SetProperty(100, param, nullptr));

    auto pPage = std::make_unique<HearingPage>();
    // The page is made straight on the item, without an object; the cast names the base type so
    // that the call takes the form for an item.
    pPage->CreatePropetyPage(static_cast<CKzoItem*>(&wait));
    KzoParamControls::SControl* pControl = pPage->GetControls().ControlFromName(L"Time");
    ASSERT_NE(pControl, nullptr);
    ASSERT_NE(pControl->pRef, nullptr);
    QComboBox* pList = pControl->pRef->GetReferenceList();
    // The workbench entries come first and the loop indices after them, from the innermost
    // outwards: one from "Scan" and two from the loops make three.
    ASSERT_EQ(pList->count(), 3);
    EXPECT_EQ(pList->itemText(0), "Scan -> Rate");
    EXPECT_EQ(pList->itemText(1), "Inner Loop -> Index");
    EXPECT_EQ(pList->itemText(2), "Outer Loop -> Index");
    EXPECT_EQ(pList->currentIndex(), 2);

    // Choosing the inner loop's index makes the parameter refer to it.
    pPage->show();
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_Up);
    CKzoParam chosen;
    ASSERT_TRUE(wait.GetOriginalProperty(100, chosen));
    // The parameter ID is the same for both loops, so it is the item pointer that tells which
    // index was chosen.
    EXPECT_EQ(chosen.m_pRefItem, &inner);
    EXPECT_EQ(chosen.m_nRefParamID, KzoParams::Loop::kIndex);

    // An item outside every loop lists no index.
    EXPECT_TRUE(RefParamEditControl::EnclosingLoops(scan.GetItem()).empty());
    // The page goes before the item it shows. The children are then taken out of the loops again,
    // because each of these items belongs to its own object and is released there.
    pPage.reset();
    inner.RemoveChildItem(&wait);
    outer.RemoveChildItem(&inner);
    m_form.wbItems.clear();
}

// Two things are checked together: the open page follows a change of the workbench when its object
// says so, and the selection follows the parameter's reference and not the old position in the
// list.
TEST_F(ParameterPage, TheObjectsReferenceNoticeRebuildsTheListsOfItsOpenPagesKeepingTheChoice)
{
    auto source =
        DescriptorBuilder(kTestKindA, L"Source").Param(100, L"Rate", KYV_R8, 1, 1.0).Referencing(true, false).Build();
    auto target = DescriptorBuilder(kTestKindB, L"Target")
                      .Param(100, L"Speed", KYV_R8, 1, 1.0).Location(kShownBit).Referencing(false, true)
                      .Build();
    CKzoItemObject& first = Object(source);
    CKzoItemObject& added = Object(source);
    first.GetItem()->SetName(L"Scan");
    added.GetItem()->SetName(L"Approach");
    CKzoItemObject& referring = Object(target);
    m_form.wbItems = {first.GetItem(), referring.GetItem()};
    CKzoParam param;
    ASSERT_TRUE(referring.GetItem()->GetProperty(100, param));
    param.m_nStorageKind = KZO_PARAM_REFERENCE;
    param.m_pRefItem = first.GetItem();
    param.m_nRefParamID = 100;
    ASSERT_TRUE(referring.GetItem()->SetProperty(100, param, nullptr));
    HearingPage& page = Page(referring);
    QComboBox* pList = page.GetControls().ControlFromName(L"Speed")->pRef->GetReferenceList();
    // The list was filled when the page was made, with the one referable parameter there was at
    // that time.
    ASSERT_EQ(pList->count(), 1);

    // An item joins the workbench ahead of the one referred to.
    m_form.wbItems = {added.GetItem(), first.GetItem(), referring.GetItem()};
    referring.UpdateRefParamList();
    // The notice reaches the page through the event loop, so the list is looked at after the
    // pending events have run.
    QCoreApplication::processEvents();
    ASSERT_EQ(pList->count(), 2);
    EXPECT_EQ(pList->itemText(0), "Approach -> Rate");
    // "Scan" has moved from index 0 to index 1. Had the list kept its index, it would now show the
    // parameter as referring to "Approach".
    EXPECT_EQ(pList->currentText(), "Scan -> Rate");
    m_form.wbItems.clear();
}

TEST_F(ParameterPage, EmbeddedItemsComeBeforeTheirOwnerAndAReferableCompositeGivesItsReferableSubParameters)
{
    auto settingsInfo = DescriptorBuilder(kTestKindB, L"Settings")
                            .Param(100, L"Lines", KYV_I4, 1, int32_t{256}).Referencing(true, false)
                            .Param(101, L"Private", KYV_I4, 1, int32_t{0})
                            .Build();
    // "Window" may be referred to as a composite, but of its two parts "Start" alone is marked,
    // under its ID 1. "Stop" stays unmarked and must be left out.
    auto ownerInfo = DescriptorBuilder(kTestKindA, L"Owner")
                         .Param(100, L"Rate", KYV_R8, 1, 1.0).Referencing(true, false)
                         .Param(200, L"Window", KYV_COMPOSITE, 0).Referencing(true, false)
                         .SubParam(1, L"Start", KYV_R8, 1, 0.0)
                         .SubParam(2, L"Stop", KYV_R8, 1, 1.0)
                         .Build();
    (*ownerInfo->GetParamInfo(200)->m_pSubParamInfos)[1]->m_bReferenceAble = 1;
    // The embedded item is not made by the Object helper, so its descriptor has to be kept here.
    m_infos.push_back(settingsInfo);
    CKzoItemObject& owner = Object(ownerInfo);
    owner.GetItem()->SetName(L"Scan");
    std::unique_ptr<CKzoItem> pEmbedded = CKzoItemManager::Instance()->CreateItem(settingsInfo.get());
    ASSERT_NE(pEmbedded, nullptr);
    pEmbedded->SetName(L"Scan Settings");
    // The owner takes over the embedded item; the plain pointer that comes back is kept for the
    // comparison below.
    CKzoItem* pSettings = owner.GetItem()->AddEmbeddedItem(std::move(pEmbedded));

    // The entries are asked for directly, so no page or list is needed to check their order.
    const std::vector<RefParamEditControl::SEntry> entries =
        RefParamEditControl::ReferableParameters({owner.GetItem()});
    struct Expected {
        const wchar_t* pText;
        CKzoItem* pItem;
        int32_t nParamID;
        int32_t nCompParamID;
    };
    // A plain parameter has -1 as its composite ID. For a part of a composite the parameter ID is
    // that of the part and the composite's ID stands beside it, so "Start" is 1 within 200. The
    // composite itself gets no entry, and its name does not appear in the text.
    const Expected expected[] = {
        {L"Scan Settings -> Lines", pSettings, 100, -1},
        {L"Scan -> Rate", owner.GetItem(), 100, -1},
        {L"Scan -> Start", owner.GetItem(), 1, 200},
    };
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].strText, expected[i].pText);
        EXPECT_EQ(entries[i].pItem, expected[i].pItem);
        EXPECT_EQ(entries[i].nParamID, expected[i].nParamID);
        EXPECT_EQ(entries[i].nCompParamID, expected[i].nCompParamID);
    }
}

// Right-clicks the number field and chooses "Value Settings..." from its menu; false when the
// menu has no such entry.
bool ChooseValueSettings(CompositeEditControl& edit)
{
    // The function returns a value, so a failure is recorded with ADD_FAILURE and the false return
    // lets the caller stop.
    if (!QTest::qWaitForWindowExposed(edit.window())) {
        ADD_FAILURE() << "the field is not shown";
        return false;
    }
    // What the right button delivers to the field.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.GetEditWindow()->mapToGlobal(QPoint(5, 5)));
    // The event is sent and not posted, so it has been handled and the menu exists when this call
    // returns.
    QCoreApplication::sendEvent(edit.GetEditWindow(), &event);
    QMenu* pMenu = edit.GetContextMenu();
    if (pMenu == nullptr) {
        ADD_FAILURE() << "no context menu";
        return false;
    }
    QAction* pSettings = nullptr;
    // The entry is found by its text and not by its position, so other entries may come and go. A
    // missing entry is no failure here: a caller may expect just that.
    for (QAction* pAction : pMenu->actions())
        if (pAction->text() == QLatin1String(CompositeEditControl::kSettingsText))
            pSettings = pAction;
    if (pSettings != nullptr)
        pSettings->trigger();
    // The menu is closed even if nothing was chosen, and the pending events run, so that the next
    // call starts without an open popup.
    pMenu->close();
    QCoreApplication::processEvents();
    return pSettings != nullptr;
}

TEST_F(ParameterPage, TheNumberFieldsSettingsWriteItsUnitAndRangesWithThePageAsSender)
{
    auto info = EveryStyle();
    // The flag is set on the descriptor before the item and its page are made from it.
    info->GetParamInfo(101)->m_bUnitEditable = 1;
    CKzoItemObject& object = Object(info);
    HearingPage& page = Page(object);
    auto* pBias = ControlOf<CompositeEditControl>(page, L"Bias");
    ASSERT_NE(pBias, nullptr);
    EXPECT_FALSE(pBias->IsIncludeOn());

    // The handler does the user's work inside the open dialog. An assertion that fails in it
    // leaves just the handler, so the checks after the menu call are what end the test.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& settings = dynamic_cast<CompositeEditSettingsDlg&>(dialog);
        EXPECT_EQ(settings.windowTitle(), QStringLiteral("Value Settings"));
        EXPECT_EQ(settings.GetUnitEdit()->text(), QStringLiteral("V"));
        EXPECT_TRUE(settings.GetUnitEdit()->isEnabled());
        settings.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
        settings.GetUnitEdit()->setFocus();
        settings.GetUnitEdit()->selectAll();
        QTest::keyClicks(settings.GetUnitEdit(), "A");
        QCheckBox* pInclude = settings.GetIncludeCheck();
        QTest::mouseClick(pInclude, Qt::LeftButton, {}, QPoint(6, pInclude->height() / 2));
        // Typed backwards: the range is put in order.
        app_test::TypeInto(*settings.GetIncludeEdit(0), QStringLiteral("3"));
        app_test::TypeInto(*settings.GetIncludeEdit(1), QStringLiteral("-2"));
        // The exclude limits are typed without ticking their check box. They are stored all the
        // same, "500 m" as 0.5, but the range stays off.
        app_test::TypeInto(*settings.GetExcludeEdit(0), QStringLiteral("500 m"));
        app_test::TypeInto(*settings.GetExcludeEdit(1), QStringLiteral("1"));
        SaveTestShot(settings, "value-settings-dialog");
        QTest::mouseClick(settings.GetOkButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDOK);
    // Earlier changes are cleared, so what is checked below comes from the dialog's writes alone.
    page.results.clear();
    ASSERT_TRUE(ChooseValueSettings(*pBias));

    CKzoParam param;
    ASSERT_TRUE(object.GetItem()->GetProperty(101, param));
    EXPECT_EQ(param.m_strUnit, L"A");
    EXPECT_TRUE(param.m_bIncludeRange);
    // 3 and -2 were typed in that order; the smaller one is stored as the first limit.
    EXPECT_DOUBLE_EQ(param.m_vtIncludeLimit1.GetValue<double>(), -2.0);
    EXPECT_DOUBLE_EQ(param.m_vtIncludeLimit2.GetValue<double>(), 3.0);
    EXPECT_FALSE(param.m_bExcludeRange);
    EXPECT_DOUBLE_EQ(param.m_vtExcludeLimit1.GetValue<double>(), 0.5);
    EXPECT_DOUBLE_EQ(param.m_vtExcludeLimit2.GetValue<double>(), 1.0);
    // The field shows what it wrote, green-yellow for the range, and hears no echo of it.
    EXPECT_EQ(pBias->GetUnit(), L"A");
    EXPECT_TRUE(pBias->IsIncludeOn());
    EXPECT_EQ(pBias->GetBackColour(), QColor(173, 255, 47));
    for (int nResult : page.results)
        EXPECT_EQ(nResult, 0);

    // Cancel, and a unit that is none, change nothing.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& settings = dynamic_cast<CompositeEditSettingsDlg&>(dialog);
        // The text is changed before Cancel is pressed, so a dialog that applied its edits at once
        // would leave "B" in the item.
        settings.GetUnitEdit()->setText(QStringLiteral("B"));
        QTest::mouseClick(settings.GetCancelButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDCANCEL);
    ASSERT_TRUE(ChooseValueSettings(*pBias));
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto& settings = dynamic_cast<CompositeEditSettingsDlg&>(dialog);
        // The text holds a tab in its middle. Although OK is pressed, the item keeps "A" and its
        // include range.
        settings.GetUnitEdit()->setText(QStringLiteral("V\tx"));
        QTest::mouseClick(settings.GetOkButton(), Qt::LeftButton);
    });
    m_dialogs.Answer(IDOK);
    ASSERT_TRUE(ChooseValueSettings(*pBias));
    ASSERT_TRUE(object.GetItem()->GetProperty(101, param));
    EXPECT_EQ(param.m_strUnit, L"A");
    EXPECT_TRUE(param.m_bIncludeRange);
}

TEST_F(ParameterPage, OnlyAParameterWhoseUnitOrRangeMayChangeOffersTheSettings)
{
    // The last argument of the first Range call closes that range to editing. With its unit closed
    // as well, "Fixed" has nothing to set and no menu entry, while "Ranged" still has its range.
    auto info = DescriptorBuilder(kTestKindA, L"Fixed")
                    .Param(100, L"Fixed", KYV_R8, 1, 1.0).Unit(L"V").Range(0.0, 1.0, false).Location(kShownBit)
                    .Param(101, L"Ranged", KYV_R8, 1, 1.0).Unit(L"V").Range(0.0, 1.0).Location(kShownBit)
                    .Build();
    info->GetParamInfo(100)->m_bUnitEditable = 0;
    CKzoItemObject& object = Object(info);
    HearingPage& page = Page(object);
    auto* pFixed = ControlOf<CompositeEditControl>(page, L"Fixed");
    auto* pRanged = ControlOf<CompositeEditControl>(page, L"Ranged");
    ASSERT_NE(pFixed, nullptr);
    ASSERT_NE(pRanged, nullptr);
    EXPECT_FALSE(ChooseValueSettings(*pFixed));
    // The ranges alone: the unit is shown but cannot be changed.
    bool bUnitEnabled = true;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        bUnitEnabled = dynamic_cast<CompositeEditSettingsDlg&>(dialog).GetUnitEdit()->isEnabled();
    });
    m_dialogs.Answer(IDCANCEL);
    EXPECT_TRUE(ChooseValueSettings(*pRanged));
    EXPECT_FALSE(bUnitEnabled);
    SaveTestShot(page, "parameter-page-number-fields");
}

// Makes number parameters named P0, P1 and so on, with IDs counting up from 100, so a test can
// work out both the name and the ID from the position.
CClassRefPtr<CKzoItemInfo> ManyParameters(int nCount)
{
    DescriptorBuilder builder(kTestKindA, L"Many");
    for (int i = 0; i < nCount; ++i)
        builder.Param(100 + i, L"P" + std::to_wstring(i), KYV_R8, 1, 0.0).Location(kShownBit);
    return builder.Build();
}

TEST_F(ParameterPage, TwentyFiveParametersFlowInThreeColumnsOfTenAndEightInOne)
{
    CKzoItemObject& many = Object(ManyParameters(25));
    HearingPage& page = Page(many);
    const int nScrollBar = page.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // 25 controls need three columns: 3 times 156 gives 468, and ten rows of 48 give 480 with the
    // scroll bar below. A column's 156 are the control's 150 and 6 of spacing.
    EXPECT_EQ(page.size(), QSize(468, 480 + nScrollBar));
    // The eleventh control starts the second column at the top.
    EXPECT_EQ(page.GetControl(L"P10")->pos(), QPoint(156, 0));
    EXPECT_EQ(page.GetControl(L"P9")->pos().x(), 0);
    // Controls fill a column from top to bottom before the next begins, so P20, the 21st, starts
    // the third column at 2 times 156.
    EXPECT_EQ(page.GetControl(L"P20")->pos(), QPoint(312, 0));

    CKzoItemObject& few = Object(ManyParameters(8));
    HearingPage& small = Page(few);
    // With fewer than ten controls the page is just as high as its rows: 8 times 48 is 384, plus
    // the scroll bar.
    EXPECT_EQ(small.size(), QSize(156, 8 * 48 + nScrollBar));
}

TEST_F(ParameterPage, ThePopupHidesAndShowsControlsAndTheTileFollows)
{
    CKzoItemObject& object = Object(ManyParameters(4));
    // The tile owns the page and is local to the test, so the page is gone before TearDown
    // releases the items.
    QWidget tile;
    tile.resize(200, 300);
    HearingPage& page = Page(object, &tile);
    tile.show();
    QMenu* pMenu = page.GetPopupMenu();
    ASSERT_NE(pMenu, nullptr);
    // Finds a menu entry by its text and gives null if there is none.
    auto action = [&](const QString& text) -> QAction* {
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == text)
                return pAction;
        return nullptr;
    };
    ASSERT_NE(action("Clear All"), nullptr);
    ASSERT_TRUE(action("P2")->isChecked());

    // The height is taken before the control is hidden, as the tile has to shrink by just this
    // much and the 9 pixels of spacing.
    const int nHolder = page.GetControl(L"P2")->height();
    action("P2")->trigger();
    EXPECT_TRUE(page.GetControl(L"P2")->isHidden());
    EXPECT_EQ(tile.height(), 300 - nHolder - 9);
    action("P2")->trigger();
    EXPECT_EQ(tile.height(), 300);

    action("Clear All")->trigger();
    // All four controls go at once and each takes its height and spacing with it; selecting all
    // has to bring the tile back to exactly 300.
    EXPECT_EQ(tile.height(), 300 - 4 * (nHolder + 9));
    EXPECT_FALSE(action("P0")->isChecked());
    action("Select All")->trigger();
    EXPECT_EQ(tile.height(), 300);
    EXPECT_TRUE(action("P3")->isChecked());

    // A size class sets the width of every control.
    action("Large")->trigger();
    EXPECT_EQ(page.GetControl(L"P0")->width(), 200);
    // The page stays 6 wider than its controls, as it does with the 150 of the default size.
    EXPECT_EQ(page.width(), 206);
}

TEST_F(ParameterPage, ADragPutsAControlAtAnotherPlaceAndTheLayoutRecordsTheOrder)
{
    CKzoItemObject& object = Object(ManyParameters(3));
    HearingPage& page = Page(object);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* pFirst = dynamic_cast<PropertyHolder*>(page.GetControl(L"P0"));
    QWidget* pThird = page.GetControl(L"P2");
    // The label is the handle of the drag; the control beside it needs the mouse for itself.
    QLabel* pLabel = pFirst->findChild<QLabel*>();
    ASSERT_NE(pLabel, nullptr);
    const QPoint start(5, 5);
    // The label keeps the mouse while the button is down, so the target has to be given in the
    // label's coordinates even though it lies over another holder. The way there leads through
    // global coordinates.
    const QPoint end = pLabel->mapFromGlobal(pThird->mapToGlobal(QPoint(10, pThird->height() / 2)));
    QTest::mousePress(pLabel, Qt::LeftButton, {}, start);
    QTest::mouseMove(pLabel, end);
    QTest::mouseRelease(pLabel, Qt::LeftButton, {}, end);

    const auto& holders = page.GetPanel().GetHolders();
    ASSERT_EQ(holders.size(), 3u);
    // The control dropped on P2 takes its place and the others move up: P0, P1, P2 becomes P1, P2,
    // P0.
    EXPECT_EQ(holders[0]->GetName(), L"P1");
    EXPECT_EQ(holders[1]->GetName(), L"P2");
    EXPECT_EQ(holders[2]->GetName(), L"P0");

    CTXmlWriter writer;
    writer.Open();
    // UpdateLayout writes its entries into the element that is open, so the caller opens the root
    // before it and closes it afterwards.
    writer.StartTag(L"Layout");
    writer.CloseStartTag(0);
    page.UpdateLayout(writer);
    writer.EndTag();
    const std::wstring xml = writer.GetXml();
    // The index counts from 0 in the order on the page, not in that of the descriptor: P0 now
    // stands third and gets 2.
    EXPECT_NE(xml.find(L"<Property Name=\"P0\" Index=\"2\" Visible=\"true\" Style=\"-1\" SubStyle=\"-1\"/>"),
              std::wstring::npos);
    EXPECT_NE(xml.find(L"<Property Name=\"P1\" Index=\"0\""), std::wstring::npos);
}

TEST_F(ParameterPage, TheLayoutComesBackOnANewPageWithCompositeGroupsAndAnUnknownEntryIsPassedOver)
{
    DescriptorBuilder builder(kTestKindA, L"Grouped");
    builder.Param(100, L"Rate", KYV_R8, 1, 1.0).Location(kShownBit);
    builder.Param(101, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"A", L"B"}).Location(kShownBit);
    // A composite parameter gets one group box on the page, with controls of its own for its
    // parts.
    builder.Param(102, L"Window", KYV_COMPOSITE, 1).Location(kShownBit);
    builder.SubParam(1, L"Start", KYV_R8, 1, 0.0).SubParam(2, L"Stop", KYV_R8, 1, 1.0);
    auto info = builder.Build();
    CKzoItemObject& object = Object(info);
    HearingPage& page = Page(object);
    KzoParamControls::SControl* pGroup = page.GetControls().ControlFromName(L"Window");
    ASSERT_NE(pGroup, nullptr);
    ASSERT_NE(pGroup->pGroup, nullptr);
    EXPECT_EQ(pGroup->pGroup->title(), "Window");
    SaveTestShot(page, "params_composite");
    ASSERT_EQ(pGroup->pGroup->GetControls().GetControls().size(), 2u);

    // The user hides Mode and the group's Start and moves Rate last.
    page.GetControl(L"Mode")->hide();
    pGroup->pGroup->GetControls().ControlFromParamId(1)->pHolder->hide();
    page.GetPanel().MoveHolder(dynamic_cast<PropertyHolder*>(page.GetControl(L"Rate")), 2);

    CTXmlWriter writer;
    writer.Open();
    writer.StartTag(L"Layout");
    writer.CloseStartTag(0);
    page.UpdateLayout(writer);
    writer.EndTag();
    std::wstring xml = writer.GetXml();
    EXPECT_NE(xml.find(L"Visible=\"false\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<CompositeProperty Name=\"Window\""), std::wstring::npos);
    // The two kinds of entry spell the flag differently, "false" for a property and "FALSE" for a
    // part of a group. The new page below must understand both.
    EXPECT_NE(xml.find(L"<Parameter ID=\"1\" Index=\"0\" Visible=\"FALSE\""), std::wstring::npos);
    // An entry for a parameter the item no longer has.
    const std::wstring strGone = L"<Property Name=\"Gone\" Index=\"0\" Visible=\"true\" Style=\"-1\" SubStyle=\"-1\"/>";
    // The unknown entry is put first and claims index 0, so a reader that stopped at it, or
    // counted it, would lose or shift the entries behind it.
    xml.insert(xml.find(L"<Property "), strGone);

    // A second object from the same descriptor has a fresh page with everything visible and in the
    // original order, so each difference found later comes from the layout.
    CKzoItemObject& again = Object(info);
    HearingPage& next = Page(again);
    EXPECT_FALSE(next.IsSetLayout());
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(xml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Moves past nodes before the root element and ends with a failure if no element follows.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    ASSERT_TRUE(next.ApplyLayout(reader));
    EXPECT_TRUE(next.IsSetLayout());
    const auto& holders = next.GetPanel().GetHolders();
    // Still three holders: the unknown entry made none.
    ASSERT_EQ(holders.size(), 3u);
    EXPECT_EQ(holders[2]->GetName(), L"Rate");
    EXPECT_TRUE(next.GetControl(L"Mode")->isHidden());
    KzoParamControls::SControl* pNextGroup = next.GetControls().ControlFromName(L"Window");
    EXPECT_TRUE(pNextGroup->pGroup->GetControls().ControlFromParamId(1)->pHolder->isHidden());
    // "Stop" was never hidden, which shows that the flags are applied to each part and not to the
    // group as a whole.
    EXPECT_FALSE(pNextGroup->pGroup->GetControls().ControlFromParamId(2)->pHolder->isHidden());
}

TEST_F(ParameterPage, TheMultiPassItemsGetSpecialHoldersAndAGroupsMenuShowsAndHidesItsControls)
{
    // Both multi-pass kinds must give their controls the special holder, whose size does not
    // depend on the page.
    for (EKzoItemType eType : {kItemMPIZ, kItemMPIBias}) {
        SCOPED_TRACE(eType);
        auto info = DescriptorBuilder(eType, L"Pass").Param(100, L"Lift", KYV_R8, 1, 0.0).Location(kShownBit).Build();
        CKzoItemObject& object = Object(info);
        HearingPage& page = Page(object);
        auto* pHolder = dynamic_cast<SpecialPropertyHolder*>(page.GetControl(L"Lift"));
        ASSERT_NE(pHolder, nullptr);
        EXPECT_EQ(pHolder->size(), QSize(SpecialPropertyHolder::kWidth, SpecialPropertyHolder::kHeight));
    }

    // A group inside another page: its menu has an entry per control.
    CKzoItemObject& object = Object(ManyParameters(3));
    QWidget host;
    // The group needs no page: the functions given to its handler supply the item to write to and
    // the sender to write as.
    KzoParamControls group(&host, KzoParamControlHandler([&] { return object.GetItem(); },
                                                         [] { return SSenderInfo{5, -1}; }, [] { return false; }));
    // The call returns how many controls it made, one for each of the three parameters that have
    // the location bit.
    EXPECT_EQ(group.CreateParameterControls(kShownBit, &object, object.GetItem()), 3);
    std::vector<std::pair<int32_t, bool>> chosen;
    group.onVisibilityChosen = [&](KzoParamControls::SControl& control, bool bVisible) {
        chosen.emplace_back(control.nID, bVisible);
    };
    QMenu& menu = group.GetPopupMenu();
    ASSERT_EQ(menu.actions().size(), 3);
    // The second entry belongs to the second parameter, ID 101. Choosing it hides the control and
    // then reports the ID with the new state.
    menu.actions()[1]->trigger();
    EXPECT_TRUE(group.ControlFromParamId(101)->pHolder->isHidden());
    EXPECT_EQ(chosen, (std::vector<std::pair<int32_t, bool>>{{101, false}}));
    // The menu is asked for again, since its ticks have to match the controls each time it is
    // opened.
    EXPECT_FALSE(group.GetPopupMenu().actions()[1]->isChecked());

    // Its controls write through the group's handler.
    auto* pEdit = dynamic_cast<CompositeEditControl*>(group.ControlFromParamId(100)->pValue);
    ASSERT_NE(pEdit, nullptr);
    EXPECT_TRUE(group.GetHandler().WriteNumber(100, 4.0));
    EXPECT_EQ(Number(object, 100), 4.0);
}

TEST_F(ParameterPage, LimitsRangesAndOptionsChangedInTheModelReachTheirControls)
{
    CKzoItemObject& object = Object(EveryStyle());
    HearingPage& page = Page(object);
    CKzoItem& item = *object.GetItem();
    SSenderInfo elsewhere{77, -1};
    auto* pBias = ControlOf<CompositeEditControl>(page, L"Bias");
    ASSERT_NE(pBias, nullptr);
    // The limit from the descriptor is checked first, so that the 3.0 below is known to come from
    // the model's change.
    EXPECT_DOUBLE_EQ(pBias->GetMaximum(), 10.0);
    ASSERT_TRUE(item.SetMinMaxValue(101, KYVVARIANT(-2.0), KYVVARIANT(3.0), &elsewhere));
    EXPECT_DOUBLE_EQ(pBias->GetMinimum(), -2.0);
    EXPECT_DOUBLE_EQ(pBias->GetMaximum(), 3.0);

    // Setting the limits and switching the range on are two separate calls; the field shows the
    // range's colour after the second.
    ASSERT_TRUE(item.SetIncludeLimits(101, -1.0, 1.0, &elsewhere));
    ASSERT_TRUE(item.SetIncludeRange(101, true, &elsewhere));
    EXPECT_TRUE(pBias->IsIncludeOn());
    EXPECT_DOUBLE_EQ(pBias->GetIncludeLimit2(), 1.0);
    EXPECT_EQ(pBias->GetBackColour(), QColor(173, 255, 47));

    item.SetParamOptions(100, {{0, L"Slow"}, {1, L"Fast"}}, &elsewhere);
    auto* pMode = ControlOf<QComboBox>(page, L"Mode");
    // The new options replace the three old ones and are not added to them.
    ASSERT_EQ(pMode->count(), 2);
    EXPECT_EQ(pMode->itemText(1), "Fast");
}

}  // namespace
}  // namespace App
