// The hand-made pages of condition, watch and LabVIEW items as a user works them, and their rows of
// the page choice.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ConditionItemPropertyPage.h"
#include "app/ItemPageKinds.h"
#include "app/KzoADCPage.h"
#include "app/KzoItemObject.h"
#include "app/KzoLabviewItemPage.h"
#include "app/KzoPinPropertyPage.h"
#include "app/CompositeEditControl.h"
#include "app/MainFormCallbacks.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

// A page is asked for by location, while a descriptor marks where a parameter appears with a bit.
// These two constants are the two forms and cannot be exchanged.
constexpr int kOnTile = KzoItemPropertyPageBase::kDashboardLocation;
constexpr uint8_t kOnTileBit = 8;
constexpr int32_t kChannel = KzoParams::Condition::kMonitorChannel;

// A hardware block whose outputs can be watched.
class MonitoredBlock : public CKzoItem {
public:
    bool HaveMonitorablePins() override { return true; }
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override
    {
        for (const auto& pPin : GetOutputPins())
            pPins->push_back(pPin.get());
    }
};

// Puts one block with the outputs "Amplitude" and "Phase" on the workbench of a recorded main
// form. The pages fill their channel lists from it, so the block must be in place before a page is
// created.
class ItemKindPage : public testing::Test {
protected:
    void SetUp() override
    {
        SetUiHandOffDispatcher(&m_dispatcher);
        SetMainFormCallbacks(&m_form);
        m_blockInfo = DescriptorBuilder(kTestKindB, L"Block")
                          .OutPin(kTestPinOut2, L"Amplitude")
                          .OutPin(kTestPinOut4, L"Phase")
                          .Build();
        ASSERT_TRUE(m_block.Create(50, m_blockInfo.get()));
        m_form.wbItems = {&m_block};
    }
    void TearDown() override
    {
        // The block leaves the workbench and the items are released while the main form and the
        // dispatcher are still installed, since releasing an item may still need them.
        m_form.wbItems.clear();
        for (const CTRefPtr<CKzoItemObject>& object : m_objects)
            object->SetItem(nullptr);
        SetMainFormCallbacks(nullptr);
        SetUiHandOffDispatcher(nullptr);
    }

    // A condition whose channel holds value and second value (tag 0 for none).
    CKzoItemObject& Condition(int32_t nIndex, KYVVARIANT vtSecond)
    {
        auto info = DescriptorBuilder(kItemCondition, L"Condition")
                        .Param(kChannel, L"Monitor Channel", KYV_I4, 0, int32_t{0})
                        .Location(kOnTileBit)
                        .Build();
        m_infos.push_back(info);
        CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
        EXPECT_TRUE(object->CreateItem(static_cast<int32_t>(m_objects.size() + 1), info.get()));
        CKzoParam param;
        // Reads the whole parameter first and changes two fields, so that its other fields go back
        // as they were.
        object->GetItem()->GetProperty(kChannel, param);
        param.m_vtValue = KYVVARIANT(nIndex);
        param.m_vtValueEx = vtSecond;
        object->GetItem()->SetProperty(kChannel, param, nullptr);
        m_objects.push_back(object);
        return *object;
    }

    // Returns a copy of the present state, so it has to be called again after each change.
    static CKzoParam Channel(CKzoItemObject& object)
    {
        CKzoParam param;
        object.GetItem()->GetProperty(kChannel, param);
        return param;
    }

    static std::vector<std::wstring> Texts(const QComboBox& combo)
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < combo.count(); ++i)
            texts.push_back(combo.itemText(i).toStdWString());
        return texts;
    }

    CUiDispatcher m_dispatcher;
    RecordingMainForm m_form;
    RecordingDialogs m_dialogs;
    CClassRefPtr<CKzoItemInfo> m_blockInfo;
    MonitoredBlock m_block;
    // Keeps the descriptors for as long as the fixture lives. m_objects is declared after it and
    // is destroyed before it.
    std::vector<CClassRefPtr<CKzoItemInfo>> m_infos;
    std::vector<CTRefPtr<CKzoItemObject>> m_objects;
};

// The list has nine fixed entries followed by the block's pins. A fixed entry's code is the
// negative of its index plus one, so index 2, "Pause", has -3; a pin's code is its pin type.
TEST_F(ItemKindPage, AConditionListsTheFixedChannelsThenThePinsAndStoresIndexAndCode)
{
    // Only the second pin gets a label, so the list shows both forms: the plain name "Amplitude",
    // and "Phase(Theta)" with the label in brackets.
    m_block.GetOutputPins()[1]->SetLabel(L"Theta");
    CKzoItemObject& object = Condition(0, KYVVARIANT());
    ConditionItemPropertyPage page(kOnTile);
    page.CreatePropetyPage(&object);
    QComboBox* pList = page.GetMonitorChannelList();
    ASSERT_NE(pList, nullptr);
    const std::vector<std::wstring> expected = {L"None",          L"Stop",
                                                L"Pause",         L"StopAtEnd",
                                                L"InterruptProcedure", L"ScanParamChange",
                                                L"LmqSHandshake", L"HardwareException?",
                                                L"FastSweepAbort?", L"Amplitude",
                                                L"Phase(Theta)"};
    EXPECT_EQ(Texts(*pList), expected);
    const std::vector<int32_t> codes = {-1, -2, -3, -4, -5, -6, -7, -8, -9, kTestPinOut2, kTestPinOut4};
    EXPECT_EQ(page.GetEntryCodes(), codes);
    // Without a second value the stored index names the entry, which gives it its code.
    EXPECT_EQ(pList->currentIndex(), 0);
    EXPECT_EQ(Channel(object).m_vtValueEx.GetValue<int32_t>(), -1);

    page.show();
    pList->setFocus();
    // Ten steps from index 0 reach index 10, the last of eleven entries. Each key press stores at
    // once, and both index and code have to follow.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(pList, Qt::Key_Down);
    EXPECT_EQ(Channel(object).m_vtValue.GetValue<int32_t>(), 10);
    EXPECT_EQ(Channel(object).m_vtValueEx.GetValue<int32_t>(), kTestPinOut4);
    QTest::keyClick(pList, Qt::Key_Home);
    EXPECT_EQ(Channel(object).m_vtValueEx.GetValue<int32_t>(), -1);
}

// When index and code disagree, the code wins. Pins may come and go and shift the indexes, while a
// pin type still names the same pin.
TEST_F(ItemKindPage, AStoredPinTypeSelectsItsPinAndCorrectsAWrongIndexAndAGonePinShowsNone)
{
    // Index 3 would be "StopAtEnd", but the code names the second pin, which stands at nine fixed
    // entries plus one, index 10. Opening the page also corrects the stored index.
    CKzoItemObject& object = Condition(3, KYVVARIANT(int32_t{kTestPinOut4}));
    ConditionItemPropertyPage page(kOnTile);
    page.CreatePropetyPage(&object);
    EXPECT_EQ(page.GetMonitorChannelList()->currentIndex(), 10);
    EXPECT_EQ(Channel(object).m_vtValue.GetValue<int32_t>(), 10);

    // Index 9 would be "Amplitude", a valid entry, yet the code names a pin the block does not
    // have. The page shows "None" instead of falling back to the index.
    CKzoItemObject& gone = Condition(9, KYVVARIANT(int32_t{kTestPinOut6}));
    ConditionItemPropertyPage other(kOnTile);
    other.CreatePropetyPage(&gone);
    EXPECT_EQ(other.GetMonitorChannelList()->currentText(), "None");

    // A change from elsewhere selects again without writing back.
    CKzoParam param = Channel(object);
    param.m_vtValue = KYVVARIANT(int32_t{2});
    param.m_vtValueEx = KYVVARIANT(int32_t{-3});
    // A sender that is not the page. The page therefore treats the change as foreign and moves its
    // selection to "Pause", the entry for both index 2 and code -3.
    SSenderInfo elsewhere{77, -1};
    object.GetItem()->SetProperty(kChannel, param, &elsewhere);
    EXPECT_EQ(page.GetMonitorChannelList()->currentText(), "Pause");
}

// A watch differs from a condition in two ways: it has no fixed channels besides "None", and it
// stores the pin type in the first value instead of an index. The label "Theta" is set to show
// that a watch leaves it out.
TEST_F(ItemKindPage, AWatchListsNoneAndThePinsByNameAndStoresThePinType)
{
    m_block.GetOutputPins()[1]->SetLabel(L"Theta");
    CKzoItemObject& object = Condition(kTestPinOut4, KYVVARIANT());
    WatchItemPropertyPage page(kOnTile);
    page.CreatePropetyPage(&object);
    QComboBox* pList = page.GetMonitorChannelList();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(Texts(*pList), (std::vector<std::wstring>{L"None", L"Amplitude", L"Phase"}));
    // The stored pin type selects the entry: "None", "Amplitude", "Phase", so the second pin is
    // index 2.
    EXPECT_EQ(pList->currentIndex(), 2);
    page.show();
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_Up);
    EXPECT_EQ(Channel(object).m_vtValue.GetValue<int32_t>(), kTestPinOut2);
    QTest::keyClick(pList, Qt::Key_Up);
    // "None" is stored as -1, not as its index 0.
    EXPECT_EQ(Channel(object).m_vtValue.GetValue<int32_t>(), -1);
}

TEST_F(ItemKindPage, TheLabviewPageEditsTheViFileAndItsSwitchesAndTheChoiceOffersItTitled)
{
    // The page choice looks the kind up among the registered ones, so registration has to come
    // before the page is asked for.
    RegisterItemPageKinds();
    auto info = DescriptorBuilder(kItemExternalLabVIEW, L"LabVIEW")
                    .Param(KzoParams::ExternalLabVIEW::kVIFileName, L"VI File Name", KYV_BSTR, 4, std::wstring(L"old.vi"))
                    .Param(KzoParams::ExternalLabVIEW::kEnable, L"Enable", KYV_BOOL, 5, false)
                    .Param(KzoParams::ExternalLabVIEW::kWaitForCompletion, L"Wait for Completion", KYV_BOOL, 5, false)
                    .Build();
    m_infos.push_back(info);
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(40, info.get()));
    m_objects.push_back(object);
    auto pBase = KzoItemPropertyPage::GetDashBoardPage(object.Get(), kItemExternalLabVIEW, 1);
    auto* pPage = dynamic_cast<KzoLabviewItemPage*>(pBase.get());
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->windowTitle(), "DashBoard");
    pPage->show();
    EXPECT_EQ(pPage->GetFileEdit()->text(), "old.vi");
    SaveTestShot(*pPage, "params_labview");

    CKzoItem& item = *object->GetItem();
    // Reads from the item and not from the page, so the checks prove that an edit was stored and
    // not merely displayed.
    auto text = [&](int32_t nID) {
        CKzoParam param;
        item.GetProperty(nID, param);
        return param.GetStringValue();
    };
    QLineEdit* pFile = pPage->GetFileEdit();
    pFile->setFocus();
    pFile->selectAll();
    QTest::keyClicks(pFile, "/data/run.vi");
    // Return completes the edit; the typed text is expected in the item right after it.
    QTest::keyClick(pFile, Qt::Key_Return);
    EXPECT_EQ(text(KzoParams::ExternalLabVIEW::kVIFileName), L"/data/run.vi");

    // The handler and the answer are set before the click, because the click opens the dialog and
    // does not return until it is closed. The handler checks the filter and picks the file while
    // the dialog is open.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* pDialog = dynamic_cast<QFileDialog*>(&dialog)) {
            EXPECT_TRUE(pDialog->nameFilters().front().startsWith("VI Files (*.vi)"));
            pDialog->selectFile(QStringLiteral("/tmp/other.vi"));
        }
    });
    m_dialogs.Answer(IDOK);
    QTest::mouseClick(pPage->GetBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(text(KzoParams::ExternalLabVIEW::kVIFileName), L"/tmp/other.vi");

    QCheckBox* pEnable = pPage->GetEnableCheck();
    // Clicks six pixels from the left edge, on the box itself. A click in the middle of a
    // stretched check box can land beyond its text and do nothing.
    QTest::mouseClick(pEnable, Qt::LeftButton, {}, QPoint(6, pEnable->height() / 2));
    EXPECT_TRUE(item.GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kEnable).value_or(false));
    QCheckBox* pWait = pPage->GetWaitCheck();
    QTest::mouseClick(pWait, Qt::LeftButton, {}, QPoint(6, pWait->height() / 2));
    EXPECT_TRUE(item.GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kWaitForCompletion).value_or(false));

    // A change from elsewhere is shown.
    SSenderInfo elsewhere{77, -1};
    // Switched off under a foreign sender after the click had switched it on, so the page has to
    // take the mark away by itself.
    item.SetBoolPropertyValue(KzoParams::ExternalLabVIEW::kEnable, false, &elsewhere);
    EXPECT_FALSE(pEnable->isChecked());
}

// The multiplexer list doubles as the editor of channel names: typing renames the selected entry
// and does not select or add one.
TEST_F(ItemKindPage, TheConverterPageRenamesTheSelectedChannelWithATypedNameAndShowsTheUnitAtTheOffset)
{
    auto info = DescriptorBuilder(kItemADC1, L"ADC")
                    .Param(100, L"Multiplexer", KYV_I4, 0, int32_t{1})
                    .Options({L"Ch 0", L"Ch 1", L"Ch 2"})
                    .Location(kOnTileBit)
                    .Param(103, L"Offset", KYV_R8, 1, 0.0)
                    .Range(-10.0, 10.0)
                    .Unit(L"V")
                    .Location(kOnTileBit)
                    .Param(104, L"Unit", KYV_BSTR, 4, std::wstring(L"V"))
                    .Location(kOnTileBit)
                    .Param(KzoADCPage::kChannelName, L"Channel Name", KYV_BSTR, 4, std::wstring())
                    .Build();
    m_infos.push_back(info);
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(70, info.get()));
    m_objects.push_back(object);
    KzoADCPage page(kOnTile);
    page.CreatePropetyPage(object.Get());
    QComboBox* pList = page.GetMultiplexerList();
    ASSERT_NE(pList, nullptr);
    ASSERT_TRUE(pList->isEditable());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Entry 1 is selected from the descriptor's value, so "Height" replaces "Ch 1", and the
    // neighbours and the selection stay as they were.
    pList->lineEdit()->setFocus();
    pList->lineEdit()->selectAll();
    QTest::keyClicks(pList->lineEdit(), "Height");
    QTest::keyClick(pList->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Texts(*pList), (std::vector<std::wstring>{L"Ch 0", L"Height", L"Ch 2"}));
    EXPECT_EQ(pList->currentIndex(), 1);
    CKzoParam name;
    ASSERT_TRUE(object->GetItem()->GetProperty(KzoADCPage::kChannelName, name));
    EXPECT_EQ(name.GetStringValue(), L"Height");
    // The stored parameter is checked for its name as well as its value, since the page also sets
    // the record name under which the channel name is kept.
    EXPECT_EQ(name.m_strName, KzoADCPage::kChannelNameRecord);
    EXPECT_EQ(pList->count(), 3) << "a typed name is not added";

    // A name set on the item replaces the entry without echo.
    name.m_vtValue = KYVVARIANT(std::wstring(L"Depth"));
    // Calls the page's handler directly with a default sender, as if the item had reported the
    // change. The result 1 says that the page handled it.
    EXPECT_EQ(page.OnItemPropertyChanged(KzoADCPage::kChannelName, name, SSenderInfo{}), 1);
    EXPECT_EQ(pList->itemText(1), "Depth");

    // Letters only in the unit; what is typed shows at the offset.
    QLineEdit* pUnit = page.GetUnitEdit();
    ASSERT_NE(pUnit, nullptr);
    ASSERT_NE(page.GetOffsetEdit(), nullptr);
    pUnit->setFocus();
    pUnit->selectAll();
    // The digit is refused while typing, so "n4m" leaves "nm". No Return follows, which shows that
    // the offset's unit follows each keystroke.
    QTest::keyClicks(pUnit, "n4m");
    EXPECT_EQ(pUnit->text(), "nm");
    EXPECT_EQ(page.GetOffsetEdit()->GetUnit(), L"nm");
    SaveTestShot(page, "adc-page");
}

// Asks for two pages of the same condition object. The kind passed in makes the difference, not
// the object, and the cast to the watch page rules out that the condition row gives that one.
TEST_F(ItemKindPage, TheConditionAndWatchRowsOfThePageChoiceGiveTheirPages)
{
    RegisterItemPageKinds();
    CKzoItemObject& object = Condition(0, KYVVARIANT());
    auto pCondition = KzoItemPropertyPage::GetDashBoardPage(&object, kItemCondition, kOnTile);
    EXPECT_NE(dynamic_cast<ConditionItemPropertyPage*>(pCondition.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WatchItemPropertyPage*>(pCondition.get()), nullptr);
    auto pWatch = KzoItemPropertyPage::GetDashBoardPage(&object, kItemWatch, kOnTile);
    EXPECT_NE(dynamic_cast<WatchItemPropertyPage*>(pWatch.get()), nullptr);
}

// The descriptor declares the output "Signal" before the input "Drive" and gives both a parameter
// with the id 100. This shows the sorting of inputs before outputs, and that a parameter is
// identified by pin type and id together.
TEST_F(ItemKindPage, PinPagesShowThePinsWithParametersInputsFirstWriteToThePinAndTakeItsLimits)
{
    auto info = DescriptorBuilder(kTestKindA, L"Pins")
                    .InPin(kTestPinIn1, L"Plain In")
                    .OutPin(kTestPinOut2, L"Signal")
                    .PinParam(100, L"Gain", KYV_R8, 1, 1.0)
                    .InPin(kTestPinIn3, L"Drive")
                    .PinParam(100, L"Offset", KYV_R8, 1, 0.0)
                    .Build();
    m_infos.push_back(info);
    CTRefPtr<CKzoItemObject> object(new CKzoItemObject);
    ASSERT_TRUE(object->CreateItem(60, info.get()));
    m_objects.push_back(object);
    KzoPinPropertyPageGroup group(1);
    group.CreatePropetyPage(object.Get());
    EXPECT_TRUE(group.HasProperties());
    const QList<QGroupBox*> boxes = group.findChildren<QGroupBox*>();
    std::vector<QString> titles;
    for (QGroupBox* pBox : boxes)
        titles.push_back(pBox->title());
    // The outer box comes first, then one box per pin with parameters. "Plain In" has none and
    // therefore gets neither a box nor a page.
    EXPECT_EQ(titles, (std::vector<QString>{"Pin Properties", "Drive", "Signal"}));
    EXPECT_EQ(group.GetPinPage(kTestPinIn1), nullptr);
    KzoPinPropertyPage* pSignal = group.GetPinPage(kTestPinOut2);
    ASSERT_NE(pSignal, nullptr);

    group.show();
    group.activateWindow();
    // Typed keys need an active window with the focus, so the test waits for activation before it
    // uses the editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&group));
    auto* pEdit = dynamic_cast<CompositeEditControl*>(pSignal->GetPropertyControl(L"Gain"));
    ASSERT_NE(pEdit, nullptr);
    QLineEdit* pWindow = pEdit->GetEditWindow();
    pWindow->setFocus();
    pWindow->selectAll();
    QTest::keyClicks(pWindow, "2.5");
    QTest::keyClick(pWindow, Qt::Key_Return);
    CKzoParam param;
    // Read from the pin itself, since the page writes there and not to the item's parameters.
    ASSERT_TRUE(pSignal->GetPin().GetProperty(100, param));
    EXPECT_DOUBLE_EQ(param.m_vtValue.GetValue<double>(), 2.5);

    // The limits reach the page of that pin only.
    param.m_vtMin = KYVVARIANT(-0.5);
    param.m_vtMax = KYVVARIANT(4.25);
    EXPECT_EQ(group.OnPinPropertyMinMaxChanged(kTestPinOut2, 100, param, SSenderInfo{}), 1);
    EXPECT_DOUBLE_EQ(pEdit->GetMinimum(), -0.5);
    EXPECT_DOUBLE_EQ(pEdit->GetMaximum(), 4.25);
    // This pin has no page, so the group answers 0 for not handled, although the id 100 exists on
    // the other two pins.
    EXPECT_EQ(group.OnPinPropertyMinMaxChanged(kTestPinIn1, 100, param, SSenderInfo{}), 0);
}

}  // namespace
}  // namespace App
