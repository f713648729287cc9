/*
 * Drives the colour-wheel page as a user would, through typed fields, dragged markers, the table
 * list and its buttons, and checks what ends up in the page's colours, its colour table, the
 * shared display parameters and the preferences file. Most tests first show the page, because the
 * controls are set up by then and start colours of (1, 0.5, 0) and (280, 0.5, 1) with 256 entries
 * are what later expectations count from. Changes travel from a control to the page and on to the
 * registered listeners, so the number of calls a listener recorded is checked as closely as the
 * values. Message boxes and the name dialog are answered by a recorder, which keeps the tests from
 * waiting for a user.
 */
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/HSVDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "HSVEditorTestSupport.h"
#include "OrvaneTestFiles.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/controls/KyvListBox.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "qmvfileformat/LoadString.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingUrlHandler.h"

using fotrix::CDisplayParams;
using namespace hsveditor_test;

namespace hsvcolorwheelpagetest {

// Records what the page publishes.
struct SListener {
    // The page calls back through a plain function pointer, so the listener travels as the untyped
    // context and is cast back here; what is registered as context must therefore be an SListener.
    static int Heard(const SColorInfo& info, void* context)
    {
        auto* self = static_cast<SListener*>(context);
        self->heard.push_back(info);
        return self->answer;
    }
    std::vector<SColorInfo> heard;
    // Returned to the page after each call. 1 lets the listeners behind this one be called too, 0
    // ends the round.
    int answer = 1;
};

// The end hue lies 40 degrees above the start, so Table(L"Mine", 100.0f) runs from 100 to 140 at
// full saturation and value. The direction stays at whatever a fresh tagsCLUTInfo holds.
tagsCLUTInfo Table(const wchar_t* name, float startHue)
{
    tagsCLUTInfo info;
    info.strName = name;
    info.sHSVStart = {startHue, 1.0f, 1.0f};
    info.sHSVEnd = {startHue + 40.0f, 1.0f, 1.0f};
    info.nColors = 64;
    return info;
}

// A shown colour-wheel page over the preferences on a file in a temporary folder, with the tables
// "Greyscale" and "Mine" and the default "MyDefault"; the display parameters come back afterwards.
class WheelPageTest : public testing::Test {
protected:
    // The display parameters are static and shared by the whole test program, so they are copied
    // in the initialiser list, before the body replaces the tables and the default. The
    // preferences are pointed into the temporary folder so that saving a table in a test writes
    // there.
    WheelPageTest()
        : m_savedTables(CDisplayParams::m_lstCLUTInfo), m_savedDefault(CDisplayParams::m_sDefaultCLUT),
          m_savedStart(CDisplayParams::m_HSVStart), m_savedEnd(CDisplayParams::m_HSVEnd),
          m_savedDirection(CDisplayParams::m_nColorDirection), m_savedColours(CDisplayParams::m_nNoOfColors),
          m_folder("lumo-wheel-page")
    {
        CAppPrefPersistence::GetInstance().SetConfFile(orvane_test::WidePath(ConfFile()));
        CDisplayParams::m_lstCLUTInfo = {Table(L"Greyscale", 0.0f), Table(L"Mine", 100.0f)};
        CDisplayParams::m_sDefaultCLUT = Table(L"MyDefault", 200.0f);
        page.AddColorInfoUpdateCallBack(&SListener::Heard, &listener);
    }
    // The body runs before the members are destroyed, so the preferences have let go of the path
    // in the folder before m_folder goes. A display parameter that a new test changes has to be
    // saved and put back here as well, or it leaks into the tests that follow.
    ~WheelPageTest() override
    {
        CAppPrefPersistence::GetInstance().SetConfFile(L"");
        CDisplayParams::m_lstCLUTInfo = m_savedTables;
        CDisplayParams::m_sDefaultCLUT = m_savedDefault;
        CDisplayParams::m_HSVStart = m_savedStart;
        CDisplayParams::m_HSVEnd = m_savedEnd;
        CDisplayParams::m_nColorDirection = m_savedDirection;
        CDisplayParams::m_nNoOfColors = m_savedColours;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test still runs
    // on and may report further failures after this one.
    void Show()
    {
        page.show();
        ASSERT_TRUE(page.IsInitialised());
    }
    std::filesystem::path ConfFile() const { return m_folder / "OrqConf.xml"; }
    // The preferences file was written since the last call.
    bool Written()
    {
        const bool written = std::filesystem::exists(ConfFile());
        // Removing the file is what resets the answer: a second call with no write in between
        // gives false. Removing a file that isn't there is no error, so the call is fine after a
        // test step that wrote nothing.
        std::filesystem::remove(ConfFile());
        return written;
    }
    std::vector<std::wstring> ComboNames() const
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < page.GetClutCombo()->count(); ++i)
            names.push_back(page.GetClutCombo()->itemText(i).toStdWString());
        return names;
    }
    // In Qt, setCurrentIndex does not emit activated, which is kept for choices made by the user.
    // The signal is therefore emitted by hand, and without it the page would not react as it does
    // to a real selection.
    void Select(int index)
    {
        page.GetClutCombo()->setCurrentIndex(index);
        emit page.GetClutCombo()->activated(index);
    }
    // QAbstractButton::click does nothing on a disabled button. Tests that want the page's own
    // refusal behind a disabled button call the page's method directly instead.
    void Click(int id) { page.GetButton(id)->click(); }
    bool Enabled(int id) const { return page.GetButton(id)->isEnabled(); }

    // Declared before page, so it is destroyed after it: the page holds this object's address as a
    // callback context for as long as it lives.
    SListener listener;
    CHSVColorWheelPage page;

private:
    std::vector<tagsCLUTInfo> m_savedTables;
    tagsCLUTInfo m_savedDefault;
    tagsHSVColor m_savedStart;
    tagsHSVColor m_savedEnd;
    int32_t m_savedDirection;
    int32_t m_savedColours;
    orvane_test::TestFolder m_folder;
};

}  // namespace hsvcolorwheelpagetest

using namespace hsvcolorwheelpagetest;

// Both editors share the field but not its lower bound: the page takes 8 to 256, the dialog 1 to
// 256. So "1" is taken by the dialog while "7" is refused by the page, and a refused entry puts
// back the starting 256 in the number, the table and the text alike.
TEST(HSVEditors, NumberOfColoursFieldKeepsEachEditorsRange)
{
    struct Case {
        bool page;
        const char* typed;
        const wchar_t* message;   // null: taken
        int colours;              // afterwards
        const char* shown;
    };
    const Case cases[] = {
        {true, "7", L"Please enter an integer between 8 and 256.", 256, "256"},
        {true, "8", nullptr, 8, "8"},
        {true, "257", L"Please enter an integer between 8 and 256.", 256, "256"},
        {true, "12.5", L"Please enter a whole number.", 256, "256"},
        {false, "1", nullptr, 1, "1"},
        {false, "0", L"Please enter an integer between 1 and 256.", 256, "256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new recorder for each case makes the call count below belong to that case alone. It is
        // declared before the editors so that it is still there while they are destroyed.
        RecordingDialogs dialogs;
        std::unique_ptr<CHSVColorWheelPage> page;
        std::unique_ptr<CHSVDialog> dialog;
        CHSVEditorBase* editor = nullptr;
        if (c.page) {
            page = std::make_unique<CHSVColorWheelPage>();
            page->OnInitDialog();
            editor = page.get();
        } else {
            dialog = std::make_unique<CHSVDialog>();
            dialog->OnInitDialog();
            editor = dialog.get();
        }
        Type(*editor, CHSVEditorBase::kColorsId, c.typed);
        // The count has to be asserted, not just expected, because the block below reads the first
        // recorded call.
        ASSERT_EQ(dialogs.Calls().size(), c.message == nullptr ? 0u : 1u);
        if (c.message != nullptr) {
            EXPECT_EQ(dialogs.Calls()[0].text, c.message);
            EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONEXCLAMATION);
        }
        EXPECT_EQ(editor->GetNumOfColors(), c.colours);
        EXPECT_EQ(editor->GetSpmColorTable().GetColorTableEntries(), c.colours);
        EXPECT_EQ(Text(*editor, CHSVEditorBase::kColorsId), c.shown);
    }
}

TEST_F(WheelPageTest, StartsFromThePageDefaultsInTheStatedOrder)
{
    Show();
    EXPECT_EQ(page.GetStartHSV(), (tagsHSVColor{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(Text(page, CHSVEditorBase::kPageStartValueId), "0");
    // The page and the dialog use different control ids for the start value, so looking up the
    // dialog's id on the page finds nothing.
    EXPECT_EQ(page.GetDlgItem(CHSVEditorBase::kDialogStartValueId), nullptr);
    EXPECT_EQ(page.GetBackupClut().strName, L"********");
    EXPECT_EQ(page.GetBackupClut().sHSVEnd, page.GetEndHSV());
    EXPECT_EQ(page.GetColorStrip()->GetSource(), 3);
    EXPECT_EQ(page.GetWheel()->GetOwnerKind(), CHSVWnd::kColorWheelPage);
    EXPECT_EQ(page.GetValWnd()->GetEnd(), CVALWnd::kStart);
    EXPECT_FALSE(page.GetDlgItem(CHSVColorWheelPage::kPreviewPlaceId)->isVisible());
    EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"********", L"Greyscale", L"Mine", L"MyDefault (Default)"}));
    EXPECT_EQ(page.GetClutCombo()->currentIndex(), 0);
    EXPECT_FALSE(Enabled(CHSVColorWheelPage::kSaveClutId));
    EXPECT_FALSE(Enabled(CHSVColorWheelPage::kDeleteClutId));
    EXPECT_TRUE(listener.heard.empty()) << "initialisation publishes nothing";

    std::vector<RGBQUAD> table;
    ASSERT_EQ(page.GetColorTable(table), 256);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), page.GetSpmColorTable().GetColorTable()));
    // The strip shows the page's table, the first entry (black: start value 0) at the bottom.
    const QImage strip = page.GetColorStrip()->grab().toImage();
    // QImage::pixel returns alpha in the top byte, so opaque black reads 0xFF000000; the mask
    // leaves the three colour channels to compare with 0.
    EXPECT_EQ(strip.pixel(strip.width() / 2, strip.height() - 1) & 0xFFFFFF, 0u);
}

TEST_F(WheelPageTest, WheelMarkersOnTheAxesGiveTheQuarterHuesAndPublish)
{
    Show();
    CHSVWnd& wheel = *page.GetWheel();
    CMarkerWnd& marker = *wheel.GetEndMarker();
    struct Case {
        QPoint centre;
        const char* hue;
    };
    // The mouse positions are offsets of 60 pixels from a centre at (89, 89). Screen y grows
    // downwards, so the point above the centre, (89, 29), is hue 90 and the one below, (89, 149),
    // is hue 270. With a radius of 90 the saturation is 60 / 90, shown with six digits as
    // 0.666667.
    const Case cases[] = {
        {{89 + 60, 89}, "0"},
        {{89, 89 - 60}, "90"},
        {{89 - 60, 89}, "180"},
        {{89, 89 + 60}, "270"},
    };
    // The press goes to the marker, which starts the drag, but the moves that follow go to the
    // wheel. Positions are passed as global ones, hence the mapping from the widget that each
    // point is measured in.
    Mouse(marker, QEvent::MouseButtonPress, marker.mapToGlobal(QPoint(5, 5)), Qt::LeftButton);
    ASSERT_TRUE(wheel.IsDraggingEnd());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        Mouse(wheel, QEvent::MouseMove, wheel.mapToGlobal(c.centre), Qt::LeftButton);
        EXPECT_EQ(Text(page, CHSVEditorBase::kEndHueId), c.hue);
        EXPECT_EQ(Text(page, CHSVEditorBase::kEndSatId), QString::number(60.0 / 90.0, 'g', 6));
        EXPECT_EQ(page.GetValWnd()->GetEnd(), CVALWnd::kEnd);
    }
    // Outside the circle nothing changes.
    Mouse(wheel, QEvent::MouseMove, wheel.mapToGlobal(QPoint(89, 89 + 95)), Qt::LeftButton);
    EXPECT_EQ(page.GetEndHSV().fHue, 270.0f);
    Mouse(wheel, QEvent::MouseButtonRelease, wheel.mapToGlobal(QPoint(89, 89 + 95)), Qt::NoButton);
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.back().sHSVEnd.fHue, 270.0f);
    EXPECT_EQ(page.GetColorInfo().sHSVEnd.fHue, 270.0f);
    // The table follows: its last entry has the end's hue.
    EXPECT_EQ(page.GetSpmColorTable().GetHueArray()[255], 270.0f);
}

TEST_F(WheelPageTest, ValueMarkerIsClampedToTheBarAndAppliedOnEveryMove)
{
    Show();
    CMarkerWnd& marker = *page.GetValueMarker();
    // The marker's centre is 5 pixels from its top left corner, so a marker on the value v stands
    // at bar.top() + v * bar.height() - 5. Value 0 is at the top of the bar and 1 at its bottom.
    const QRect bar = page.GetValueBarRect();
    EXPECT_EQ(marker.y(), bar.top() - 5) << "start value 0: the centre on the bar's top";

    Mouse(marker, QEvent::MouseButtonPress, marker.mapToGlobal(QPoint(5, 5)), Qt::LeftButton);
    Mouse(page, QEvent::MouseMove, page.mapToGlobal(QPoint(bar.left(), bar.top() + 45)), Qt::LeftButton);
    EXPECT_FLOAT_EQ(page.GetStartHSV().fValue, 45.0f / bar.height());
    EXPECT_EQ(Text(page, CHSVEditorBase::kPageStartValueId), QString::number(45.0 / bar.height(), 'g', 6));
    // The press published nothing; the first move accounts for this one call. The second move and
    // the release add one each, which gives the 3 at the end.
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_FLOAT_EQ(listener.heard[0].sHSVStart.fValue, 45.0f / bar.height());
    // Far below the bar the marker stops at top + height, one pixel beyond QRect::bottom(), which
    // is top + height - 1. That is the position where the value is exactly 1.
    Mouse(page, QEvent::MouseMove, page.mapToGlobal(QPoint(bar.left(), bar.bottom() + 300)), Qt::LeftButton);
    EXPECT_EQ(marker.y(), bar.top() + bar.height() - 5);
    EXPECT_EQ(page.GetStartHSV().fValue, 1.0f);
    // The release lies 300 pixels above the bar, so it is clamped to value 0 and replaces the 1
    // from the move before. A page that took the release merely as the end of the drag would stay
    // at 1.
    Mouse(page, QEvent::MouseButtonRelease, page.mapToGlobal(QPoint(bar.left(), bar.top() - 300)), Qt::NoButton);
    EXPECT_EQ(page.GetStartHSV().fValue, 0.0f) << "the release is applied too";
    EXPECT_EQ(listener.heard.size(), 3u);
    EXPECT_FALSE(page.IsDraggingValue());
}

TEST_F(WheelPageTest, FieldsApplyChangedValuesAndRestoreRefusedOnes)
{
    RecordingDialogs dialogs;
    Show();
    // Entering an end field shows the end colour on the value bar, and publishes.
    Enter(page, CHSVEditorBase::kEndSatId);
    EXPECT_EQ(page.GetValWnd()->GetEnd(), CVALWnd::kEnd);
    EXPECT_EQ(page.GetValWnd()->GetHue(), 280.0);
    EXPECT_EQ(listener.heard.size(), 1u);

    // The blanks around the number are accepted, and the field is rewritten from the stored value
    // as "90".
    Type(page, CHSVEditorBase::kStartHueId, " 90 ");
    EXPECT_EQ(page.GetStartHSV().fHue, 90.0f);
    EXPECT_EQ(Text(page, CHSVEditorBase::kStartHueId), "90");
    // Hue 90 at saturation 0.5: half way up from the centre.
    EXPECT_EQ(page.GetWheel()->GetStartMarker()->pos() + QPoint(5, 5), QPoint(90, 45));
    EXPECT_EQ(page.GetWheel()->GetCurvePoints().front(), QPoint(90, 45));
    EXPECT_EQ(listener.heard.back().sHSVStart.fHue, 90.0f);

    // Remembered because each Type call first enters the field, and entering publishes once even
    // when the typed text is then refused. Six refused entries thus add six calls, all still
    // carrying the old end colour.
    const std::size_t published = listener.heard.size();
    struct Case {
        int id;
        const char* typed;
        const wchar_t* message;
        const char* restored;
    };
    // There are two kinds of refusal. "abc" cannot be read as a number and gets the short message;
    // the others read as numbers, NaN and infinity included, but miss the range and get the
    // message that names it. The hue range stops at 359.9, so 360 is refused and not turned into
    // 0.
    const Case cases[] = {
        {CHSVEditorBase::kEndHueId, "360", L"Please enter a number between 0 and 359.9.", "280"},
        {CHSVEditorBase::kEndSatId, "abc", L"Please enter a number.", "0.5"},
        {CHSVEditorBase::kEndValueId, "-0.5", L"Please enter a number between 0 and 1.", "1"},
        // What reads as NaN is no number inside any range.
        {CHSVEditorBase::kEndHueId, "nan", L"Please enter a number between 0 and 359.9.", "280"},
        {CHSVEditorBase::kEndSatId, "1.#QNAN", L"Please enter a number between 0 and 1.", "0.5"},
        {CHSVEditorBase::kEndValueId, "inf", L"Please enter a number between 0 and 1.", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(page, c.id, c.typed);
        ASSERT_FALSE(dialogs.Calls().empty());
        EXPECT_EQ(dialogs.Calls().back().text, c.message);
        EXPECT_EQ(Text(page, c.id), c.restored);
    }
    EXPECT_EQ(page.GetEndHSV(), (tagsHSVColor{280.0f, 0.5f, 1.0f}));
    // Only the focus entering the fields published meanwhile.
    EXPECT_EQ(listener.heard.size(), published + std::size(cases));

    Type(page, CHSVEditorBase::kEndValueId, "0.25");
    EXPECT_EQ(page.GetEndHSV().fValue, 0.25f);
    // The value marker now stands for the end colour, since an end field was entered last. At 0.25
    // it sits 45 pixels down the bar, less the 5 to its centre.
    EXPECT_EQ(page.GetValueMarker()->y(), page.GetValueBarRect().top() + 45 - 5);
    EXPECT_EQ(listener.heard.back().sHSVEnd.fValue, 0.25f);
}

TEST_F(WheelPageTest, RadiosSetTheDirectionAndPublish)
{
    Show();
    auto* clockwise = static_cast<QRadioButton*>(page.GetDlgItem(CHSVEditorBase::kClockwiseId));
    // The two ways round the hue circle from 1 to 280 meet at both ends and differ in between, so
    // a middle entry of the 256 is the one to compare.
    const float middleBefore = page.GetSpmColorTable().GetHueArray()[128];
    clockwise->click();
    EXPECT_EQ(page.GetDirection(), 0);
    EXPECT_NE(page.GetSpmColorTable().GetHueArray()[128], middleBefore);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].nDirection, 0);
}

// Three rules of the callback list are checked together: calls follow the order of registration,
// an answer of 0 ends the round, and a round that is running cannot start another. A second
// registration of the same function and context is refused with 0.
TEST_F(WheelPageTest, ListenersHearInOrderUpToTheFirstZeroAndNeverReenter)
{
    Show();
    struct SOrder {
        static int First(const SColorInfo&, void* context)
        {
            static_cast<std::vector<int>*>(context)->push_back(1);
            return 1;
        }
        static int Stopper(const SColorInfo&, void* context)
        {
            static_cast<std::vector<int>*>(context)->push_back(2);
            return 0;
        }
    };
    std::vector<int> order;
    page.RemoveAllColorInfoUpdateCallBack();
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SOrder::First, &order), 1);
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SOrder::First, &order), 0) << "a duplicate";
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SOrder::Stopper, &order), 1);
    EXPECT_EQ(page.AddColorInfoUpdateCallBack(&SListener::Heard, &listener), 1);
    // UpdateParams still answers 1 although the second listener ended the round; the answer does
    // not tell whether all listeners were reached.
    EXPECT_EQ(page.UpdateParams(1), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(listener.heard.empty());

    // Removal by function. The list is now First, Heard, and Echo once it is added below, so the
    // next round reaches all three.
    page.RemoveColorInfoUpdateCallBack(&SOrder::Stopper);
    // A listener that answers by changing the page: neither its change nor the page's publishing
    // comes back to the listeners while they are being called.
    struct SEcho {
        static int Echo(const SColorInfo& info, void* context)
        {
            auto* self = static_cast<SEcho*>(context);
            ++self->calls;
            SColorInfo changed = info;
            changed.sHSVStart.fHue = 45.0f;
            // Called while the page is still publishing. It answers 1 but takes nothing, so the
            // hue of 45 is dropped and the start hue stays 1. Without this guard Echo would call
            // the page, which would call Echo, without end.
            self->answer = self->page->OnColorInfoUpdate(changed);
            self->page->UpdateParams(1);
            return 1;
        }
        CHSVColorWheelPage* page = nullptr;
        int calls = 0;
        int answer = 0;
    } echo{&page};
    page.AddColorInfoUpdateCallBack(&SEcho::Echo, &echo);
    order.clear();
    page.UpdateParams(1);
    EXPECT_EQ(echo.calls, 1);
    EXPECT_EQ(echo.answer, 1);
    EXPECT_EQ(page.GetStartHSV().fHue, 1.0f) << "nothing is taken during re-entry";
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(listener.heard.size(), 1u);

    // Removal by context drops the registrations that were made with that pointer, here First and
    // then Echo. SListener has a context of its own and stays, which is why its count rises to 2
    // while order keeps its single entry.
    page.RemoveColorInfoUpdateCallBack(static_cast<const void*>(&order));
    page.RemoveColorInfoUpdateCallBack(static_cast<const void*>(&echo));
    page.UpdateParams(1);
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(listener.heard.size(), 2u);
}

// Information that arrives before the window exists is kept and applied when the page is shown.
// Colours and direction are taken over; the number of colours is not, so the 16 handed in leaves
// the page at 256.
TEST_F(WheelPageTest, ColourInformationBeforeInitialisationWaitsAndAfterwardsIsTakenWithoutEcho)
{
    SColorInfo info;
    info.sHSVStart = {30.0f, 1.0f, 0.2f};
    info.sHSVEnd = {60.0f, 0.25f, 0.8f};
    info.nDirection = 0;
    info.nColors = 16;   // not taken
    EXPECT_EQ(page.OnColorInfoUpdate(info), 1);
    EXPECT_EQ(page.GetStartHSV().fHue, 1.0f) << "kept until the window exists";
    Show();
    EXPECT_EQ(page.GetStartHSV(), info.sHSVStart);
    EXPECT_EQ(page.GetEndHSV(), info.sHSVEnd);
    EXPECT_EQ(page.GetDirection(), 0);
    EXPECT_TRUE(static_cast<QRadioButton*>(page.GetDlgItem(CHSVEditorBase::kClockwiseId))->isChecked());
    EXPECT_EQ(page.GetNumOfColors(), 256);
    EXPECT_EQ(page.GetColorInfo().sHSVEnd, info.sHSVEnd);
    EXPECT_EQ(Text(page, CHSVEditorBase::kEndHueId), "60");
    // With the radius of 90 a saturation of 0.25 is 22.5 pixels. At 60 degrees that is 11.25 to
    // the right and 19.49 up from (90, 90), giving whole pixels of (101, 70).
    EXPECT_EQ(page.GetWheel()->GetEndMarker()->pos() + QPoint(5, 5), QPoint(101, 70));   // 60 degrees, a quarter out
    EXPECT_TRUE(listener.heard.empty()) << "what came from a listener is not sent back";

    // The undo copy is what the page had at initialisation, before the pending information.
    page.UndoChanges(2);
    EXPECT_EQ(page.GetStartHSV(), (tagsHSVColor{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(page.GetDirection(), 1);
    EXPECT_EQ(Text(page, CHSVEditorBase::kEndHueId), "280");
    EXPECT_EQ(listener.heard.size(), 2u) << "published once more for a flag other than 1";
    // Flag 2 above published twice and flag 1 publishes once, so the count goes from 2 to 3.
    page.UndoChanges(1);
    EXPECT_EQ(listener.heard.size(), 3u);
    // The static form gets the page through its context pointer, which lets one page be registered
    // as a listener of another editor.
    EXPECT_EQ(CHSVColorWheelPage::OnColorInfoUpdateCB(info, &page), 1);
    EXPECT_EQ(page.GetEndHSV(), info.sHSVEnd);
}

TEST_F(WheelPageTest, ColoursHandedInAreBroughtIntoTheFieldsRanges)
{
    RecordingDialogs dialogs;
    Show();
    SColorInfo info;
    // Hues are wrapped round the circle, 370 to 10 and -90 to 270. Saturation and value are
    // clamped to 0 and 1, a NaN becomes 0, and the direction 7 becomes 1.
    info.sHSVStart = {370.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
    info.sHSVEnd = {-90.0f, -1.0f, 0.5f};
    info.nDirection = 7;
    info.nColors = 4;
    CHSVDialog owner;
    page.SetColorInfo(info, &owner);
    EXPECT_EQ(page.GetColorInfoOwner(), &owner);
    // The information handed in is kept as it came, with its 4 colours, while the page works with
    // 8, the lowest number its own field takes.
    EXPECT_EQ(page.GetColorInfoHandedIn().nColors, 4);
    EXPECT_EQ(page.GetStartHSV(), (tagsHSVColor{10.0f, 0.0f, 1.0f}));
    EXPECT_EQ(page.GetEndHSV(), (tagsHSVColor{270.0f, 0.0f, 0.5f}));
    EXPECT_EQ(page.GetDirection(), 1);
    EXPECT_EQ(page.GetNumOfColors(), 8);
    EXPECT_EQ(Text(page, CHSVEditorBase::kColorsId), "8");
    // What the fields show is what they take: publishing asks nothing of the user.
    EXPECT_EQ(page.UpdateParams(1), 1);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(listener.heard.back().nColors, 8);
    page.SetNoOfColors(1000);
    EXPECT_EQ(page.GetNumOfColors(), 256);
}

TEST_F(WheelPageTest, F1OpensTheHelpAtTheLibrarysControls)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    // Asked for after program is in place, since the path depends on the program's folder. The
    // temporary stream on the next line closes at the end of its statement, so the file is on disk
    // before the first key press.
    const std::filesystem::path path = GetHelpFilePath(EHelpFile::Analysis);
    std::ofstream(path) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    Show();
    QTest::keyClick(page.GetClutCombo(), Qt::Key_F1);
    QTest::keyClick(page.GetField(CHSVEditorBase::kPageStartValueId), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 2u);
    // The fragment of the address is the id of the control that had the key, which is how the help
    // opens at the right topic. One id belongs to the page and the other to the shared editor
    // base, and both must work.
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CHSVColorWheelPage::kClutComboId));
    EXPECT_EQ(urls.Urls()[1].fragment(), QString::number(CHSVEditorBase::kPageStartValueId));
}

TEST_F(WheelPageTest, BuiltInsAndTheDefaultEntryCannotBeSavedOrDeleted)
{
    RecordingDialogs dialogs;
    Show();
    // The positions are the "********" entry, the built-in Greyscale, the user's own Mine and the
    // default entry at the end. Only Mine may be saved over or deleted.
    const struct {
        int index;
        bool enabled;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Select(c.index);
        EXPECT_EQ(Enabled(CHSVColorWheelPage::kSaveClutId), c.enabled);
        EXPECT_EQ(Enabled(CHSVColorWheelPage::kDeleteClutId), c.enabled);
        EXPECT_TRUE(page.GetPaintFlags() & CHSVColorWheelPage::kPaintPreview);
    }
    // "greyscale" is a built-in in any letter case.
    CDisplayParams::m_lstCLUTInfo[0].strName = L"greyscale";
    // The list box holds copies of the names, so a change made directly in the table list shows up
    // after a refill.
    page.FillClutNames();
    Select(1);
    EXPECT_FALSE(Enabled(CHSVColorWheelPage::kSaveClutId));

    Select(3);
    // Called directly because the button is disabled for this entry. The method refuses on its own
    // as well, with a message and without touching the list or the file.
    page.OnDeleteClut();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(30148).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(30150).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONHAND);
    EXPECT_EQ(ComboNames().size(), 4u);
    EXPECT_FALSE(Written());
}

TEST_F(WheelPageTest, NewNamesTheCurrentSettingsAndDeleteAsksFirst)
{
    RecordingDialogs dialogs;
    Show();
    Type(page, CHSVEditorBase::kEndHueId, "120");
    // The name dialog refuses a name the library has, whatever its case; the user then types another.
    std::vector<std::wstring> refusals;
    // Runs while the name dialog is open. The first accept is refused because "MINE" matches
    // "Mine", and its message is recorded; the dialog stays usable, so the second accept goes
    // through with the blanks around "Sunset" removed.
    dialogs.OnDialog([&](QDialog& d) {
        auto& named = dynamic_cast<CColorTableNameDlg&>(d);
        named.NameEdit()->setText("MINE");
        named.accept();
        refusals.push_back(dialogs.Calls().back().text);
        named.NameEdit()->setText(" Sunset ");
        named.accept();
    });
    Click(CHSVColorWheelPage::kNewClutId);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], CLoadString(30110).GetResourceString());
    ASSERT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 3u);
    // The list box has the "********" entry in front, so table i of the list stands at position i
    // + 1: Sunset is table 2 and entry 3, just before the default. It carries the end hue 120
    // typed before, which shows that New stores the page's current settings.
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[2].strName, L"Sunset");
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[2].sHSVEnd.fHue, 120.0f);
    EXPECT_EQ(ComboNames()[3], L"Sunset");
    EXPECT_EQ(page.GetClutCombo()->currentIndex(), 3);
    EXPECT_TRUE(Enabled(CHSVColorWheelPage::kSaveClutId));
    EXPECT_TRUE(Enabled(CHSVColorWheelPage::kDeleteClutId));
    // This call also removes the file, so the check after the cancelled dialog below starts from
    // nothing written.
    EXPECT_TRUE(Written());

    // A cancelled name dialog adds nothing.
    dialogs.OnDialog([](QDialog&) {});
    dialogs.Answer(IDCANCEL);
    Click(CHSVColorWheelPage::kNewClutId);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 3u);
    EXPECT_FALSE(Written());

    dialogs.Answer(IDNO);
    Click(CHSVColorWheelPage::kDeleteClutId);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 3u);
    EXPECT_EQ(dialogs.Calls().back().text, CLoadString(30149).GetResourceString());
    EXPECT_EQ(dialogs.Calls().back().caption, CLoadString(30153).GetResourceString());
    EXPECT_EQ(dialogs.Calls().back().type, MB_YESNO);
    dialogs.Answer(IDYES);
    Click(CHSVColorWheelPage::kDeleteClutId);
    EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"********", L"Greyscale", L"Mine", L"MyDefault (Default)"}));
    // With Sunset gone, the entry that moves up to position 3 is the default one.
    EXPECT_EQ(page.GetClutCombo()->currentIndex(), 3) << "the same position";
    EXPECT_TRUE(Written());
}

TEST_F(WheelPageTest, SaveOverTheDefaultEntryStoresTheNameWithoutTheSuffix)
{
    RecordingDialogs dialogs;
    Show();
    // Typed before anything is selected. Selecting an entry leaves the fields as they are, so this
    // 15 is what both saves below store.
    Type(page, CHSVEditorBase::kStartHueId, "15");
    Select(3);
    // The Save button is disabled for the default entry, so the method is called directly; it
    // saves there without asking. The " (Default)" suffix belongs to the list box and must not
    // reach the stored name, or it would be appended twice on the next fill.
    EXPECT_EQ(page.SaveClut(), TRUE);
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.strName, L"MyDefault");
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.sHSVStart.fHue, 15.0f);
    EXPECT_EQ(ComboNames().back(), L"MyDefault (Default)");
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_TRUE(Written());

    // A named entry asks before it is overwritten.
    Select(2);
    dialogs.Answer(IDNO);
    // The user's No gives FALSE and leaves Mine, table 1 of the list, at its start hue of 100.
    // After Yes the same entry holds 15.
    EXPECT_EQ(page.SaveClut(), FALSE);
    EXPECT_EQ(dialogs.Calls().back().caption, L"Warning");
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[1].sHSVStart.fHue, 100.0f);
    EXPECT_FALSE(Written());
    dialogs.Answer(IDYES);
    Click(CHSVColorWheelPage::kSaveClutId);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[1].sHSVStart.fHue, 15.0f);
    EXPECT_TRUE(Written());
}

TEST_F(WheelPageTest, MakeDefaultMovesTheOldDefaultIntoTheListAndSetsTheGlobalTable)
{
    Show();
    Type(page, CHSVEditorBase::kColorsId, "32");
    Select(2);
    Click(CHSVColorWheelPage::kMakeDefaultId);
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.strName, L"Mine");
    // The old default joins the list without its suffix, and Mine leaves it to become the default,
    // so the number of entries stays at 4 and no name appears twice.
    EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"********", L"Greyscale", L"MyDefault", L"Mine (Default)"}));
    EXPECT_EQ(page.GetClutCombo()->currentIndex(), 3);
    EXPECT_EQ(CDisplayParams::m_nNoOfColors, 32);
    EXPECT_EQ(CDisplayParams::m_HSVStart, page.GetStartHSV());
    int count = 0;
    RGBQUAD* global = nullptr;
    CDisplayParams::GetGlobalColorTable(count, global);
    // The count is asserted before the comparison, which reads 32 entries through a bare pointer.
    ASSERT_EQ(count, 32);
    std::vector<RGBQUAD> expected(32);
    // The expected table is built from the page's colours with the page's starting direction, 1,
    // and not read from the parameters under test.
    fotrix::CImageDisplayProcessor::CreateColorTable(expected.data(), page.GetStartHSV(), page.GetEndHSV(), 1, 32, nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), global));
    EXPECT_TRUE(Written());
}

TEST_F(WheelPageTest, PreviewShowsTheSelectedTableInASunkenEdge)
{
    Show();
    const QRect rect = page.GetPreviewRect();
    // The checks below index the table up to width - 5 and look 3 pixels in from the right, so the
    // rectangle has to be wider than its edges.
    ASSERT_GT(rect.width(), 8);
    Select(2);   // "Mine": hues 100 to 140
    QImage preview = page.RenderPreview();
    ASSERT_EQ(preview.size(), rect.size());
    // The table has one entry for each pixel of the full width, but the edge takes 2 pixels on
    // either side. Pixel x thus shows entry x - 2: with a width of 100, pixel 97 shows entry 95
    // and the last four entries stay hidden.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(rect.width()));
    const tagsCLUTInfo mine = CDisplayParams::m_lstCLUTInfo[1];
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), mine.sHSVStart, mine.sHSVEnd, mine.nDirection,
                                                     rect.width(), nullptr);
    const int y = rect.height() / 2;
    EXPECT_EQ(preview.pixel(2, y), QRgbOf(table[0]));
    EXPECT_EQ(preview.pixel(rect.width() - 3, y), QRgbOf(table[static_cast<std::size_t>(rect.width() - 5)]));
    // The shadow colour on the left and the highlight on the right are what make the edge look
    // sunken.
    EXPECT_EQ(preview.pixel(0, y), QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)).rgb());
    EXPECT_EQ(preview.pixel(rect.width() - 1, y), QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)).rgb());

    // "********" shows the default table; the painted page shows the preview.
    Select(0);
    preview = page.RenderPreview();
    const tagsCLUTInfo& def = CDisplayParams::m_sDefaultCLUT;
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), def.sHSVStart, def.sHSVEnd, def.nDirection,
                                                     rect.width(), nullptr);
    EXPECT_EQ(preview.pixel(2, y), QRgbOf(table[0]));
    // Grabbing paints the whole page. The preview must appear at its rectangle's offset, and
    // painting it clears the flag that the selection had set.
    const QImage shown = page.grab().toImage();
    EXPECT_EQ(shown.pixel(rect.left() + 2, rect.top() + y), QRgbOf(table[0]));
    EXPECT_FALSE(page.GetPaintFlags() & CHSVColorWheelPage::kPaintPreview);
}

TEST_F(WheelPageTest, NamesAreReloadedWhenTheColourTablesWereReloaded)
{
    Show();
    // The node is a local, while page belongs to the fixture and lives longer. The page therefore
    // has to be taken out again before the test ends.
    CEventNode root(L"root");
    root.AppendChild(&page);
    CDisplayParams::m_lstCLUTInfo.push_back(Table(L"Later", 10.0f));
    // The new table is already in the shared list, yet the list box keeps its 4 names: only the
    // reload event makes the page read them again.
    SendDataModifiedEvent(&page, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(ComboNames().size(), 4u) << "another change leaves the names";
    SendDataModifiedEvent(&page, NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"********", L"Greyscale", L"Mine", L"Later", L"MyDefault (Default)"}));
    // Registered on the root, the page hears the reload the frame dispatches there.
    root.AddListener(CMutationEvent::DOMDataModified, &page, FALSE, FALSE);
    // With Later removed, the refill triggered through the root brings the names back from 5 to 4.
    // The event is sent to the root this time, so the page hears it through the listener
    // registered above.
    CDisplayParams::m_lstCLUTInfo.pop_back();
    SendDataModifiedEvent(&root, NDataModified::ColourTablesReloaded, nullptr, nullptr, nullptr);
    EXPECT_EQ(ComboNames().size(), 4u);
    root.RemoveListener(CMutationEvent::DOMDataModified, &page, FALSE, FALSE);
    {
        // The inner scope destroys this second page while its parent still exists. Its destructor
        // has to take it out of the parent, or root would be left with a pointer to a dead child
        // at index 1.
        CHSVColorWheelPage other;
        root.AppendChild(&other);
        EXPECT_EQ(root.GetIndex(&other), 1);
    }
    EXPECT_EQ(root.GetLast(), static_cast<CEventNode*>(&page)) << "a page leaves its parent node when it goes";
    root.RemoveChild(&page);
}
