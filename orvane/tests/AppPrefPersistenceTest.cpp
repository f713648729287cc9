/*
 * Tests the preference singleton: its colour tables and default contrast, the XML file that holds
 * them, the message a write sends, and the default field records. The first fixture saves the
 * process-wide tables, contrast and init bits, points the singleton at a file in a test folder and
 * undoes this afterwards. A set bit in ms_nStructInit means that the record still has to be
 * initialised; a successful read or an initialiser clears it. The second fixture sets all the
 * bits, so that each record takes its defaults on first use.
 */
#include "orvane/frames/AppPrefPersistence.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fotrix/DisplayParams.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/DebugOutput.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"
#include "platform/Net.h"

namespace app_pref_test {

using fotrix::CDisplayParams;
using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::WidePath;
using orvane_test::WriteBytes;

// Longest wait for the first bus message; it is spent in full only when none arrives.
constexpr int64_t kWaitUs = 10'000'000;

// The records keep floats as raw DWORD bits, so the bits are reinterpreted, not converted:
// 0x3F800000 gives 1.0f, where a cast would give about 1.07e9.
float AsFloat(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// The preferences' process-wide state, put back after each test; the file in a test folder, and
// the bus in a runtime folder of the test's own.
class AppPrefPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTables = CDisplayParams::m_lstCLUTInfo;
        m_savedContrast = CDisplayParams::m_sDefaultContrast;
        m_savedDefault = CDisplayParams::m_sDefaultCLUT;
        m_nSavedInit = CAppPrefPersistence::ms_nStructInit;
        CDisplayParams::m_lstCLUTInfo.clear();
        // Marks the tables as not yet initialised, to go with the list just emptied; with the bit
        // clear, InitCLUT would leave the list empty.
        CAppPrefPersistence::ms_nStructInit |= CAppPrefPersistence::INIT_CLUT;
        Prefs().SetConfFile(WidePath(ConfFile()));
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_debugLines.emplace_back(line); });
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test at once, perhaps with the write limit still set, so it is
        // lifted here whatever the test did.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        platform::SetDebugOutputSinkForTesting({});
        // The singleton holds a pointer to m_own and outlives it, so the pointer is dropped before
        // the members are destroyed.
        Prefs().SetDesktopBus(nullptr);
        Prefs().SetConfFile(L"");
        // Three cases: the variable had a value and gets it back; it was unset and OpenBus set it,
        // so it is unset again; or OpenBus never ran and it is left alone.
        if (m_oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else if (m_bRuntimeSet)
            ::unsetenv("XDG_RUNTIME_DIR");
        CDisplayParams::m_lstCLUTInfo = m_savedTables;
        CDisplayParams::m_sDefaultContrast = m_savedContrast;
        CDisplayParams::m_sDefaultCLUT = m_savedDefault;
        CAppPrefPersistence::ms_nStructInit = m_nSavedInit;
    }

    static CAppPrefPersistence& Prefs() { return CAppPrefPersistence::GetInstance(); }
    std::filesystem::path ConfFile() const { return m_folder / "OrqConf.xml"; }

    // Two endpoints: the writer's and the other program's.
    void OpenBus()
    {
        // The old value is saved before the variable is changed, and the variable is changed
        // before either endpoint opens, so that both meet in the test's own folder.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        m_bRuntimeSet = true;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ASSERT_EQ(m_own.Open("LumoOrq"), 0);
        ASSERT_EQ(m_other.Open("Lumo"), 0);
        Prefs().SetDesktopBus(&m_own);
    }
    // The messages waiting at an endpoint, after waiting for the first when wait is set.
    static std::vector<platform::DesktopMessage> Messages(platform::DesktopBus& bus, bool wait)
    {
        std::vector<platform::DesktopMessage> messages;
        // A timeout or an error gives an empty list, so the caller fails on the count and does not
        // hang.
        if (wait && platform::Poll::WaitReadable(bus.Descriptor(), kWaitUs) != 1)
            return messages;
        // Drains the endpoint, so the next call sees only messages that came later.
        while (auto message = bus.Receive())
            messages.push_back(*message);
        return messages;
    }

    TestFolder m_folder;
    // Declared before the two endpoints, so it is destroyed after them: members go in reverse
    // order.
    TestFolder m_runtime;
    platform::DesktopBus m_own;
    platform::DesktopBus m_other;
    std::vector<std::wstring> m_debugLines;

private:
    std::vector<tagsCLUTInfo> m_savedTables;
    tagSContrast m_savedContrast;
    tagsCLUTInfo m_savedDefault;
    int m_nSavedInit = 0;
    // Empty when the variable was unset, which differs from being set to an empty text.
    std::optional<std::string> m_oldRuntime;
    bool m_bRuntimeSet = false;
};

// The positions of the texts in order; npos where one is missing or out of order.
bool InOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    size_t at = 0;
    for (const std::string& piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos)
            return false;
        // The next search starts after this match, so a piece listed twice needs two occurrences:
        // the two Value="1" pieces for OceanBlue have to be found in HSVStart and again in HSVEnd.
        // Other text may lie between the pieces.
        at += piece.size();
    }
    return true;
}

// Checks the file's text, not what a read makes of it, so a change of element order, attribute
// names or number format shows here even if the reader would still cope with it.
TEST_F(AppPrefPersistenceTest, WritesTheBuiltInTablesAndTheDefaultContrastInTheirOrder)
{
    CDisplayParams::m_sDefaultContrast = tagSContrast{};
    CDisplayParams::Init();   // Fotrix's start-up contrast
    Prefs().InitCLUT();
    ASSERT_EQ(Prefs().GetCLUTInfoCount(), 7);
    ASSERT_TRUE(Prefs().WriteFile());

    const std::string text = ReadBytes(ConfFile());
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test.
    EXPECT_EQ(text.rfind("<?xml version = \"1.0\"?>", 0), 0u) << text;
    EXPECT_TRUE(InOrder(text, {"<ORQ>", "<Settings>", "<ColorTable>", "<ColorInfo", "Name=\"OceanBlue\"", "Direction=\"0\"",
                               "<HSVStart", "Hue=\"244\"", "Sat=\"0.96007\"", "Value=\"1\"", "<HSVEnd", "Hue=\"180\"",
                               "Sat=\"0.033333\"", "Value=\"1\"", "</ColorInfo>"}))
        << text;
    const std::vector<std::string> names = {"OceanBlue", "YellowGreen", "TealDeal", "Flame", "KYV", "Full Spectrum", "Greyscale"};
    const std::vector<int> directions = {0, 0, 0, 1, 1, 1, 1};
    std::vector<std::string> tables;
    // Builds one flat list, Name and Direction for each of the seven tables and then the closing
    // tag, 15 pieces in all. Matching them in one pass ties each direction to its own table's
    // name.
    for (size_t i = 0; i < names.size(); ++i) {
        tables.push_back("Name=\"" + names[i] + "\"");
        tables.push_back("Direction=\"" + std::to_string(directions[i]) + "\"");
    }
    tables.push_back("</ColorTable>");
    EXPECT_TRUE(InOrder(text, tables)) << text;
    // The blank before and the equals sign after keep an attribute from matching inside another's
    // name: " ZRef=" does not match " ZRefMode=". The exponent has three digits, as in -1e-006.
    EXPECT_TRUE(InOrder(text, {"</ColorTable>", "<DefaultContrast>", "<ContrastInfo", " ScaleMode=", " MapMode=",
                               " ZLow=\"-1e-006\"", " ZHigh=\"1e-006\"", " ZRefMode=", " HighPass=\"15\"", " Theta=", " PI=",
                               " SmoothFlag=", " SmoothMode=\"11\"", " ZAuto=", " ZRef=", " ZLimit=", " ZInclude=",
                               " AngleType=", " PlotAngle=", " TransForm=", " ColorMode=", " Invert=", " Wrap=", " XStart=",
                               " XStop=", " YStart=", " YStop=", " Gamma=", " Alpha=", " ColorLow=\"0.33\"",
                               " ColorHigh=\"0.67\"", " Center=", " Max=", " Min=", " MaxDisplay=", " MinDisplay=",
                               "</DefaultContrast>", "</Settings>", "</ORQ>"}))
        << text;
}

// Round trip: fill everything, write, overwrite the values in memory, read, compare. The
// overwriting matters, since otherwise a read that did nothing would pass.
TEST_F(AppPrefPersistenceTest, ReadsBackTablesAndEveryStoredContrastField)
{
    Prefs().InitCLUT();
    tagsCLUTInfo own;
    // The accented letter makes the name depend on the writer and the reader agreeing on the
    // encoding.
    own.strName = L"Own \u00e9 table";
    own.nDirection = 0;
    own.sHSVStart = {12.5f, 0.25f, 0.75f};
    own.sHSVEnd = {300.0f, 1.0f, 0.125f};
    own.nColors = 64;   // not stored: reads back as 256
    Prefs().AddCLUTInfo(own);

    tagSContrast contrast;
    // One counter runs through both loops, so the fields get different values and two swapped
    // attributes would be noticed. The 15 integers take 1 to 15; the floats go on from 16, giving
    // 8.0, 8.5 and so on, halves that survive the trip through decimal text exactly.
    int n = 1;
    for (int32_t* field : {&contrast.ScaleMode, &contrast.MapMode, &contrast.ZRefMode, &contrast.SmoothFlag,
                           &contrast.SmoothMode, &contrast.ZAuto, &contrast.AngleType, &contrast.TransForm,
                           &contrast.ColorMode, &contrast.Invert, &contrast.Wrap, &contrast.Max, &contrast.Min,
                           &contrast.MaxDisplay, &contrast.MinDisplay})
        *field = n++;
    for (float* field : {&contrast.ZLow, &contrast.ZHigh, &contrast.HighPass, &contrast.Theta, &contrast.PI,
                         &contrast.ZRef, &contrast.ZLimit, &contrast.ZInclude, &contrast.PlotAngle, &contrast.XStart,
                         &contrast.XStop, &contrast.YStart, &contrast.YStop, &contrast.Gamma, &contrast.Alpha,
                         &contrast.ColorLow, &contrast.ColorHigh, &contrast.Center})
    {
        *field = 0.5f * static_cast<float>(n++);
    }
    contrast.ZLow = -1.5e-9f;   // written with an exponent
    contrast.ZHigh = 2.5e+7f;
    // These two fields are not stored in the file. They differ from the values set before the
    // read, which shows which side wins.
    contrast.nSpare5 = 77;
    contrast.strSpare = L"kept";
    Prefs().SetDefaultContrast(contrast);
    // A copy of the eight tables as they were at the time of writing, since the list itself is
    // cleared next.
    const std::vector<tagsCLUTInfo> written = CDisplayParams::m_lstCLUTInfo;
    ASSERT_TRUE(Prefs().WriteFile());

    CDisplayParams::m_lstCLUTInfo.clear();
    // Every stored field here must be overwritten by the read, while the two spare fields must
    // come through it unchanged.
    tagSContrast before;
    before.nSpare5 = 5;
    before.strSpare = L"before";
    Prefs().SetDefaultContrast(before);
    CAppPrefPersistence::ms_nStructInit |= CAppPrefPersistence::INIT_CLUT;
    ASSERT_TRUE(Prefs().ReadFile());

    // The read counts as the initialisation, so a later InitCLUT does not put the built-in tables
    // over those from the file.
    EXPECT_EQ(Prefs().IsInitStruct(CAppPrefPersistence::INIT_CLUT), 0);
    ASSERT_EQ(Prefs().GetCLUTInfoCount(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        tagsCLUTInfo expected = written[static_cast<size_t>(i)];
        // The colour count is not in the file, so each table comes back with 256, including the
        // one written with 64.
        expected.nColors = 256;
        tagsCLUTInfo read;
        Prefs().GetCLUTInfo(read, i);
        EXPECT_EQ(read, expected);
        EXPECT_EQ(read.nSize, 76);
    }
    // The mix wanted after the read: stored fields from the file, the spare ones from the contrast
    // that was in memory.
    tagSContrast expected = contrast;
    expected.nSpare5 = 5;
    expected.strSpare = L"before";
    EXPECT_EQ(Prefs().GetDefaultContrast(), expected);
}

// Ties the reload message to the write's success: one message after a complete write, none after a
// failed one, so that other programs are not told to reload a file that has not changed.
TEST_F(AppPrefPersistenceTest, WritingTellsTheOtherProgramsOnceAndFailedWritesTellNobody)
{
    OpenBus();
    Prefs().InitCLUT();
    ASSERT_TRUE(Prefs().WriteFile());
    const auto messages = Messages(m_other, true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].name, CAppPrefPersistence::CLUT_RELOAD_MESSAGE);
    EXPECT_EQ(messages[0].kind, platform::DesktopMessage::Kind::Broadcast);
    // The writer does not get its own broadcast. No wait is needed, as the other endpoint has
    // already received it.
    EXPECT_TRUE(Messages(m_own, false).empty());
    EXPECT_EQ(platform::DesktopMessageName(CAppPrefPersistence::m_unCLUTReloadMsg), CAppPrefPersistence::CLUT_RELOAD_MESSAGE);

    // A write that fails part way: the old file stays byte for byte.
    const std::string old = ReadBytes(ConfFile());
    // Makes the next file longer than the old one, which the last limit below relies on.
    tagsCLUTInfo extra;
    extra.strName = L"Extra";
    Prefs().AddCLUTInfo(extra);
    // The limits stop the write before the first byte, part way, and after as many bytes as the
    // old file has. The last still falls short because of the added table, so it catches a write
    // that fails only near its end.
    for (const uint64_t limit : {uint64_t{0}, uint64_t{100}, uint64_t{old.size()}}) {
        SCOPED_TRACE(limit);
        platform::AtomicFile::SetWriteLimitForTesting(limit);
        EXPECT_FALSE(Prefs().WriteFile());
        // Lifted within the loop, so that the limit covers the write alone and not the checks
        // after it.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        EXPECT_EQ(ReadBytes(ConfFile()), old);
        // An empty result here also shows that no message from an earlier round was left over.
        EXPECT_TRUE(Messages(m_other, false).empty());
    }

    // A folder that does not exist, and no path at all.
    Prefs().SetConfFile(WidePath(m_folder / "missing" / "OrqConf.xml"));
    // The path is valid in form but its parent folder is absent; the write has to report failure
    // and not create the folder.
    EXPECT_FALSE(Prefs().WriteFile());
    Prefs().SetConfFile(L"");
    EXPECT_FALSE(Prefs().WriteFile());
    EXPECT_TRUE(Messages(m_other, false).empty());

    // Without a bus the file is written and nothing is sent.
    Prefs().SetDesktopBus(nullptr);
    Prefs().SetConfFile(WidePath(ConfFile()));
    EXPECT_TRUE(Prefs().WriteFile());
    // The other endpoint is still open, so a message sent by some other way than the bus pointer
    // would turn up here.
    EXPECT_TRUE(Messages(m_other, false).empty());
}

// Each case resets the state, reads one file and then calls InitCLUT, whose effect tells whether
// the read took over the tables or left them to the built-in set.
TEST_F(AppPrefPersistenceTest, AFileThatIsNoPreferenceFileKeepsTheDefaults)
{
    struct Case {
        const char* what;
        const char* bytes;   // null: no file
        bool read;
    };
    // ORQ has to be the root and Settings its direct child. The XML declaration is optional, and a
    // comment before the root or another element before Settings is skipped. The truncated case
    // ends inside a tag, so its half-read table must not reach the list.
    const Case cases[] = {
        {"no file", nullptr, false},
        {"empty", "", false},
        {"not XML", "ColorTable OceanBlue", false},
        {"truncated", "<?xml version = \"1.0\"?>\n<ORQ>\n<Settings>\n<ColorTable>\n<ColorInfo Name=\"A\"", false},
        {"another root", "<?xml version = \"1.0\"?><Foo><Settings><ColorTable><ColorInfo Name=\"A\"/></ColorTable></Settings></Foo>", false},
        {"no settings", "<?xml version = \"1.0\"?><ORQ><Other><ColorTable><ColorInfo Name=\"A\"/></ColorTable></Other></ORQ>", false},
        {"settings below another element", "<ORQ><X><Settings><ColorTable><ColorInfo Name=\"A\"/></ColorTable></Settings></X></ORQ>", false},
        {"no declaration", "<ORQ><Settings><ColorTable><ColorInfo Name=\"A\" Direction=\"1\"/></ColorTable></Settings></ORQ>", true},
        {"comment and declaration first", "<?xml version=\"1.0\"?><!-- c --><ORQ><Settings><ColorTable><ColorInfo Name=\"A\"/></ColorTable></Settings></ORQ>", true},
        {"settings after another element", "<ORQ><Other/><Settings><ColorTable><ColorInfo Name=\"A\"/></ColorTable></Settings></ORQ>", true},
    };
    // No case holds a DefaultContrast element, so this value must stay after a successful read as
    // well as after a failed one.
    tagSContrast contrast;
    contrast.HighPass = 42.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before, or the case with null bytes would read that one.
        std::filesystem::remove(ConfFile());
        if (c.bytes != nullptr)
            WriteBytes(ConfFile(), c.bytes);
        CDisplayParams::m_lstCLUTInfo.clear();
        CAppPrefPersistence::ms_nStructInit |= CAppPrefPersistence::INIT_CLUT;
        Prefs().SetDefaultContrast(contrast);
        // Cleared for each case, so that the count of one below belongs to this read alone.
        m_debugLines.clear();

        EXPECT_EQ(Prefs().ReadFile(), c.read);
        EXPECT_EQ(Prefs().GetDefaultContrast(), contrast);
        if (c.read) {
            ASSERT_EQ(Prefs().GetCLUTInfoCount(), 1);
            tagsCLUTInfo info;
            Prefs().GetCLUTInfo(info, 0);
            EXPECT_EQ(info.strName, L"A");
            // The bit is clear after a good read, so this call must add nothing.
            Prefs().InitCLUT();
            EXPECT_EQ(Prefs().GetCLUTInfoCount(), 1) << "a file read needs no built-in tables";
        } else {
            EXPECT_EQ(Prefs().GetCLUTInfoCount(), 0);
            // A failed read leaves the bit set; that is why InitCLUT below still fills in the
            // seven tables.
            EXPECT_NE(Prefs().IsInitStruct(CAppPrefPersistence::INIT_CLUT), 0);
            ASSERT_EQ(m_debugLines.size(), 1u);
            EXPECT_NE(m_debugLines[0].find(WidePath(ConfFile())), std::wstring::npos) << "the line names the file";
            Prefs().InitCLUT();
            EXPECT_EQ(Prefs().GetCLUTInfoCount(), 7);
        }
    }
}

TEST_F(AppPrefPersistenceTest, ReadingClampsDirectionsAndFillsWhatTheFileLeavesOut)
{
    // Direction 7 is to become 1 and -2 to become 0. The text 1e999 is a number too large for a
    // float and counts as not finite, like nan. The Other element among the tables is passed over,
    // so two tables are read, not three.
    WriteBytes(ConfFile(),
               "<ORQ><Settings><ColorTable>"
               "<ColorInfo Name=\"Up\" Direction=\"7\"><HSVEnd Hue=\"nan\" Sat=\"1e999\" Value=\"0.5\"/></ColorInfo>"
               "<ColorInfo Direction=\"-2\"/><Other/>"
               "</ColorTable><DefaultContrast><ContrastInfo HighPass=\"3\"/></DefaultContrast></Settings></ORQ>");
    tagSContrast contrast;
    // Set to something other than 0, so that the 0 found after the read must come from the
    // attribute missing in ContrastInfo. An element that is present but incomplete replaces all
    // stored fields, while an absent element leaves the contrast alone.
    contrast.Gamma = 2.0f;
    contrast.nSpare5 = 9;
    Prefs().SetDefaultContrast(contrast);
    ASSERT_TRUE(Prefs().ReadFile());
    ASSERT_EQ(Prefs().GetCLUTInfoCount(), 2);
    tagsCLUTInfo first;
    tagsCLUTInfo second;
    Prefs().GetCLUTInfo(first, 0);
    Prefs().GetCLUTInfo(second, 1);
    EXPECT_EQ(first.strName, L"Up");
    EXPECT_EQ(first.nDirection, 1);
    EXPECT_EQ(first.sHSVStart, (tagsHSVColor{0.0f, 0.0f, 0.0f})) << "a missing colour reads 0 in each attribute";
    EXPECT_EQ(first.sHSVEnd, (tagsHSVColor{0.0f, 0.0f, 0.5f})) << "what is not a finite number reads 0";
    EXPECT_EQ(second.strName, L"");
    EXPECT_EQ(second.nDirection, 0);
    // An absent contrast attribute reads 0; the fields that are not stored stay.
    EXPECT_EQ(Prefs().GetDefaultContrast().HighPass, 3.0f);
    EXPECT_EQ(Prefs().GetDefaultContrast().Gamma, 0.0f);
    EXPECT_EQ(Prefs().GetDefaultContrast().nSpare5, 9);
}

// Reads a table with one colour missing and writes it again: the gap is filled with zeros in the
// file, and the colour that was there keeps its hue of 7.
TEST_F(AppPrefPersistenceTest, AColourTheTableLeavesOutIsWrittenBackAsZeros)
{
    const struct {
        const char* table;
        const char* written;   // the colour element the file did not hold
    } cases[] = {
        {"<ColorInfo Name=\"No direction\"><HSVStart Hue=\"7\"/></ColorInfo>", "<HSVEnd Hue=\"0\" Sat=\"0\" Value=\"0\"/>"},
        {"<ColorInfo Name=\"No start\"><HSVEnd Hue=\"7\"/></ColorInfo>", "<HSVStart Hue=\"0\" Sat=\"0\" Value=\"0\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        WriteBytes(ConfFile(), std::string("<ORQ><Settings><ColorTable>") + c.table + "</ColorTable></Settings></ORQ>");
        ASSERT_TRUE(Prefs().ReadFile());
        // The list is not cleared between the cases, so a count of 1 in the second also shows that
        // a read replaces the tables and does not append to them.
        ASSERT_EQ(Prefs().GetCLUTInfoCount(), 1);
        ASSERT_TRUE(Prefs().WriteFile());
        // WriteFile has replaced the input at the same path, so this is the written text and not
        // the bytes put there above.
        const std::string text = ReadBytes(ConfFile());
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        EXPECT_NE(text.find("Hue=\"7\""), std::string::npos) << "the stored colour stays";
    }
}

TEST_F(AppPrefPersistenceTest, ColourTableOperationsClampAndIgnoreIndexesOutside)
{
    Prefs().InitCLUT();
    // Both sides outside the range 0 to 1, and both ends, which must pass unchanged.
    const struct {
        int32_t given;
        int32_t stored;
    } directions[] = {{5, 1}, {-3, 0}, {0, 0}, {1, 1}};
    for (const auto& d : directions) {
        SCOPED_TRACE(d.given);
        tagsCLUTInfo info;
        info.nDirection = d.given;
        // The record is passed by reference and changed by the call, so a caller sees the clamped
        // direction in its own copy too.
        Prefs().SetCLUTInfo(info, 2);
        EXPECT_EQ(info.nDirection, d.stored) << "clamped in the caller's record";
        tagsCLUTInfo stored;
        Prefs().GetCLUTInfo(stored, 2);
        EXPECT_EQ(stored.nDirection, d.stored);
    }

    tagsCLUTInfo named;
    named.strName = L"Inserted";
    // Seven tables become eight with the insert at 0, which moves the others up by one, and nine
    // with the one at 100, which lands at index 8. The valid indexes are then 0 to 8, so 9 and -1
    // below are the nearest ones outside.
    Prefs().InsertCLUTInfoAt(named, 0);
    Prefs().InsertCLUTInfoAt(named, 100);   // beyond the count: appended
    Prefs().InsertCLUTInfoAt(named, -1);    // ignored
    tagsCLUTInfo outside;
    outside.strName = L"Outside";
    Prefs().SetCLUTInfo(outside, 9);
    Prefs().SetCLUTInfo(outside, -1);
    Prefs().RemoveCLUTInfo(9);
    Prefs().RemoveCLUTInfo(-1);
    ASSERT_EQ(Prefs().GetCLUTInfoCount(), 9);
    tagsCLUTInfo got;
    Prefs().GetCLUTInfo(got, 0);
    EXPECT_EQ(got.strName, L"Inserted");
    Prefs().GetCLUTInfo(got, 8);
    EXPECT_EQ(got.strName, L"Inserted");
    // An index outside leaves the caller's record as it was, so a caller must check the count and
    // not expect a cleared record.
    got.strName = L"untouched";
    Prefs().GetCLUTInfo(got, 9);
    EXPECT_EQ(got.strName, L"untouched");
    // Removing the inserted table moves the rest back down, so the first built-in one is at index
    // 0 again.
    Prefs().RemoveCLUTInfo(0);
    Prefs().GetCLUTInfo(got, 0);
    EXPECT_EQ(got.strName, L"OceanBlue");

    // For the default table more than the direction is normalised: bounds of 0.3 and 0.6 turn into
    // 0 and 1, in the caller's record as well, and a record given no name is stored as "Default".
    tagsCLUTInfo unnamed;
    unnamed.nDirection = 4;
    unnamed.fLowerBound = 0.3f;
    unnamed.fUpperBound = 0.6f;
    Prefs().SetDefaultCLUT(unnamed);
    EXPECT_EQ(unnamed.fLowerBound, 0.0f);
    EXPECT_EQ(unnamed.fUpperBound, 1.0f);
    EXPECT_EQ(Prefs().GetDefaultCLUT().strName, L"Default");
    EXPECT_EQ(Prefs().GetDefaultCLUT().nDirection, 1);
    EXPECT_EQ(Prefs().GetDefaultCLUT().fUpperBound, 1.0f);

    EXPECT_EQ(Prefs().GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ), 256);
    EXPECT_EQ(Prefs().GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON), 256);
    // Index 2 is outside: reading gives -1, and the set further down is ignored.
    EXPECT_EQ(Prefs().GetDefaultSize(2), -1);
    Prefs().SetDefaultSize(1, 512);
    Prefs().SetDefaultSize(2, 1024);
    EXPECT_EQ(Prefs().GetDefaultSize(1), 512);
    EXPECT_EQ(Prefs().GetDefaultSize(2), -1);
    // Put back by hand, because the fixture does not save the sizes and the singleton keeps them
    // for later tests.
    Prefs().SetDefaultSize(1, 256);
}

// Pins that the singleton adds no content of its own to such a document and takes no child nodes
// from one; the preferences travel by their own file.
TEST_F(AppPrefPersistenceTest, InAPersistenceDocumentTheRecordIsAnEmptyElement)
{
    CTXmlWriter writer(1, 63, false);
    Prefs().WriteXml(writer);
    EXPECT_EQ(writer.GetXml(), L"<Application/>\n");
    EXPECT_EQ(Prefs().CreateNode(L"OrqFrame"), nullptr);
    EXPECT_TRUE(Prefs().GetChildren().empty());
}

// The default records: each set of fields as the initialisers give them.
class DefaultRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nSavedInit = CAppPrefPersistence::ms_nStructInit;
        // -1 has every bit set, so the first get or set of a record runs its initialiser even if
        // an earlier test left values in the singleton.
        CAppPrefPersistence::ms_nStructInit = -1;
    }
    void TearDown() override { CAppPrefPersistence::ms_nStructInit = m_nSavedInit; }

    static CAppPrefPersistence& Prefs() { return CAppPrefPersistence::GetInstance(); }

private:
    int m_nSavedInit = 0;
};

TEST_F(DefaultRecordsTest, PowerStartsWithItsDefaultsAndKeepsWhatIsSet)
{
    SPower power;
    Prefs().GetPower(power);
    // Field 17 holds a float, hence the bit cast. The messages number the fields from 1, the array
    // from 0.
    const DWORD expected[19] = {1, 12, 8, 0, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::bit_cast<DWORD>(0.0f), 1, 2};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(power.dwFields[i], expected[i]) << "field " << i + 1;
    EXPECT_EQ(Prefs().IsInitStruct(CAppPrefPersistence::INIT_POWER), 0);

    // The first and the last field, so that a copy cut short at either end would show.
    power.dwFields[0] = 99;
    power.dwFields[18] = 7;
    Prefs().SetPower(power);
    SPower again;
    Prefs().GetPower(again);
    EXPECT_EQ(again.dwFields[0], 99u);
    EXPECT_EQ(again.dwFields[18], 7u);
    Prefs().InitSPower();   // the bit is clear: nothing happens
    Prefs().GetPower(again);
    EXPECT_EQ(again.dwFields[0], 99u);

    // A setter before any getter initialises first, so a later getter keeps what was set.
    CAppPrefPersistence::ms_nStructInit |= CAppPrefPersistence::INIT_POWER;
    SPower set;
    // Had SetPower left the bit set, the next GetPower would put the defaults back and field 4
    // would read 0, not 5. Field 1 reads 0 and not its default 1, so the whole record was
    // replaced, not merged.
    set.dwFields[3] = 5;
    Prefs().SetPower(set);
    Prefs().GetPower(again);
    EXPECT_EQ(again.dwFields[3], 5u);
    EXPECT_EQ(again.dwFields[0], 0u);
}

TEST_F(DefaultRecordsTest, EveryOtherRecordStartsWithItsDefaults)
{
    const tagSPlotSet& plot = *Prefs().GetPlotSet();
    // Entries at the positions listed in plotFloats are fillers and are not compared; the loop
    // checks those fields as floats.
    const DWORD plotInts[27] = {2, 2, 1, 0, 3, 3, 1, 0, 0, 0, 8, 0, 0, 15, 1, 2, 3, 4, 0, 0, 0, 8, 0, 0, 8, 1, 0};
    const struct {
        int field;
        float value;
    } plotFloats[] = {{4, 1.0f}, {8, 45.0f}, {9, 8.5361f}, {10, 0.55368f}, {23, 15.0f}};
    for (int i = 0; i < 27; ++i) {
        bool isFloat = false;
        for (const auto& f : plotFloats) {
            if (f.field == i + 1) {
                EXPECT_EQ(AsFloat(plot.dwFields[i]), f.value) << "plot set field " << i + 1;
                isFloat = true;
            }
        }
        if (!isFloat) {
            EXPECT_EQ(plot.dwFields[i], plotInts[i]) << "plot set field " << i + 1;
        }
    }

    // The plot set and the counter come as pointers to the records, whereas the getters below fill
    // a record the caller supplies.
    const tagSCounter& counter = *Prefs().GetCounter();
    const wchar_t* const counterTexts[2][4] = {{L"A1 rate", L"Hz", L"A2 rate", L"Hz"},
                                               {L"USB C/T1", L"Hz", L"USB C/T2", L"Hz"}};
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const tagSCounter::Channel& c = counter.sChannels[g];
        EXPECT_EQ(c.nField1, 0);
        EXPECT_EQ(c.nField2, 1);
        EXPECT_EQ(c.fField3, 1.0f);
        EXPECT_EQ(c.fField4, 1.0f);
        EXPECT_EQ(c.fField5, 0.01f);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(c.strFields6[t], counterTexts[g][t]);
        EXPECT_EQ(c.fField10, 0.001f);
        EXPECT_EQ(c.fField11, 0.001f);
    }

    tagSFftData fft;
    Prefs().GetFftData(fft);
    // Field numbers count from 1 and share a float array with the values, so they are cast back
    // before indexing; whole numbers this small are exact. Together the two lists cover fields 1
    // to 25, and 413 besides.
    const float fftFloats[][2] = {{1, 1e-10f}, {2, 1e-08f}, {3, 0.5f}, {4, 2.0f}, {11, 1e+09f}, {12, 1e+09f},
                                  {16, 1e-10f}, {19, 0.0f}, {20, 1e-10f}};
    const DWORD fftInts[][2] = {{5, 0}, {6, 1}, {7, 0}, {8, 0}, {9, 1}, {10, 1}, {13, 0}, {14, 2}, {15, 1},
                                {17, 5}, {18, 0}, {21, 0}, {22, 3}, {23, 4}, {24, 3}, {25, 0}, {413, 0}};
    for (const auto& f : fftFloats)
        EXPECT_EQ(AsFloat(fft.dwFields[static_cast<int>(f[0]) - 1]), f[1]) << "FFT field " << f[0];
    for (const auto& f : fftInts)
        EXPECT_EQ(fft.dwFields[f[0] - 1], f[1]) << "FFT field " << f[0];

    tagSIndex index;
    Prefs().GetIndex(index);
    const DWORD indexFields[15] = {1, 1, 2, 1, 4, 48, 2304, 1, 4, 4, 50, 1, 3, 3, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(index.dwValues[i], indexFields[i]) << "index field " << i + 1;

    SOutput output;
    Prefs().GetOutput(output);
    EXPECT_EQ(output.nField1, 1);
    EXPECT_EQ(output.nField2, 1);
    const wchar_t* const outputTexts[4] = {L"C:", L"\\", L"CLASS", L"16"};
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(output.strFields3[t], outputTexts[t]);
    // This array starts at field 7, so index 0 is field 7 and index 12 is field 19.
    const DWORD outputFields7[13] = {0, 0, 0, 1, 0, 1, 0, 0, 0, 15, 0, 0, 0};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(output.dwFields7[i], outputFields7[i]) << "output field " << i + 7;
    EXPECT_EQ(output.strField20, L"m");
    EXPECT_EQ(output.GetSeparatorIndex(), 0u);
    EXPECT_EQ(output.GetHeaderSuppression(), 0u);
    EXPECT_EQ(output.GetColumnHeading(), 1u);
    EXPECT_EQ(output.GetOverlayColor(), 0u);
    EXPECT_EQ(output.GetExportSizeMode(), 0u);
    // Width and height give 500 although none of the fields compared above holds that value, so
    // the accessors need a check of their own.
    EXPECT_EQ(output.GetExportWidth(), 500u);
    EXPECT_EQ(output.GetExportHeight(), 500u);
    EXPECT_EQ(output.GetOverlay(), 1u);

    tagStmFile stm;
    Prefs().GetStmFile(stm);
    EXPECT_EQ(stm.strField1, L"C:");
    EXPECT_EQ(stm.strField2, L"\\spmdata");
    EXPECT_EQ(stm.nField3, 1);
    EXPECT_EQ(stm.nField4, 1);
    EXPECT_EQ(stm.strField5, L"TEST");
    EXPECT_EQ(stm.strField6, L"01");
    EXPECT_EQ(stm.strField7, L"WZ4");
    EXPECT_EQ(stm.nField8 + stm.nField9 + stm.nField10, 0);
    // The array covers fields 11 to 19: three texts with defaults, then six empty ones.
    EXPECT_EQ(stm.strFields11[0], L"data");
    EXPECT_EQ(stm.strFields11[1], L"1");
    EXPECT_EQ(stm.strFields11[2], L"WZ4");
    for (int t = 3; t < 9; ++t)
        EXPECT_EQ(stm.strFields11[t], L"");
    EXPECT_EQ(stm.strField20, L"");
    EXPECT_EQ(stm.nField21, 0);
    // Equal to fields 1 and 2 joined, "C:" and "\spmdata"; a change to either default has to be
    // matched here.
    EXPECT_EQ(stm.strField22, L"C:\\spmdata");
    EXPECT_EQ(stm.strField23, L"C:\\spmdata");
    EXPECT_EQ(stm.nField24, 0);
    EXPECT_EQ(stm.strField25, L"");
    EXPECT_EQ(stm.nField26 + stm.nField27, 0);

    tagSScope scope;
    Prefs().GetScope(scope);
    EXPECT_EQ(scope.fField77, 1e+05f);
    EXPECT_EQ(scope.fField79, 0.1f);
    // A freshly constructed record serves as the reference for the leading block, which is
    // compared byte by byte and not listed value by value.
    tagSScope zero;
    zero.fField77 = 1e+05f;
    zero.fField79 = 0.1f;
    EXPECT_EQ(std::memcmp(scope.dwFields1, zero.dwFields1, sizeof scope.dwFields1), 0);
    EXPECT_EQ(scope.fField64 + scope.fField65 + scope.fField78 + scope.fField81, 0.0f);
    EXPECT_EQ(scope.nField80 + scope.nField82 + scope.nField83, 0);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(scope.strFields73[t], L"");

    using P = CAppPrefPersistence;
    // Asks for seven bits at once; the result is 0 only if each getter above cleared its own.
    EXPECT_EQ(Prefs().IsInitStruct(P::INIT_PLOT_SET | P::INIT_COUNTER | P::INIT_FFT_DATA | P::INIT_INDEX | P::INIT_OUTPUT |
                                   P::INIT_STM_FILE | P::INIT_SCOPE),
              0)
        << "every record is initialised";
}

}  // namespace app_pref_test
