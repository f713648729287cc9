// The number field and the holders of the parameter controls, typed into and looked at as a user
// does.
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/KzoParamControlHandler.h"
#include "app/PropertyHolder.h"
#include "app/ResizableControl.h"
#include "kzo/model/KzoParamInfo.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace App {
namespace {

// The field shares its window with a plain line edit, so that a test can move the focus away from
// it. Each value the field reports is kept in m_values, which lets a test check how often it spoke
// as well as what it said.
class CompositeEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_host);
        m_pEdit = new CompositeEditControl(&m_host);
        m_pOther = new QLineEdit(&m_host);
        pLayout->addWidget(m_pEdit);
        pLayout->addWidget(m_pOther);
        m_host.resize(220, 80);
        m_pEdit->SetUnit(L"V");
        m_pEdit->SetDecimals(3);
        // Every test starts at 1.0 V with three decimals. The value is set before the handler is
        // added, so this first setting cannot appear in m_values.
        m_pEdit->SetValue(1.0);
        m_pEdit->AddValueChangedHandler([this](CompositeEditControl&, double dValue) { m_values.push_back(dValue); });
        m_host.show();
        m_host.activateWindow();
        // Keyboard focus needs an active window; without this wait the typed keys could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    }

    // Selecting everything first makes the typed text replace the old value and not extend it;
    // Return commits it.
    void Type(const QString& text)
    {
        QLineEdit* pWindow = m_pEdit->GetEditWindow();
        pWindow->setFocus();
        pWindow->selectAll();
        QTest::keyClicks(pWindow, text);
        QTest::keyClick(pWindow, Qt::Key_Return);
    }

    RecordingDialogs m_dialogs;
    std::vector<double> m_values;
    // Owns the field and the line edit. It is declared after m_values and so destroyed before it,
    // which keeps the list alive should the field still report while it goes away.
    QWidget m_host;
    CompositeEditControl* m_pEdit = nullptr;
    QLineEdit* m_pOther = nullptr;
};

TEST_F(CompositeEditTest, TypedValuesReachTheListenersInBaseUnits)
{
    struct Case {
        const char* typed;
        double value;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"12.5 mV", 0.0125, L"12.500 mV"},
        {"2k", 2000.0, L"2.000 kV"},
        {"-3 V", -3.0, L"-3.000 V"},
    };
    // A prefix scales the number and the display picks one in turn: "2k" is 2 times 1000, so
    // listeners get 2000.0 and the field shows "2.000 kV", adding the unit that was left out. Each
    // case differs from the value before it, as an unchanged value would not be reported at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_values.clear();
        Type(c.typed);
        ASSERT_EQ(m_values.size(), 1u);
        EXPECT_DOUBLE_EQ(m_values[0], c.value);
        EXPECT_DOUBLE_EQ(m_pEdit->GetValue(), c.value);
        EXPECT_EQ(m_pEdit->GetText(), c.shown);
    }
}

TEST_F(CompositeEditTest, SettingTheValueOrLeavingItUnchangedTellsNobody)
{
    m_pEdit->SetValue(0.5);
    EXPECT_EQ(m_pEdit->GetText(), L"500.000 mV");
    // "500 mV" is read as 0.5, which the field already holds, so neither Return nor the loss of
    // focus that follows may report it.
    Type("500 mV");
    m_pOther->setFocus();
    EXPECT_TRUE(m_values.empty());
}

TEST_F(CompositeEditTest, LimitsKeepTypedValuesInside)
{
    m_pEdit->SetMinMax(-1.0, 2.0);
    // 5 lies above the maximum of 2.0, so the field takes 2.0 and tells its listeners that, once,
    // and not the number typed.
    Type("5");
    ASSERT_EQ(m_values.size(), 1u);
    EXPECT_DOUBLE_EQ(m_values[0], 2.0);
    EXPECT_DOUBLE_EQ(m_pEdit->GetValue(), 2.0);
}

TEST_F(CompositeEditTest, ActiveRangeColoursTheFieldGreenYellowOverTheHighlight)
{
    // The unmarked colour is asked of the field and not written down, since it can depend on the
    // style in use.
    const QColor plain = m_pEdit->GetBackColour();
    const QColor rangeColour(173, 255, 47);
    const QColor yellow(255, 255, 0);
    m_pEdit->SetHighlight(true);
    EXPECT_EQ(m_pEdit->GetBackColour(), yellow);
    // The colour tells that a range is switched on, not that the value lies in it: the field holds
    // 1.0, outside 0.1 to 0.9. The range wins over the highlight, and yellow returns once both
    // ranges are off because the highlight was never taken away.
    m_pEdit->SetIncludeRange(0.1, 0.9, true);
    EXPECT_EQ(m_pEdit->GetBackColour(), rangeColour);
    EXPECT_TRUE(m_pEdit->IsIncludeOn());
    EXPECT_DOUBLE_EQ(m_pEdit->GetIncludeLimit2(), 0.9);
    m_pEdit->SetIncludeRange(0.1, 0.9, false);
    m_pEdit->SetExcludeRange(0.2, 0.3, true);
    EXPECT_EQ(m_pEdit->GetBackColour(), rangeColour);
    m_pEdit->SetExcludeRange(0.2, 0.3, false);
    EXPECT_EQ(m_pEdit->GetBackColour(), yellow);
    m_pEdit->SetHighlight(false);
    EXPECT_EQ(m_pEdit->GetBackColour(), plain);

    // What a person sees: the middle of the field is painted in the range colour.
    m_pEdit->SetIncludeRange(0.1, 0.9, true);
    const QImage image = m_pEdit->grab().toImage();
    SaveTestShot(image, "composite-edit");
    // This reads a painted pixel, so it also catches a field that reports the colour without
    // drawing it.
    EXPECT_EQ(image.pixelColor(image.width() * 3 / 5, image.height() / 2), rangeColour);
}

// Makes a descriptor with nothing but an ID and a name. The caller keeps the returned reference,
// since the holders are handed the bare pointer.
CClassRefPtr<CKzoParamInfo> Descriptor(int32_t nID, const wchar_t* pszName)
{
    CClassRefPtr<CKzoParamInfo> pInfo(new CKzoItemParamInfo);
    pInfo->m_nID = nID;
    pInfo->m_strName = pszName;
    return pInfo;
}

TEST(PropertyHolder, NamedByTheParameterLabelledAndCarryingItsDescriptor)
{
    QWidget host;
    auto pInfo = Descriptor(101, L"Mode");
    // The name and the label differ here on purpose: the name is what findChild looks up, the
    // label is what the user reads.
    auto* pHolder = new PropertyHolder(pInfo.get(), L"Mode", L"Scan Mode", &host);
    auto* pControl = new QLineEdit;
    // The control was made without a parent; the holder becomes its parent and with that its
    // owner.
    pHolder->SetControl(pControl);
    // The width given for the control becomes the width of the whole holder, while the height
    // stays fixed.
    pHolder->SetControlWidth(150);
    EXPECT_EQ(host.findChild<PropertyHolder*>("Mode"), pHolder);
    EXPECT_EQ(pHolder->GetControl(), pControl);
    EXPECT_EQ(pControl->parent(), pHolder);
    EXPECT_EQ(pHolder->GetDescriptor(), pInfo.get());
    EXPECT_EQ(pHolder->GetLabel(), L"Scan Mode");
    EXPECT_EQ(pHolder->width(), 150);
    EXPECT_EQ(pHolder->height(), PropertyHolder::kHolderHeight);
    host.show();
    pHolder->SetLabelVisible(false);
    EXPECT_FALSE(pHolder->IsLabelVisible());
    pHolder->SetLabel(L"Mode");
    EXPECT_EQ(pHolder->findChild<QLabel*>()->text(), "Mode");

    // The label is not cut off in the holder's width.
    pHolder->SetLabelVisible(true);
    const QLabel* pLabel = pHolder->findChild<QLabel*>();
    // The size hint is the room the label's text asks for; if it were wider than the holder the
    // text would be cut.
    EXPECT_LE(pLabel->sizeHint().width(), pHolder->width());
    SaveTestShot(*pHolder, "holder");
}

TEST(PropertyHolder, SpecialHolderKeepsItsOwnSize)
{
    QWidget host;
    auto pInfo = Descriptor(3, L"Rate");
    auto* pHolder = new SpecialPropertyHolder(pInfo.get(), L"Rate", L"Rate", &host);
    pHolder->SetControl(new CompositeEditControl);
    // The 250 asked for has no effect on this kind of holder, unlike the 150 above.
    pHolder->SetControlWidth(250);
    EXPECT_EQ(pHolder->size(), QSize(SpecialPropertyHolder::kWidth, SpecialPropertyHolder::kHeight));
    host.resize(200, 40);
    host.show();
    SaveTestShot(*pHolder, "special-holder");
}

}  // namespace
}  // namespace App

namespace App {
namespace {

TEST(PropertyHolder, ColumnOfControlsAtTheSmallestWidthShowsWholeLabels)
{
    QWidget host;
    auto* pLayout = new QVBoxLayout(&host);
    pLayout->setSpacing(6);
    const wchar_t* labels[] = {L"Monitor Channel", L"Mode", L"Rate"};
    std::vector<CClassRefPtr<CKzoParamInfo>> infos;
    std::vector<PropertyHolder*> holders;
    for (const wchar_t* pszLabel : labels) {
        // The descriptors stay in the vector while their holders are checked. All carry ID 1,
        // which does no harm as the test goes by name and label.
        infos.push_back(Descriptor(1, pszLabel));
        auto* pHolder = new PropertyHolder(infos.back().get(), pszLabel, pszLabel, &host);
        auto* pEdit = new CompositeEditControl;
        pEdit->SetUnit(L"V");
        pEdit->SetValue(0.0125);
        pHolder->SetControl(pEdit);
        pHolder->SetControlWidth(100);
        pLayout->addWidget(pHolder);
        holders.push_back(pHolder);
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (PropertyHolder* pHolder : holders) {
        SCOPED_TRACE(QString::fromStdWString(pHolder->GetLabel()).toStdString());
        const QLabel* pLabel = pHolder->findChild<QLabel*>();
        EXPECT_LE(pLabel->sizeHint().width(), pHolder->width());
    }
    SaveTestShot(host, "holder-column");
}

TEST(ParamControlHandlerTest, OnlyAWholeFiniteNumberIsTakenFromTextForANumericParameter)
{
    struct Case {
        const wchar_t* pText;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {L"7", 7.0},         {L" 2.5 ", 2.5},   {L"-1e3", -1000.0}, {L"true", 1.0},
        {L"False", 0.0},     {L"", std::nullopt}, {L"   ", std::nullopt}, {L"seven", std::nullopt},
        {L"7 V", std::nullopt}, {L"inf", std::nullopt}, {L"nan", std::nullopt}, {L"1,5", std::nullopt},
    };
    // Spaces around a number are dropped and the words true and false count as 1 and 0 in either
    // case of the first letter. The whole text must be the number: "7 V" and "1,5" begin with a
    // valid one and are still refused, as are infinity and NaN.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.pText).toStdString());
        EXPECT_EQ(KzoParamControlHandler::NumberFromText(c.pText), c.expected);
    }
}

TEST(ResizableControlTest, DraggingTheGripSizesThePanelWithinItsMinimumAndTheContentFollows)
{
    QWidget host;
    host.resize(400, 400);
    auto* pPanel = new ResizableControl(L"Multi-pass Z", &host);
    pPanel->setGeometry(10, 10, 188, 300);
    auto* pContent = new QLabel(QStringLiteral("Page"));
    pPanel->SetContent(pContent);
    std::vector<QSize> sizes;
    pPanel->onResized = [&sizes](ResizableControl&, QSize size) { sizes.push_back(size); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(pContent->parentWidget(), pPanel);
    EXPECT_EQ(pContent->geometry(), pPanel->ContentRect());
    // The panel keeps a border on both sides, so the content is narrower than the panel's 188 by
    // twice that border.
    EXPECT_EQ(pContent->width(), 188 - 2 * ResizableControl::kBorder);

    // The three events go to the panel in its own coordinates. Its top left corner stays in place
    // while it is sized, so the end point remains valid as the panel grows or shrinks.
    const auto drag = [pPanel](QPoint start, QPoint delta) {
        QTest::mousePress(pPanel, Qt::LeftButton, {}, start);
        QTest::mouseMove(pPanel, start + delta);
        QTest::mouseRelease(pPanel, Qt::LeftButton, {}, start + delta);
    };
    const QPoint grip = pPanel->GripRect().center();
    // 40 to the right and 50 up turn 188 by 300 into 228 by 250. The callback comes once for the
    // whole drag.
    drag(grip, QPoint(40, -50));
    EXPECT_EQ(pPanel->size(), QSize(228, 250));
    EXPECT_EQ(pContent->geometry(), pPanel->ContentRect());
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.back(), QSize(228, 250));
    SaveTestShot(host, "resizable-control");

    // Never below its minimum.
    drag(pPanel->GripRect().center(), QPoint(-1000, -1000));
    EXPECT_EQ(pPanel->size(), ResizableControl::kDefaultMinimum);
    // A press away from the grip sizes nothing.
    drag(QPoint(5, 5), QPoint(50, 50));
    EXPECT_EQ(pPanel->size(), ResizableControl::kDefaultMinimum);
    // The second report is from the drag that stopped at the minimum; the press away from the grip
    // added none.
    EXPECT_EQ(sizes.size(), 2u);

    // New content takes the place of the old.
    QPointer<QLabel> pOld(pContent);
    pPanel->SetContent(new QLabel(QStringLiteral("Other")));
    // A QPointer turns null when its object is destroyed. No events ran in between, so the old
    // content was deleted at once and not left for later.
    EXPECT_TRUE(pOld.isNull());
    EXPECT_EQ(pPanel->GetContent()->geometry(), pPanel->ContentRect());
}

}  // namespace
}  // namespace App
