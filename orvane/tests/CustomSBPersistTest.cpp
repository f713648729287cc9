/*
 * Tests how the status-bar record is saved to XML and restored, and what the static pane tables it
 * starts from contain. A record is filled from a table with SetDefaultPanes, written to text by
 * WrittenRecord, and then either read into another record by ReadRecordFrom or taken apart by
 * ParsedRecord into a plain tree of names and attributes. Reading updates the panes already there
 * by ID and adds unknown panes, but it makes no modes, so the table has to be applied before the
 * XML is read. The last two tests compare the tables themselves with literal lists.
 */
#include "orvane/controls/CustomSBPersist.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "orvane/controls/StatusBarPaneTables.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

using CPanePersist = CCustomSBPersist::CPanePersist;

// Gives the record's XML as text, which the tests parse, feed into another record or compare as a
// whole.
std::wstring WrittenRecord(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 0, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Reads xml's root element into record.
void ReadRecordFrom(CXmlDataNode& record, std::wstring xml)
{
    // The reader works on the buffer of the by-value copy, so the caller's text is not handed out
    // for writing, and the buffer outlives the reader.
    CTXmlReader reader;
    reader.Open(xml.data());
    // Steps down through first children until it stands on an element, passing whatever comes
    // before the root. It also ends when there is no child left, which the assertion below
    // catches. That assertion leaves only this helper; the calling test goes on.
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    ASSERT_EQ(reader.GetDomNodeType(), CTXmlReader::kElement);
    record.ReadXml(reader);
}

// One element as written: its name, its attributes and its child elements.
struct SWrittenElement {
    std::wstring name;
    std::map<std::wstring, std::wstring> attributes;
    std::vector<SWrittenElement> children;
};

// Builds the tree depth first: takes the current element's name and attributes, then calls itself
// for each child element. It relies on the reader standing on the parent again once Next finds no
// further sibling, because the caller's own Next continues from there. Without that, the panes
// after the first one with modes would be lost.
SWrittenElement ReadWrittenElement(CTXmlReader& reader, const std::vector<std::wstring>& names)
{
    SWrittenElement element;
    reader.GetNodeName(element.name);
    for (const std::wstring& name : names) {
        // An attribute that was not written gets no map entry, so a test can tell it is absent by
        // count, and at throws for it.
        if (const wchar_t* value = reader.GetAttribute(name.c_str(), nullptr))
            element.attributes[name] = value;
    }
    if (reader.SetFirstChild()) {
        do {
            if (reader.GetDomNodeType() == CTXmlReader::kElement)
                element.children.push_back(ReadWrittenElement(reader, names));
        } while (reader.Next());
    }
    return element;
}

SWrittenElement ParsedRecord(std::wstring xml)
{
    // Only attributes listed here reach the tree; a newly written attribute must be added before a
    // test can see it.
    static const std::vector<std::wstring> names = {L"ID", L"Name", L"Size", L"Style", L"Visible", L"TextColor",
                                                    L"BackColor", L"DefaultTextColor", L"DefaultBackColor"};
    CTXmlReader reader;
    reader.Open(xml.data());
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    return ReadWrittenElement(reader, names);
}

// A status-bar record as a preference record builds it from its table.
struct SQuonRecord {
    SQuonRecord() { record.SetDefaultPanes(g_csQuonFrameSBPaneItem); }
    CCustomSBPersist record;
};

}  // namespace

TEST(CustomSBPersist, WritesTheRealTimeFrameTableInTableOrder)
{
    SQuonRecord quon;
    const SWrittenElement root = ParsedRecord(WrittenRecord(quon.record));
    EXPECT_EQ(root.name, L"CustomSB");
    // Has to stop the test on a wrong count, because the loop below indexes the two expected
    // lists, which hold nine entries each, by pane.
    ASSERT_EQ(root.children.size(), 9u);

    // IDs and sizes are paired by position. The order is that of the table and not numeric: 44237
    // comes before 44033.
    const std::vector<std::wstring> ids = {L"0", L"44236", L"44237", L"44033", L"44386", L"59291", L"59292", L"44324", L"44029"};
    const std::vector<std::wstring> sizes = {L"215", L"90", L"90", L"76", L"136", L"115", L"130", L"104", L"110"};
    for (size_t i = 0; i < root.children.size(); ++i) {
        const SWrittenElement& pane = root.children[i];
        SCOPED_TRACE(pane.attributes.at(L"Name"));
        EXPECT_EQ(pane.name, L"Pane");
        EXPECT_EQ(pane.attributes.at(L"ID"), ids[i]);
        EXPECT_EQ(pane.attributes.at(L"Size"), sizes[i]);
        // Styles are written in decimal: 134217728 is 0x08000000, SBPS_STRETCH. Only the first
        // pane, the prompt, stretches.
        EXPECT_EQ(pane.attributes.at(L"Style"), i == 0 ? L"134217728" : L"0");
        EXPECT_EQ(pane.attributes.at(L"Visible"), L"TRUE");
        // The system colour is written as four ff parts with spaces between them, unlike the three
        // hexadecimal parts of an ordinary colour below.
        for (const wchar_t* colour : {L"TextColor", L"BackColor", L"DefaultTextColor", L"DefaultBackColor"})
            EXPECT_EQ(pane.attributes.at(colour), L"ff, ff, ff, ff") << colour;
    }
    EXPECT_EQ(root.children[0].attributes.at(L"Name"), L"Prompt");

    struct Case {
        size_t pane;
        const wchar_t* mode;
        const wchar_t* back;
    };
    // Colours are written red first, while a COLORREF keeps red in its lowest byte, so ff,da,b9
    // here is 0xB9DAFF in the mode table.
    const Case modes[] = {
        {1, L"OFF", L"ff,da,b9"}, {1, L"ON", L"2e,8b,57"},       // loop hold: the tip-retract table
        {2, L"OFF", L"84,70,ff"}, {2, L"ON", L"bb,ff,ff"},       // tip retract: the loop-hold table
        {3, L"Offline", L"ff,0,0"}, {3, L"Online", L"0,ff,0"},
    };
    for (const Case& c : modes) {
        SCOPED_TRACE(c.mode);
        const std::vector<SWrittenElement>& children = root.children[c.pane].children;
        ASSERT_EQ(children.size(), 2u);
        // The off state is the first mode of its pane and the on state the second. Building a
        // wstring makes the comparison go by text and not by pointer.
        const SWrittenElement& mode = children[c.mode == std::wstring(L"OFF") || c.mode == std::wstring(L"Offline") ? 0 : 1];
        EXPECT_EQ(mode.name, L"PaneMode");
        EXPECT_EQ(mode.attributes.at(L"Name"), c.mode);
        EXPECT_EQ(mode.attributes.at(L"BackColor"), c.back);
        EXPECT_EQ(mode.attributes.at(L"DefaultBackColor"), c.back);
        EXPECT_EQ(mode.attributes.at(L"TextColor"), L"ff, ff, ff, ff");
        // Modes carry no ID; their name is what identifies them.
        EXPECT_EQ(mode.attributes.count(L"ID"), 0u);
    }
    for (size_t i : {0u, 4u, 5u, 6u, 7u, 8u})
        EXPECT_TRUE(root.children[i].children.empty()) << i;
}

TEST(CustomSBPersist, ReadsBackWhatItWroteButNotTheName)
{
    SQuonRecord stored;
    CPanePersist* dsp = stored.record.GetPanePersist(44033, FALSE);
    ASSERT_NE(dsp, nullptr);
    // The pointer leads to the record's own pane, so these assignments change what is written
    // below. The values differ from those of the table, so a field that is not restored shows up.
    dsp->m_sItem.m_nWidth = 77;
    dsp->m_sItem.m_nStyle = 0x02000000;
    dsp->m_sItem.m_bVisible = FALSE;
    dsp->m_sItem.m_crTextColor = 0x123456;
    // Only the default background is set and the current one stays the system colour, which shows
    // that the two are stored separately.
    dsp->m_sItem.m_crDefaultBackColor = 0x000001;
    dsp->m_sItem.m_strName = L"Renamed";
    dsp->GetPaneModePersist(L"Online", FALSE)->m_sItem.m_crBackColor = 0x0A0B0C;
    stored.record.GetPanePersist(0, FALSE)->m_sItem.m_crBackColor = 0x00FF00;

    SQuonRecord read;
    ReadRecordFrom(read.record, WrittenRecord(stored.record));
    // Still nine panes and not eighteen: the panes read are matched with those of the table by ID.
    ASSERT_EQ(read.record.GetChildren().size(), 9u);
    const CPanePersist* back = read.record.GetPanePersist(44033, FALSE);
    EXPECT_EQ(back->m_sItem.m_nID, 44033u);
    EXPECT_EQ(back->m_sItem.m_nWidth, 77);
    EXPECT_EQ(back->m_sItem.m_nStyle, 0x02000000u);
    EXPECT_EQ(back->m_sItem.m_bVisible, FALSE);
    EXPECT_EQ(back->m_sItem.m_crTextColor, 0x123456u);
    EXPECT_EQ(back->m_sItem.m_crBackColor, kSystemColor);
    EXPECT_EQ(back->m_sItem.m_crDefaultBackColor, 0x000001u);
    // The changed name is in the XML, but the pane keeps the one from its table.
    EXPECT_EQ(back->m_sItem.m_strName, L"DSP State");
    EXPECT_EQ(read.record.GetPanePersist(44033, FALSE)->GetPaneModePersist(L"Online", FALSE)->m_sItem.m_crBackColor, 0x0A0B0Cu);
    EXPECT_EQ(read.record.GetPanePersist(0, FALSE)->m_sItem.m_crBackColor, 0x00FF00u);
    // Written again, the restored record must match the stored one in everything but the name. The
    // replacement swaps the 7 characters of "Renamed" for the table's name before comparing.
    EXPECT_EQ(WrittenRecord(read.record), WrittenRecord(stored.record).replace(WrittenRecord(stored.record).find(L"Renamed"), 7, L"DSP State"));
}

TEST(CustomSBPersist, SkipsPanesWithoutIdAndKeepsUnknownOnes)
{
    SQuonRecord quon;
    // Mixes elements that must be passed over, namely panes with a missing or empty ID, unknown or
    // unnamed modes and a foreign element, with ones that must count. The lower-case root and pane
    // check that element names match whatever their case.
    ReadRecordFrom(quon.record, L"<customsb>"
                          L"<Pane Name=\"No id\" Size=\"5\"/>"
                          L"<Pane ID=\"\" Size=\"6\"/>"
                          L"<pane ID=\"4242\" Name=\"Stranger\" Size=\"33\"><PaneMode Name=\"X\"/></pane>"
                          L"<Pane ID=\"44236\" Size=\"91\"><PaneMode Name=\"Nope\" BackColor=\"1,2,3\"/><PaneMode Name=\"\"/>"
                          L"<PaneMode Name=\"ON\" BackColor=\"1,2,3\"/></Pane>"
                          L"<Other ID=\"44237\" Size=\"1\"/>"
                          L"</customsb>");
    // The nine panes of the table plus 4242, which is added at the end; the two panes without a
    // usable ID add nothing.
    ASSERT_EQ(quon.record.GetChildren().size(), 10u);
    const CPanePersist* stranger = quon.record.GetPanePersist(4242, FALSE);
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(quon.record.GetChildren().back(), stranger);
    EXPECT_EQ(stranger->m_sItem.m_nWidth, 33);
    EXPECT_TRUE(stranger->GetChildren().empty());   // modes are never made by reading
    // The one reference is the parent's; looking a pane up does not add another.
    EXPECT_EQ(stranger->GetRefCount(), 1);

    CPanePersist* loopHold = quon.record.GetPanePersist(44236, FALSE);
    EXPECT_EQ(loopHold->m_sItem.m_nWidth, 91);
    EXPECT_EQ(loopHold->GetChildren().size(), 2u);
    // The text 1,2,3 is red, green, blue, which as a COLORREF gives 0x030201.
    EXPECT_EQ(loopHold->GetPaneModePersist(L"ON", FALSE)->m_sItem.m_crBackColor, 0x030201u);
    EXPECT_EQ(loopHold->GetPaneModePersist(L"Nope", FALSE), nullptr);
    // The element named Other has this pane's ID and a size of 1, yet the width from the table
    // stays.
    EXPECT_EQ(quon.record.GetPanePersist(44237, FALSE)->m_sItem.m_nWidth, 90);
    // A pane the XML does not mention keeps its table values.
    EXPECT_EQ(quon.record.GetPanePersist(0, FALSE)->m_sItem.m_nWidth, 215);
}

TEST(CustomSBPersist, MissingAttributesReadTheirDefaults)
{
    SQuonRecord quon;
    CPanePersist* pane = quon.record.GetPanePersist(44386, FALSE);
    // Set away from the defaults first, so that the checks below can tell a reset from a value
    // left alone.
    pane->m_sItem.m_bVisible = FALSE;
    pane->m_sItem.m_crTextColor = 0x1;
    ReadRecordFrom(quon.record, L"<CustomSB><Pane ID=\"44386\"/><Pane ID=\"44033\"><PaneMode Name=\"Online\"/></Pane></CustomSB>");
    // The width was 136 in the table. A pane that is mentioned has each missing attribute checked
    // here set to its reading default, not left as it was; only the name stays.
    EXPECT_EQ(pane->m_sItem.m_nWidth, 0);
    EXPECT_EQ(pane->m_sItem.m_nStyle, 0xFFFFFFFFu);
    EXPECT_EQ(pane->m_sItem.m_bVisible, TRUE);
    EXPECT_EQ(pane->m_sItem.m_crTextColor, kSystemColor);
    EXPECT_EQ(pane->m_sItem.m_strName, L"PRM Filename");
    // The same holds for a mode: without a BackColor, Online loses the green of its table.
    EXPECT_EQ(quon.record.GetPanePersist(44033, FALSE)->GetPaneModePersist(L"Online", FALSE)->m_sItem.m_crBackColor, kSystemColor);
}

TEST(CustomSBPersist, PaneRecordsAreMadeOnceAndTakeAPaneWithItsModes)
{
    CCustomSBPersist record;
    EXPECT_EQ(record.GetPanePersist(7, FALSE), nullptr);
    // With TRUE a missing pane is made and added to the record; with FALSE the lookup only reports
    // that there is none.
    CPanePersist* made = record.GetPanePersist(7, TRUE);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(record.GetPanePersist(7, TRUE), made);
    EXPECT_EQ(made->m_sItem.m_nID, 7u);
    EXPECT_EQ(made->GetRefCount(), 1);
    EXPECT_EQ(made->GetParent(), &record);

    // A local copy of the DSP State entry, so the changes below do not reach the shared table.
    CCustomStatusBar::SPaneItem pane = g_csQuonFrameSBPaneItem[3];
    pane.m_bSelectable = FALSE;
    pane.m_nCurrentMode = 1;
    pane.m_crBackColor = 0x4;
    pane.m_modes[1].m_nData = 1;
    *made = pane;
    *made = pane;   // a second copy finds the mode records it made
    // The assignment replaces the ID 7 the record was made with by that of the pane.
    EXPECT_EQ(made->m_sItem.m_nID, 44033u);
    EXPECT_EQ(made->m_sItem.m_strName, L"DSP State");
    EXPECT_EQ(made->m_sItem.m_crBackColor, 0x4u);
    // Selectability and current mode are not taken over: the pane had FALSE and 1, the record
    // shows TRUE and 0.
    EXPECT_EQ(made->m_sItem.m_bSelectable, TRUE);
    EXPECT_EQ(made->m_sItem.m_nCurrentMode, 0);
    // Two modes and not four after two assignments, because modes are found by name before any are
    // made.
    ASSERT_EQ(made->GetChildren().size(), 2u);
    EXPECT_EQ(made->GetPaneModePersist(L"Online", FALSE)->m_sItem.m_nData, 1);
    EXPECT_EQ(made->GetPaneModePersist(L"Online", FALSE)->m_sItem.m_crBackColor, 0x00FF00u);
}

TEST(CustomSBPersist, ParentsFindTheRecordWhateverTheCase)
{
    // A preference record with the status-bar record as its member.
    struct CPrefs : CKyvPersistence {
        using CKyvPersistence::CreateNode;
        // Hands the reader the member itself instead of a new node. The using line above keeps the
        // base's other overloads visible, which this override would otherwise hide.
        CXmlDataNode* CreateNode(const std::wstring& name) override { return IsCustomSBElement(name) ? &bar : nullptr; }
        int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override
        {
            // The base is not called for the status bar, which belongs to this struct as a member
            // and must not end up in the list of children as well.
            return IsCustomSBElement(name) ? -1 : CKyvPersistence::OnReadXmlFinish(name, child, reader);
        }
        CCustomSBPersist bar;
    } prefs;
    prefs.bar.SetDefaultPanes(g_csOrqFrameSBPaneItem);
    ReadRecordFrom(prefs, L"<OrqFrame><customsb><Pane ID=\"59143\" Size=\"124\"/></customsb></OrqFrame>");
    EXPECT_EQ(prefs.bar.GetPanePersist(59143, FALSE)->m_sItem.m_nWidth, 124);
    EXPECT_TRUE(prefs.GetChildren().empty());
    // No parent took a reference, unlike the panes above, whose count is 1.
    EXPECT_EQ(prefs.bar.GetRefCount(), 0);
    EXPECT_TRUE(IsCustomSBElement(L"CUSTOMSB"));
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(IsCustomSBElement(L"CustomSBX"));
}

TEST(StatusBarPaneTables, GiveEachWindowKindItsPanes)
{
    struct Case {
        const char* table;
        const SBPaneTable& panes;
        std::vector<std::pair<const wchar_t*, UINT>> expected;
        int width;   // 0: see the frame tables
    };
    // Entries are compared by position. An ID is unique within its table but not across them:
    // 44540 counts spectra in two graphs and cycles in another. Names may repeat within a table,
    // as the two Notifier panes of the image line graph do.
    const Case cases[] = {
        {"analysis frame", g_csOrqFrameSBPaneItem, {{L"Prompt", 0}, {L"CTColor Scale", 59143}, {L"Message", 45012}, {L"Memory Usage", 46002}}, 0},
        {"analysis image", g_csImageSBPaneItem,
         {{L"Scan Size", 59142}, {L"Cursor Mode", 44415}, {L"Cursor Mode Mouse", 44416}, {L"Active View", 44436},
          {L"Image Drift X", 44472}, {L"Image Drift Y", 44473}, {L"Image Drift XRate", 7342}, {L"Image Drfit YRate", 7343}},
         -1},
        {"analysis graph", g_csGraphSBPaneItem,
         {{L"Select X", 59352}, {L"Select Y", 59353}, {L"Drift dX", 59414}, {L"Drift dY", 59415}, {L"Drift Time", 59416}}, -1},
        {"image line graph", g_csImageLineGraphWndSBPaneItem, {{L"Prompt", 0}, {L"Notifier", 44541}, {L"Notifier", 46003}, {L"Line Number", 44388}}, -1},
        {"noise power graph", g_csNoisePowerGraphWndSBPaneItem, {{L"Prompt", 0}, {L"Notifier", 44542}, {L"Spectra Count", 44540}}, -1},
        {"spectroscopy graph", g_csSpecGraphWndSBPaneItem, {{L"Prompt", 0}, {L"Notifier", 44542}, {L"Spectra Count", 44540}}, -1},
        {"electrochemistry graph", g_csEChemGraphWndSBPaneItem, {{L"Prompt", 0}, {L"Cycle Count", 44540}}, -1},
        {"oscilloscope graph", g_csOscGraphWndSBPaneItem, {{L"Prompt", 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(c.panes.size(), c.expected.size());
        for (size_t i = 0; i < c.panes.size(); ++i) {
            const CCustomStatusBar::SPaneItem& pane = c.panes[i];
            EXPECT_EQ(pane.m_strName, c.expected[i].first);
            EXPECT_EQ(pane.m_nID, c.expected[i].second);
            // Prompt is the only pane that stretches, in whichever table it appears.
            EXPECT_EQ(pane.m_nStyle, pane.m_strName == L"Prompt" ? SBPS_STRETCH : 0u);
            // The frame's panes differ in width, so its case gives 0 here and some of its widths
            // are checked after the loop.
            if (c.width != 0) {
                EXPECT_EQ(pane.m_nWidth, c.width);
            }
            EXPECT_TRUE(pane.m_bVisible);
            EXPECT_TRUE(pane.m_bSelectable);
            // The AND keeps only bits set in all four colours, so a single ordinary colour among
            // them changes the result and fails the check.
            EXPECT_EQ(pane.m_crTextColor & pane.m_crBackColor & pane.m_crDefaultTextColor & pane.m_crDefaultBackColor, kSystemColor);
        }
    }
    EXPECT_EQ(g_csOrqFrameSBPaneItem[0].m_nWidth, 50);
    EXPECT_EQ(g_csOrqFrameSBPaneItem[2].m_nWidth, 400);
    EXPECT_EQ(g_csOrqFrameSBPaneItem[3].m_modes.size(), 2u);
    // Index 2 is the second Notifier, 46003, the one that carries the interval modes.
    EXPECT_EQ(g_csImageLineGraphWndSBPaneItem[2].m_modes.size(), 5u);
}

TEST(StatusBarPaneTables, ModesKeepTheirBackgroundsAsDefaults)
{
    struct Case {
        const char* table;
        const SBPaneModeTable& modes;
        std::vector<std::pair<const wchar_t*, COLORREF>> expected;
    };
    // Values are COLORREFs with blue in the high byte and red in the low one: 0x0000FF is red and
    // 0xFF7084 is written to XML as 84,70,ff.
    const Case cases[] = {
        {"memory", g_csOrqFrame_MemUsage_SBPaneModeItem, {{L"Normal", kSystemColor}, {L"Critical", 0x0000FF}}},
        {"DSP", g_csQuonFrame_DSPState_SBPaneModeItem, {{L"Offline", 0x0000FF}, {L"Online", 0x00FF00}}},
        {"loop hold", g_csQuonFrame_LoopHoldState_SBPaneModeItem, {{L"OFF", 0xFF7084}, {L"ON", 0xFFFFBB}}},
        {"tip retract", g_csQuonFrame_TipRetractState_SBPaneModeItem, {{L"OFF", 0xB9DAFF}, {L"ON", 0x578B2E}}},
        {"image line", g_csImageLineGraphWnd_IntervalNotifer_SBPaneModeItem,
         {{L"None", kSystemColor}, {L"Tip Move", 0xB9DAFF}, {L"Line Time", 0x80FFFF}, {L"Scan Delay", 0x0080FF},
          {L"Drift Calculation Time", 0xFFFF80}}},
        {"noise power", g_csNoisePowerGraphWnd_IntervalNotifer_SBPaneModeItem,
         {{L"None", kSystemColor}, {L"Spectrum Delay", 0xFFFF80}, {L"Acquisition Time", 0x80FFFF},
          {L"Stabilization Interval", 0x0080FF}, {L"Processing Time", 0x008000}}},
        {"spectroscopy", g_csSpecGraphWnd_IntervalNotifer_SBPaneModeItem,
         {{L"None", kSystemColor}, {L"Stabilization Interval", 0xFFFF80}, {L"Drift Scanning time", 0x0080FF},
          {L"Drift calculation time", 0x80FFFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(c.modes.size(), c.expected.size());
        // The data value depends on the size of the table: those with two modes expect 0
        // throughout, so Offline at index 0 has 0, while the notifier tables with four or five
        // modes expect 1 for their first entry and 0 for the rest.
        for (size_t i = 0; i < c.modes.size(); ++i) {
            EXPECT_EQ(c.modes[i].m_strName, c.expected[i].first);
            EXPECT_EQ(c.modes[i].m_crBackColor, c.expected[i].second);
            // The background and its default start out equal, including for the modes that use the
            // system colour.
            EXPECT_EQ(c.modes[i].m_crDefaultBackColor, c.expected[i].second);
            EXPECT_EQ(c.modes[i].m_crTextColor & c.modes[i].m_crDefaultTextColor, kSystemColor);
            // Only the notifiers' "None" is locked.
            EXPECT_EQ(c.modes[i].m_nData, c.modes.size() > 2 && i == 0 ? 1 : 0);
        }
    }
}
