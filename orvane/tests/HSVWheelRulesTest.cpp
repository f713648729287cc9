/*
 * Checks the rules behind the colour wheel that need no window: the geometry between marker points
 * and hue and saturation, the list of colour callbacks, and the naming of colour tables. A point
 * becomes a colour by its angle and its distance from the centre, and a colour becomes a point by
 * the reverse rule. The callback tests share a log through the context pointers, which shows who
 * was called and in what order.
 */
#include "orvane/image/HSVWheelRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(HSVWheel, MarkersOnTheAxesGiveTheQuarterHues)
{
    struct Case {
        int x;
        int y;
        double hue;
        double saturation;
    };
    // The centre is (89, 89) and the radius 90, with screen y growing downwards, so a point above
    // the centre has hue 90. The point 30 right and 30 up has hue 45 and saturation sqrt(1800) /
    // 90, about 0.47.
    const Case cases[] = {
        {89 + 45, 89, 0.0, 0.5},   {89, 89 - 45, 90.0, 0.5}, {89 - 90, 89, 180.0, 1.0},
        {89, 89 + 90, 270.0, 1.0}, {89 + 30, 89 - 30, 45.0, std::sqrt(1800.0) / 90.0},
        {89 - 30, 89 + 30, 225.0, std::sqrt(1800.0) / 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const auto colour = HSVFromMarkerCentre(c.x, c.y);
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(colour->hue, c.hue);
        EXPECT_DOUBLE_EQ(colour->saturation, c.saturation);
    }
}

TEST(HSVWheel, OutsideTheCircleOrAtTheCentreChangesNothing)
{
    // The centre has no direction and so no hue; the result is empty rather than hue 0.
    EXPECT_FALSE(HSVFromMarkerCentre(89, 89).has_value());
    EXPECT_FALSE(HSVFromMarkerCentre(89 + 91, 89).has_value());
    // Each offset is below 90, but the distance is sqrt(9800), about 99. A check of x and y on
    // their own would let this point through.
    EXPECT_FALSE(HSVFromMarkerCentre(89 + 70, 89 + 70).has_value());
    EXPECT_TRUE(HSVFromMarkerCentre(89, 89 - 90).has_value());   // on the rim is still inside
}

TEST(HSVWheel, ColourToPointAndBackAgree)
{
    // A 180-pixel skin: r = 90, the y axis pointing up.
    EXPECT_EQ(HSVColorToPoint(0.0, 1.0, 180), (POINT{180, 90}));
    EXPECT_EQ(HSVColorToPoint(90.0, 0.5, 180), (POINT{90, 45}));
    EXPECT_EQ(HSVColorToPoint(0.0, 0.0, 180), (POINT{90, 90}));
    for (double hue : {10.0, 100.0, 200.0, 300.0}) {
        // A size of 178 puts the centre at 89, the same centre HSVFromMarkerCentre uses.
        const POINT p = HSVColorToPoint(hue, 0.8, 178);
        const auto back = HSVFromMarkerCentre(p.x, p.y);
        ASSERT_TRUE(back.has_value()) << hue;
        // The point is in whole pixels. At about 71 pixels from the centre one pixel is roughly
        // 0.8 degrees, hence the tolerance of 2.
        EXPECT_NEAR(back->hue, hue, 2.0) << hue;
    }
}

namespace {

// The calls in the order they came. While list is set, each recorded call also tries to notify
// that list again.
struct SCallLog {
    std::vector<int> order;
    CColorInfoCallbackList* list = nullptr;
};

struct SCallee {
    int id;
    int answer;
    SCallLog* log;
};

// Logs its id before the re-entry, so a nested round that did run would show up as extra ids. The
// answer decides whether the round goes on: 0 stops it.
int Record(const SColorInfo& info, void* context)
{
    auto* callee = static_cast<SCallee*>(context);
    callee->log->order.push_back(callee->id);
    if (callee->log->list != nullptr)
        callee->log->list->NotifyColorInfoUpdate(info);   // re-entry: must return at once
    return callee->answer;
}

int Other(const SColorInfo&, void*)
{
    return 1;
}

}  // namespace

TEST(ColorInfoCallbacks, CalledInOrderStopAtTheFirstZeroAndNeverReenter)
{
    SCallLog log;
    SCallee a{1, 1, &log};
    SCallee b{2, 0, &log};
    SCallee c{3, 1, &log};
    CColorInfoCallbackList list;
    log.list = &list;
    EXPECT_EQ(list.AddColorInfoUpdateCallBack(Record, &a), 1);
    EXPECT_EQ(list.AddColorInfoUpdateCallBack(Record, &b), 1);
    EXPECT_EQ(list.AddColorInfoUpdateCallBack(Record, &c), 1);
    // A duplicate is the same function with the same context; it is refused with 0 and the list
    // stays at three.
    EXPECT_EQ(list.AddColorInfoUpdateCallBack(Record, &b), 0);
    EXPECT_EQ(list.size(), 3u);
    list.NotifyColorInfoUpdate(SColorInfo{});
    // The second callee answers 0, so the third is not reached.
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    // The flag must be cleared even when a round is cut short, or later notifications would be
    // taken for re-entry and dropped.
    EXPECT_FALSE(list.IsNotifying());

    list.RemoveColorInfoUpdateCallBack(static_cast<const void*>(&b));   // by context
    log.order.clear();
    list.NotifyColorInfoUpdate(SColorInfo{});
    EXPECT_EQ(log.order, (std::vector<int>{1, 3}));

    EXPECT_EQ(list.AddColorInfoUpdateCallBack(Other, &a), 1);   // same context, other function
    // Record was registered for both a and c. Removing the first leaves c and Other, and Other
    // logs nothing, so the next round shows just 3.
    list.RemoveColorInfoUpdateCallBack(Record);                   // by function: the first only
    EXPECT_EQ(list.size(), 2u);
    log.order.clear();
    list.NotifyColorInfoUpdate(SColorInfo{});
    EXPECT_EQ(log.order, (std::vector<int>{3}));
    list.RemoveAllColorInfoUpdateCallBack();
    EXPECT_EQ(list.size(), 0u);
}

TEST(ClutLibrary, ComboListsUnsavedSavedThenTheDefaultEntry)
{
    std::vector<tagsCLUTInfo> list(2);
    list[0].strName = L"Flame";
    list[1].strName = L"Mine";
    tagsCLUTInfo def;
    def.strName = L"MyDefault";
    EXPECT_EQ(ClutComboNames(list, def), (std::vector<std::wstring>{L"********", L"Flame", L"Mine", L"MyDefault (Default)"}));
    // A default table named "default" gets no entry of its own, so the list ends with the saved
    // names.
    def.strName = L"default";
    EXPECT_EQ(ClutComboNames(list, def), (std::vector<std::wstring>{L"********", L"Flame", L"Mine"}));
}

TEST(ClutLibrary, SaveAndDeleteOnlyForUsersOwnTables)
{
    const std::wstring defaultEntry = L"MyDefault (Default)";
    struct Case {
        const wchar_t* entry;
        bool allowed;
    };
    // The same name is judged by its entry: "MyDefault (Default)" is the default entry and
    // refused, while plain "MyDefault" is a user's table and allowed.
    const Case cases[] = {
        {L"********", false}, {L"MyDefault (Default)", false}, {L"greyscale", false}, {L"OCEANBLUE", false},
        {L"Full Spectrum", false}, {L"Mine", true}, {L"MyDefault", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanSaveOrDeleteClut(c.entry, defaultEntry), c.allowed) << std::wstring(c.entry).size();
}

TEST(ClutLibrary, DefaultSuffixIsStrippedExactly)
{
    EXPECT_EQ(StripDefaultSuffix(L"MyDefault (Default)"), L"MyDefault");
    // The name ends in letters that also occur in the suffix. Trimming by a set of characters
    // would eat into it and leave "F"; the suffix must go as one piece.
    EXPECT_EQ(StripDefaultSuffix(L"Fault (Default)"), L"Fault");
    EXPECT_EQ(StripDefaultSuffix(L"Plain"), L"Plain");
    // The suffix begins with a space, so this text does not end in it and stays whole.
    EXPECT_EQ(StripDefaultSuffix(L"(Default)"), L"(Default)");
}
