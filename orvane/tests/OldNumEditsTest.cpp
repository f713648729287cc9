/*
 * Drives the numeric edits and their spin partner with simulated keys, clicks and focus changes,
 * then checks the stored value, the shown text and what the owner was told. ControlFixture puts
 * one control into a shown, active parent; Type only edits the text, and the entry is taken when
 * Leave or Enter follows. Message boxes, owner messages, commands and keys passed on to the parent
 * are recorded and pile up over a test, so later checks count earlier events too. The spin tests
 * use a parent that is not shown and mostly step by calling OnDeltapos directly.
 */
#include "orvane/controls/OldNumEdits.h"

#include <gtest/gtest.h>

#include <clocale>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/LoadString.h"

namespace {

// Windows leaves the numbers from WM_APP upward to applications, so this one cannot meet a system
// message. Causes picks the owner's messages out by it.
constexpr UINT kNotifyMessage = WM_APP + 0x40;

std::wstring Resource(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Records the keys that reach the parent: those the edit let go on to the dialog.
class CKeyWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // False lets the event go on to the parent, so watching does not change what becomes of
        // the key.
        return false;
    }
    std::vector<int> keys;
};

// A shown, active dialog with one control, its owner's messages and the user's answers recorded.
template <class Control>
class ControlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are reached through static functions and outlive the fixture. The old flag
        // is kept for TearDown, and 0 is set so that the expected texts do not depend on an
        // earlier test.
        tagSUserInt settings = CKyvConf::UserIntSnapshot();
        m_bAngstromWas = settings.nAngstrom != 0;
        settings.nAngstrom = 0;
        CKyvConf::SetUserInt(settings);

        // Without the catalogue, captions compared with Resource() could match as two empty
        // strings and prove nothing.
        ASSERT_FALSE(Resource(30151).empty()) << "the resource catalogue is beside the tests";
        m_parent.resize(300, 100);
        ASSERT_TRUE(m_control.Create(&m_parent, 1001));
        Window()->setGeometry(10, 10, 200, 24);
        m_parent.show();
        m_parent.activateWindow();
        // A widget has the focus only while its window is active. Without this wait setFocus could
        // have no effect yet, and Leave would cause no focus loss to commit on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_parent));
        Window()->setFocus();
        ASSERT_TRUE(Window()->hasFocus());
        // The filter sits on the parent, not on the edit: a key shows up here only when the edit
        // ignores it and Qt hands it upward.
        m_parent.installEventFilter(&m_keys);
    }

    void TearDown() override
    {
        // Reads the settings afresh and puts back only the one field, so another setting changed
        // during a test stays changed.
        tagSUserInt settings = CKyvConf::UserIntSnapshot();
        settings.nAngstrom = m_bAngstromWas ? 1 : 0;
        CKyvConf::SetUserInt(settings);
    }

    CEditWindow* Window() { return m_control.GetEditWindow(); }
    std::wstring Text() { return Window()->text().toStdWString(); }

    // Replaces the whole text key by key, so the control's own key filter applies, which setText
    // would bypass. The focus is taken first because Leave works only when the edit has it to
    // lose.
    void Type(const QString& text)
    {
        Window()->setFocus();
        Window()->selectAll();
        QTest::keyClick(Window(), Qt::Key_Backspace);
        QTest::keyClicks(Window(), text);
    }

    // Moving the focus to the parent makes the edit lose it, which commits the entry. A control
    // that refuses the entry can pull the focus back before this returns.
    void Leave() { m_parent.setFocus(); }

    // The owner's messages with the cause they carried.
    std::vector<WPARAM> Causes() const
    {
        std::vector<WPARAM> causes;
        // The list is built from the whole record each time, so a check made late in a test names
        // the causes of its earlier steps again.
        for (const auto& message : m_parent.messages) {
            if (message.message == kNotifyMessage)
                causes.push_back(message.wParam);
        }
        return causes;
    }

    RecordingDialogs m_dialogs;
    // Declared before the control, so it is built earlier and destroyed later: the control does
    // not outlive the parent it was created on.
    RecordingNotifyParent m_parent;
    CKeyWatch m_keys;
    Control m_control;
    bool m_bAngstromWas = false;
};

using KyvEditTest = ControlFixture<CKyvEdit>;
using IncrEditTest = ControlFixture<CIncrEdit>;
using NumEditCtrlTest = ControlFixture<CNumEditCtrl>;

}  // namespace

TEST_F(KyvEditTest, DefaultRangeTurnsZeroAndNegativeValuesIntoTheTinyMinimum)
{
    m_control.SetValue(1, L"V");
    EXPECT_EQ(Text(), L"1.00 V");
    for (const char* typed : {"0", "-5 V"}) {
        SCOPED_TRACE(typed);
        Type(typed);
        Leave();
        // The minimum is a float, so the expected value is the same float widened; the double
        // literal 1e-38 would differ from it in the last digits.
        EXPECT_EQ(m_control.GetPrevValue(), double(1e-38f));
        EXPECT_TRUE(Window()->hasFocus()) << "the focus comes back";
    }
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Resource(6026));
    EXPECT_TRUE(m_dialogs.Calls()[0].text.starts_with(L"Please enter a value between ")) << m_dialogs.Calls()[0].text;
    EXPECT_NE(m_dialogs.Calls()[0].text.find(L" V and "), std::wstring::npos);
    EXPECT_EQ(m_dialogs.Calls()[0].owner, static_cast<CWnd*>(&m_parent));

    // Switches off only the message box: the value is still replaced by the minimum, while the
    // count of boxes stays at 2.
    m_control.ShowMinMaxMsgBox(false);
    Type("0");
    Leave();
    EXPECT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_control.GetPrevValue(), double(1e-38f));
}

// One step is five percent of the value's size: -1 goes up by 0.05 to -0.95, and 2 goes down by
// 0.1 to 1.9. The cause tells whether the size grew, not which key was pressed: both of these give
// 0, while 0 to 0.05 gives 1.
TEST_F(KyvEditTest, SteppingANegativeValueUpMakesItLessNegativeAndReportsCauseDown)
{
    // The test needs -1 and 0 to stand, and the default range turns such entries into the tiny
    // minimum.
    m_control.EnableMinMaxValidate(0);
    m_control.SetMessageId(static_cast<int>(kNotifyMessage));
    m_control.SetMsgHandleWnd(&m_parent);
    m_control.SetValue(-1, L"V");
    EXPECT_EQ(Text(), L"-1.00 V");
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), -0.95);
    EXPECT_EQ(Causes(), std::vector<WPARAM>{0});

    m_control.SetValue(2, L"V");
    QTest::keyClick(Window(), Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 1.9);
    m_control.SetValue(0, L"V");
    // Five percent of 0 is 0, so a purely relative step could never leave zero. The bare 0.05 is
    // added instead.
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 0.05) << "from 0 by the step itself";
    // Three key steps give three causes; the calls of SetValue in between report nothing to the
    // owner.
    EXPECT_EQ(Causes(), (std::vector<WPARAM>{0, 0, 1}));
}

TEST_F(KyvEditTest, OwnersVetoKeepsTheOldValue)
{
    m_control.SetMessageId(static_cast<int>(kNotifyMessage));
    m_control.SetMsgHandleWnd(&m_parent);
    m_control.SetValue(1, L"V");
    // The owner answers through an int whose address arrives in lParam. Writing 1 there refuses
    // the new value.
    m_parent.onMessage = [](UINT, WPARAM, LPARAM lParam) -> LRESULT {
        *reinterpret_cast<int*>(lParam) = 1;
        return 0;
    };
    Type("3 mV");
    Leave();
    EXPECT_EQ(m_control.GetPrevValue(), 1.0);
    EXPECT_EQ(Text(), L"3.00 mV") << "the text already shows the new value";
    // Cause 2 marks a typed entry, as against 0 and 1 for steps. After the veto the control holds
    // 1 V while its text reads 3.00 mV, so the two may differ until the next accepted entry.
    EXPECT_EQ(Causes(), std::vector<WPARAM>{2});

    m_parent.onMessage = nullptr;
    Type("4 mV");
    Leave();
    // 4 times the float 0.001f, widened to double, is not exactly 0.004, hence the comparison in
    // single precision.
    EXPECT_FLOAT_EQ(float(m_control.GetPrevValue()), 0.004f) << "the prefix factors are floats";
}

TEST_F(KyvEditTest, UnknownPrefixIsReadInThePrefixShownAndSaysSo)
{
    m_control.SetValue(0.003, L"V");
    EXPECT_EQ(Text(), L"3.00 mV");
    // x is no known prefix, so the number takes the one shown before typing: 2 with the m of "3.00
    // mV" gives 0.002. The message quotes the typed text and the text it became.
    Type("2 xV");
    Leave();
    EXPECT_FLOAT_EQ(float(m_control.GetPrevValue()), 0.002f);
    EXPECT_EQ(Text(), L"2.00 mV");
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text,
              L"Dalvex can properly account for scientific prefixes\nChanging 2 xV to 2.00 mV");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, Resource(6026));

    // A known prefix wins over the one shown: k makes this 7000 although the text was in mV
    // before.
    Type("7 kV");
    Leave();
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 7000);
    EXPECT_DOUBLE_EQ(m_control.GetValue(), 7000);
}

TEST_F(KyvEditTest, KeysEnterEscapeAndTheSpin)
{
    m_control.SetValue(1, L"V");
    ASSERT_EQ(m_control.CreateSpinCtrl(), 1);
    ASSERT_NE(Window()->Spin(), nullptr);
    // The spin covers the right 17 pixels of the edit, which SetUp made 200 wide and 24 high.
    EXPECT_EQ(Window()->Spin()->geometry(), QRect(200 - 17, 0, 17, 24));

    Type("2");
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_FALSE(Window()->hasFocus());
    EXPECT_EQ(m_control.GetPrevValue(), 2.0);
    EXPECT_TRUE(m_keys.keys.empty()) << "Enter is consumed";

    Type("5");
    // Escape sends the parent an IDCANCEL command and cancels the commit of the next focus loss.
    // The text goes on reading 5 while the stored value is still 2.
    QTest::keyClick(Window(), Qt::Key_Escape);
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0].id, UINT(IDCANCEL));
    Leave();
    EXPECT_EQ(m_control.GetPrevValue(), 2.0) << "the escape swallows the commit";

    // The spin starts from the text, not from the stored 2: 5 x 1.05 is 5.25, and 5.25 x 0.95 is
    // 4.9875.
    Window()->Spin()->UpButton()->click();
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 5.25) << "the text reads 5, stepped up";
    Window()->Spin()->DownButton()->click();
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 4.9875);

    // A nonzero answer from the parent means that it has handled the key, so the edit must not
    // step as well.
    m_parent.answer = 1;
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(m_control.GetPrevValue(), 4.9875) << "the parent took the key";
}

TEST_F(IncrEditTest, ShowsItsDecimalsAcceptsAHairAboveTheMaximumAndRefusesMore)
{
    m_control.SetMessageId(static_cast<int>(kNotifyMessage));
    m_control.SetMsgHandleWnd(&m_parent);
    m_control.SetPrecision(1);
    m_control.SetMinMax(0, 10);
    m_control.SetValue(2.26, L"V");
    EXPECT_EQ(Text(), L"2.3 V");
    m_control.SetPrecision(2);
    m_control.SetValue(2.26, L"V");
    EXPECT_EQ(Text(), L"2.26 V");
    // With a precision of 7 no decimals are shown at all, so 2.26 appears as 2.
    m_control.SetPrecision(7);
    m_control.SetValue(2.26, L"");
    EXPECT_EQ(Text(), L"2");
    m_control.SetPrecision(1);
    m_control.SetValue(2.26, L"V");

    // The entry exceeds the maximum by only 1e-8. It lies within the tolerance and is stored as
    // typed, not cut to 10.
    Type("10.00000001");
    Leave();
    EXPECT_EQ(m_control.GetPrevValue(), 10.00000001) << "accepted unchanged";
    EXPECT_TRUE(m_dialogs.Calls().empty());

    // 12 is beyond the tolerance: a box appears, the value becomes the maximum 10 and the focus
    // stays. The limits in the text use the current precision and unit, and the box belongs to the
    // control itself, not to the parent as with CKyvEdit.
    Type("12");
    QTest::keyClick(Window(), Qt::Key_Return);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Please enter a value between 0.0 V and 10.0 V.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"");
    EXPECT_EQ(m_dialogs.Calls()[0].owner, static_cast<CWnd*>(&m_control));
    EXPECT_TRUE(Window()->hasFocus());
    EXPECT_TRUE(m_keys.keys.empty()) << "the Enter is swallowed";
    EXPECT_EQ(m_control.GetPrevValue(), 10.0);
    EXPECT_EQ(Text(), L"10.0 V");

    Type("3");
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_EQ(m_control.GetPrevValue(), 3.0);
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_Return}) << "a good entry lets the dialog have its Enter";
    // One cause for each of the three entries. The refused 12 is reported too, since it changed
    // the value to 10.
    EXPECT_EQ(Causes(), (std::vector<WPARAM>{2, 2, 2}));
}

TEST_F(IncrEditTest, StepsByTheIncrementWithinTheRange)
{
    // Range 0 to 5, two decimals, steps of 1.5. That step is exact in binary, so the results can
    // be compared with EXPECT_EQ.
    InitializeKyvEditCtrl(m_control, 0, 5, 2, 1.5f);
    ASSERT_NE(Window()->Spin(), nullptr);
    m_control.SetValue(4, L"mm");
    EXPECT_EQ(Text(), L"4.00 mm");
    // 4 + 1.5 is 5.5 and stops at 5. The way down is 3.5, 2, 0.5, and the last click would reach
    // -1 but stops at 0.
    QTest::keyClick(Window(), Qt::Key_PageUp);
    EXPECT_EQ(m_control.GetPrevValue(), 5.0);
    QTest::keyClick(Window(), Qt::Key_PageDown);
    EXPECT_EQ(m_control.GetPrevValue(), 3.5);
    Window()->Spin()->DownButton()->click();
    Window()->Spin()->DownButton()->click();
    Window()->Spin()->DownButton()->click();
    EXPECT_EQ(m_control.GetPrevValue(), 0.0);
    EXPECT_EQ(Text(), L"0.00 mm");

    Type("nan");
    Leave();
    EXPECT_EQ(m_control.GetPrevValue(), 0.0) << "no number reads as 0";
    // Too large for a double, so it ends at the maximum 5 instead of being read as no number.
    Type("1e999");
    Leave();
    EXPECT_EQ(m_control.GetPrevValue(), 5.0);
}

TEST_F(IncrEditTest, TypedNumbersDoNotFollowTheProcessLocale)
{
    m_control.SetPrecision(2);
    m_control.SetMinMax(-10, 10);
    m_control.SetValue(1, L"V");
    // German uses a comma as decimal point. Conversions that follow the C locale would stop at the
    // dot of 2.5 and would write 2,50.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    Type("2.5");
    Leave();
    const double point = m_control.GetPrevValue();
    const std::wstring shown = Text();
    Type("2,5");
    Leave();
    const double comma = m_control.GetPrevValue();
    // The locale belongs to the whole process, so it is put back before the checks, with the
    // results already collected.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(point, 2.5);
    EXPECT_EQ(shown, L"2.50 V");
    EXPECT_EQ(comma, 2.0) << "a comma ends the number";
}

TEST_F(NumEditCtrlTest, TypedNumberKeepsTheUnitShown)
{
    m_control.SetMinMax(0, 1e6);
    m_control.SetValue(5000, L"Hz");
    EXPECT_EQ(Text(), L"5.00 kHz");
    EXPECT_EQ(m_control.GetUnitRemainder(), L"kHz");

    // A bare number takes the factor of the unit shown: 7 with kHz becomes 7000. Only an accepted
    // entry sends the parent EN_KILLFOCUS with the control's id.
    Type("7");
    Leave();
    EXPECT_EQ(m_control.GetValue(), 7000.0);
    EXPECT_EQ(Text(), L"7.00 kHz");
    ASSERT_EQ(m_parent.commands.size(), 1u);
    EXPECT_EQ(m_parent.commands[0].code, EN_KILLFOCUS);
    EXPECT_EQ(m_parent.commands[0].id, 1001u);

    Type("2.5 MHz");
    EXPECT_EQ(Text(), L"2.5") << "letters and blanks cannot be typed";
    Type(QString::fromWCharArray(L"+-.,;:!?/x\u00C5 9"));
    EXPECT_EQ(Text(), L"+-.\u00C59");

    // Above the maximum of 1e6 even before the kHz factor. This control goes back to its last good
    // value and text, where the other two edits take the nearest limit.
    Type("2000000");
    Leave();
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Please enter a value between 0.00e+000 and 1.00e+006.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"");
    EXPECT_EQ(Text(), L"7.00 kHz") << "the old text comes back";
    EXPECT_EQ(m_control.GetValue(), 7000.0);
    EXPECT_EQ(m_parent.commands.size(), 1u) << "a refused entry is not passed on";

    // Sets the decimals of the limits in the message only. -1 counts as -1 kHz and falls below the
    // minimum 0.
    m_control.SetMessageDigits(4);
    Type("-1");
    Leave();
    EXPECT_EQ(m_dialogs.Calls()[1].text, L"Please enter a value between 0.0000e+000 and 1.0000e+006.");
}

TEST_F(NumEditCtrlTest, RemainderMIsMilli)
{
    m_control.SetMinMax(-1, 1e3);
    m_control.SetValue(5, L"m");
    EXPECT_EQ(Text(), L"5.00 m");
    // The m shown is read by its first character as milli, although it was given as a plain unit:
    // 7 becomes 0.007 and is then shown as 7.00 mm.
    Type("7");
    Leave();
    EXPECT_DOUBLE_EQ(m_control.GetValue(), 0.007);
    EXPECT_EQ(Text(), L"7.00 mm");
}

TEST_F(NumEditCtrlTest, EnterAndEscapeStayWithTheEditAndLeaveIt)
{
    m_control.SetMinMax(0, 10);
    m_control.SetValue(1, L"V");
    Type("3");
    // keyClick sends a press and a release. The edit consumes the press, so the parent sees
    // nothing, and the focus moves on at the release.
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_TRUE(m_keys.keys.empty());
    EXPECT_FALSE(Window()->hasFocus()) << "the key-up moved the focus on";
    EXPECT_EQ(m_control.GetValue(), 3.0);
}

TEST(NumEditCtrl, UnitFactorByFirstCharacterAndDisplayUnits)
{
    struct Factor {
        const wchar_t* text;
        double factor;
    };
    // Only the first character decides, so kHz counts as k. Case matters: m is 1e-3 and M is 1e6,
    // k is 1e3 but K is 1. Unknown or empty text gives 1, which leaves the number as it is.
    const Factor factors[] = {{L"f", 1e-15}, {L"p", 1e-12}, {L"\u00C5", 1e-10}, {L"n", 1e-9}, {L"u", 1e-6},
                              {L"m", 1e-3},  {L"k", 1e3},   {L"M", 1e6},        {L"G", 1e9},  {L"T", 1e12},
                              {L"x", 1},     {L"K", 1},     {L"kHz", 1e3},      {L"", 1}};
    for (const Factor& c : factors)
        EXPECT_EQ(CNumEditCtrl::GetUnitValue(c.text), c.factor) << QString::fromWCharArray(c.text).toStdString();

    struct Unit {
        const wchar_t* remainder;
        const wchar_t* unit;
    };
    // A known prefix is stripped when a unit follows it: mV gives V and mm/s gives m/s. hZ stays,
    // as h is no known prefix, while the angstrom signs, an empty text and abcde fall back to m.
    const Unit units[] = {{L"\u00C5", L"m"}, {L"\u00E5", L"m"}, {L"V", L"V"},   {L"Hz", L"Hz"},  {L"hZ", L"hZ"},
                          {L"mV", L"V"},     {L"kHz", L"Hz"},   {L"mm/s", L"m/s"}, {L"", L"m"}, {L"abcde", L"m"}};
    for (const Unit& c : units)
        EXPECT_EQ(CNumEditCtrl::DisplayUnit(c.remainder), c.unit) << QString::fromWCharArray(c.remainder).toStdString();
}

namespace {

// A spin pair in a dialog: the buddy edit and the spin beside it.
class NumSpinTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_buddy.Create(&m_parent, 1001));
    }

    // Each test calls this itself because wrapping is a style fixed at creation. The buddy must be
    // set before a range or value is given, since both are passed on to it.
    void MakeSpin(DWORD style)
    {
        ASSERT_TRUE(m_spin.Create(&m_parent, 1002, style));
        m_spin.SetBuddy(&m_buddy);
    }

    // The sign is inverted: -1 raises the value and 1 lowers it.
    void Up() { m_spin.OnDeltapos(-1); }
    void Down() { m_spin.OnDeltapos(1); }

    RecordingDialogs m_dialogs;
    RecordingNotifyParent m_parent;
    CNumEditCtrl m_buddy;
    CNumSpinCtrl m_spin;
};

}  // namespace

TEST_F(NumSpinTest, PercentModeStepsFromZeroByAPercentageOfOne)
{
    MakeSpin(0);
    // In percent mode the delta 5 means five percent of the value: 2 goes to 2.1, and -2 goes up
    // by 0.1 to -1.9. From 0 it is taken of 1, giving 0.05.
    m_spin.SetRangeAndDelta(-10, 10, 5);
    m_spin.SetPercentMode(1);
    m_spin.SetPhysUnits(L"V");
    m_spin.SetValueForBuddy(0);
    EXPECT_EQ(m_buddy.GetEditWindow()->text().toStdWString(), L"0.00 V");
    Up();
    EXPECT_DOUBLE_EQ(m_buddy.GetValue(), 0.05);
    EXPECT_EQ(m_buddy.GetEditWindow()->text().toStdWString(), L"50.0 mV");
    m_spin.SetValueForBuddy(0);
    Down();
    EXPECT_DOUBLE_EQ(m_buddy.GetValue(), -0.05);

    m_spin.SetValueForBuddy(2);
    Up();
    EXPECT_DOUBLE_EQ(m_buddy.GetValue(), 2.1);
    m_spin.SetPhysUnitsMode(-1);   // keeps the sign in the text
    m_spin.SetValueForBuddy(-2);
    EXPECT_EQ(m_buddy.GetEditWindow()->text().toStdWString(), L"-2.00 V");
    Up();
    EXPECT_DOUBLE_EQ(m_buddy.GetValue(), -1.9) << "up makes a negative value less negative";

    ASSERT_GE(m_parent.notifications.size(), 1u);
    EXPECT_EQ(m_parent.notifications.back().header.code, UDN_DELTAPOS);
    EXPECT_EQ(m_parent.notifications.back().header.idFrom, 1002u);
    // The range given to the spin has reached the buddy as well, so typed entries and steps share
    // the same limits.
    EXPECT_EQ(m_buddy.GetMinimum(), -10.0);
    EXPECT_EQ(m_buddy.GetMaximum(), 10.0);
}

TEST_F(NumSpinTest, StopsAtTheLimitsWithoutWrap)
{
    MakeSpin(0);
    m_spin.SetRangeAndDelta(0, 10, 3);
    m_spin.SetPhysUnits(L"V");
    m_spin.SetValueForBuddy(9);
    // 9 + 3 would be 12 and stops at 10; below, 1 - 3 would be -2 and stops at 0.
    Up();
    EXPECT_EQ(m_buddy.GetValue(), 10.0);
    m_spin.SetValueForBuddy(1);
    Down();
    EXPECT_EQ(m_buddy.GetValue(), 0.0);
    m_spin.GetSpinWindow()->UpButton()->click();
    EXPECT_EQ(m_buddy.GetValue(), 3.0) << "the upper button steps up";
    EXPECT_EQ(m_spin.GetPos(), 3.0);
}

TEST_F(NumSpinTest, StepFromBeyondALimitLandsOnIt)
{
    MakeSpin(UDS_WRAP);
    m_spin.SetRangeAndDelta(0, 10, 3);
    m_buddy.GetEditWindow()->setText(QStringLiteral("50 V"));   // typed, not taken yet
    // The spin reads the text, so it starts from 50. One step down gives 47, still outside, and
    // the value goes to the nearer limit 10 rather than wrapping to 0.
    Down();
    EXPECT_EQ(m_buddy.GetValue(), 10.0);
    m_buddy.GetEditWindow()->setText(QStringLiteral("-50 V"));
    Up();
    EXPECT_EQ(m_buddy.GetValue(), 0.0);
}

TEST_F(NumSpinTest, WrapsToTheOtherLimitWithWrap)
{
    MakeSpin(UDS_WRAP);
    m_spin.SetRangeAndDelta(0, 10, 3);
    m_spin.SetPhysUnits(L"V");
    m_spin.SetValueForBuddy(9);
    // 12 lies past the maximum and becomes the minimum 0 itself; the excess of 2 is not carried
    // over.
    Up();
    EXPECT_EQ(m_buddy.GetValue(), 0.0);
    m_spin.SetValueForBuddy(1);
    Down();
    EXPECT_EQ(m_buddy.GetValue(), 10.0);
}

TEST_F(NumSpinTest, ZeroDeltaIsToldAndBecomesOne)
{
    MakeSpin(0);
    // A delta of 0 could never move the value, so it is replaced by 1 after a message.
    m_spin.SetRangeAndDelta(0, 5, 0);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, Resource(30242));
    double minimum = 0;
    double maximum = 0;
    double delta = 0;
    m_spin.GetRangeAndDelta(minimum, maximum, delta);
    EXPECT_EQ(delta, 1.0);
}

TEST_F(NumSpinTest, PositionReadsTheBuddysUnit)
{
    MakeSpin(0);
    // The position comes from the buddy's text, number times prefix: 2.50 kHz is 2500, 4 Hz is 4
    // because H is no prefix, and an empty text counts as 0.
    m_buddy.GetEditWindow()->setText(QStringLiteral("2.50 kHz"));
    EXPECT_EQ(m_spin.GetPos(), 2500.0);
    EXPECT_EQ(m_spin.GetPhysUnits(), L"kHz");
    m_buddy.GetEditWindow()->setText(QStringLiteral("4 Hz"));
    EXPECT_EQ(m_spin.GetPos(), 4.0);
    m_buddy.GetEditWindow()->clear();
    EXPECT_EQ(m_spin.GetPos(), 0.0);
    m_spin.SetPhysUnitsMode(2);
    EXPECT_EQ(m_buddy.GetUnitMode(), 2);
}

TEST(OldNumEditsInitialize, KyvEditGetsItsSpinAndRange)
{
    RecordingDialogs dialogs;
    QWidget parent;
    CKyvEdit edit;
    edit.Create(&parent, 7);
    InitializeKyvEditCtrl(edit, -5, 5);
    EXPECT_NE(edit.GetEditWindow()->Spin(), nullptr);
    // SetValue keeps to the range too: -20 becomes -5, just as a typed entry would.
    edit.SetValue(-20, L"V");
    EXPECT_EQ(edit.GetPrevValue(), -5.0);
    EXPECT_EQ(edit.GetEditWindow()->text().toStdWString(), L"-5.00 V");
    EXPECT_EQ(edit.GetBasicUnit(), L"V");
    EXPECT_EQ(edit.CreateFontW(), 1);
    EXPECT_EQ(edit.GetCreatedFont()->family(), QStringLiteral("Arial"));
}
