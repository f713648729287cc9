// The channels an experiment file offers, read from its text alone.
#include "chronel/IhlChannelWalk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chronel/tests/ChronelTestSupport.h"
#include "platform/Text.h"

namespace {

// "Name(item): pin name(pin), ..." per channel.
std::vector<std::string> Channels(const CIhlChannelWalk& walk)
{
    // Flattening the walk to strings lets one vector comparison check channel order, pin order,
    // names and type numbers together. The colon comes with the first pin, so a channel without
    // pins would read just "Name(item)".
    std::vector<std::string> texts;
    for (const CIhlChannelWalk::SChannel& channel : walk.GetChannels()) {
        std::string text = platform::ToUtf8(channel.strName) + "(" + std::to_string(channel.nItemType) + ")";
        for (size_t i = 0; i < channel.vecSignals.size(); ++i)
            text += (i == 0 ? ": " : ", ") + platform::ToUtf8(channel.vecSignals[i].strName) + "(" +
                    std::to_string(channel.vecSignals[i].nPinType) + ")";
        texts.push_back(text);
    }
    return texts;
}

CIhlChannelWalk::SignalFilter Recorded(std::set<int> pins)
{
    // The set is captured by value because the returned filter outlives this call. The item type
    // is ignored, so a pin type counts as recorded on whatever item carries it.
    return [pins](int, int pin) { return pins.count(pin) > 0; };
}

TEST(IhlChannelWalk, OffersTheRecordedPinsOfEveryHardwareItemAndOfTheModelsComposedIntoThem)
{
    CIhlChannelWalk walk(Recorded({301, 302, 303, 304, 305}));
    ASSERT_TRUE(walk.ReadText(chronel_test::FixtureIhl()));
    // The filter would accept 302 and 303 as well, but neither is expected here, so a channel or
    // pin offered beyond these three fails the test.
    const std::vector<std::string> expected = {"Adc(4100): Ramp(301), Aux(305)", "Inner Lockin(4400): X(304)"};
    EXPECT_EQ(Channels(walk), expected);
}

TEST(IhlChannelWalk, ItemsThatCannotBeReadAreLeftOutAndTheWalkGoesOn)
{
    struct Case {
        const char* what;
        const char* item;   // one item before a good one
    };
    // In the row with the nameless pin, the pin "p" alone would pass the filter, so the row shows
    // that one recorded pin without a name drops the whole item. 99999999999 is above 2147483647,
    // the largest value a 32-bit int holds.
    const Case cases[] = {
        {"no type", R"(<Item TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"type not a number", R"(<Item TypeID="1x" TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"type too large", R"(<Item TypeID="99999999999" TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"no name", R"(<Item TypeID="10"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"a recorded pin without name", R"(<Item TypeID="10" TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/><Pin TypeID="1"/></PinProperties></Item>)"},
        {"no recorded pin", R"(<Item TypeID="10" TypeName="A"><PinProperties><Pin TypeID="2" Name="p"/></PinProperties></Item>)"},
        {"hardware composite", R"(<Item TypeID="8563" TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"configurator", R"(<Item TypeID="9127" TypeName="A"><PinProperties><Pin TypeID="1" Name="p"/></PinProperties></Item>)"},
        {"pins elsewhere", R"(<Item TypeID="10" TypeName="A"><Pins><Pin TypeID="1" Name="p"/></Pins></Item>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good item comes second, so it is reached only when the walk carries on past the bad
        // one. Its " 20 " and "+1" also show that attribute numbers may have spaces around them or
        // a plus sign.
        const std::string text = std::string("<ConfigurationVector><HardwareSpace><Items>") + c.item +
                                 R"(<Item TypeID=" 20 " TypeName="Good"><PinProperties><Pin TypeID="+1" Name="q"/></PinProperties></Item>)"
                                 "</Items></HardwareSpace></ConfigurationVector>";
        CIhlChannelWalk walk(Recorded({1}));
        ASSERT_TRUE(walk.ReadText(text));
        EXPECT_EQ(Channels(walk), std::vector<std::string>{"Good(20): q(1)"});
    }
}

TEST(IhlChannelWalk, TextThatIsNoExperimentOffersNothing)
{
    const char* texts[] = {"", "<ConfigurationVector><HardwareSpace>", "not xml at all",
                           "<Other><HardwareSpace><Items><Item TypeID=\"1\" TypeName=\"A\"/></Items></HardwareSpace></Other>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CIhlChannelWalk walk(Recorded({1}));
        // The result is left unchecked on purpose of scope: this loop only requires that no
        // channel remains, whether or not the text was accepted.
        walk.ReadText(text);
        EXPECT_TRUE(walk.GetChannels().empty());
    }
    CIhlChannelWalk missing(Recorded({1}));
    EXPECT_FALSE(missing.ReadFile(L"/nonexistent/folder/expt.ihl"));
}

TEST(IhlChannelWalk, ModelsNestedTooDeepAreNotWalkedInto)
{
    // Each composite holds the next; the innermost item lies below the walk's depth.
    const int depth = CIhlChannelWalk::kMaxDepth + 5;
    std::string text;
    // The Item stays open after its pins, so the next round's ConfigurationVector lands inside it,
    // and the second loop closes them all. With a limit of 4 this would give nine levels, L0 to
    // L8, and channels for L0 to L3 only.
    for (int level = 0; level < depth; ++level)
        text += "<ConfigurationVector><HardwareSpace><Items><Item TypeID=\"" + std::to_string(100 + level) +
                "\" TypeName=\"L" + std::to_string(level) + "\"><PinProperties><Pin TypeID=\"1\" Name=\"p\"/></PinProperties>";
    for (int level = 0; level < depth; ++level)
        text += "</Item></Items></HardwareSpace></ConfigurationVector>";
    CIhlChannelWalk walk(Recorded({1}));
    ASSERT_TRUE(walk.ReadText(text));
    // This has to be an ASSERT, since back() below is undefined on an empty vector. The last
    // channel being the deepest one allowed shows that outer items are listed before the items
    // inside them.
    ASSERT_EQ(walk.GetChannels().size(), size_t(CIhlChannelWalk::kMaxDepth));
    EXPECT_EQ(walk.GetChannels().back().strName, L"L" + std::to_wstring(CIhlChannelWalk::kMaxDepth - 1));
}

TEST(IhlChannelWalk, WholeNumbersOnly)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        int value;
    };
    // Both ends of the 32-bit range are accepted and one step above is refused, so overflow must
    // be detected, not wrapped. "1.5", "0x10" and "1 2" start with valid digits, so whatever
    // follows the number must be checked too.
    const Case cases[] = {{L"8563", true, 8563}, {L" 12 ", true, 12},        {L"-7", true, -7},
                          {L"+3", true, 3},      {L"2147483647", true, INT32_MAX}, {L"-2147483648", true, INT32_MIN},
                          {L"2147483648", false, 0}, {L"", false, 0},      {L"-", false, 0},
                          {L"1.5", false, 0},    {L"0x10", false, 0},      {L"1 2", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        // No row expects -99, so an accepted text whose value was never stored fails. After a
        // refusal the value is not looked at.
        int value = -99;
        EXPECT_EQ(CIhlChannelWalk::ParseInteger(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
