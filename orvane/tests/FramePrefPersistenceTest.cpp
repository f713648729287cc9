/*
 * Checks how the frame preference records turn into XML and back. Written gives a record's XML
 * text and Read fills a record from text, so a test can write, read into a fresh record and
 * compare. The first test looks at the application's shared records and their status bar panes;
 * the others work on local records and leave the shared ones alone. InOrder covers the order of
 * elements and attributes, which matters because the spectrum graph elements all have the same
 * name and are told apart only by their position.
 */
#include "orvane/frames/FramePrefPersistence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/controls/StatusBarPaneTables.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace frame_pref_test {

// Uses a new writer for each call, so the result holds this record alone and two results can be
// compared as whole strings.
std::wstring Written(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 63, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Reads the record from the first element of the text, as a persistence document gives it.
void Read(CXmlDataNode& record, std::wstring text)
{
    // The text is taken by value, so the buffer handed to the reader stays alive until the record
    // has been read. The ASSERT macros need a void function, and a failure here leaves only this
    // helper: the calling test goes on with its own checks.
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Steps over whatever comes before the first element. The loop also ends when Next has no
    // further node, so the assertion after it tells a found element from the end of the text.
    while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next() == 1) {
    }
    ASSERT_EQ(reader.GetDomNodeType(), CTXmlReader::kElement);
    record.ReadXml(reader);
}

// The positions of the pieces follow one another.
bool InOrder(const std::wstring& text, const std::vector<std::wstring>& pieces)
{
    // The search for a piece starts behind the match before it, so a piece listed twice needs two
    // places in the text: in "aXbX" the pieces "X", "X" match at 1 and 3, while a third "X" fails.
    // Other text may lie between the pieces, so a match doesn't prove that nothing else was
    // written there.
    size_t at = 0;
    for (const std::wstring& piece : pieces) {
        at = text.find(piece, at);
        if (at == std::wstring::npos)
            return false;
        at += piece.size();
    }
    return true;
}

TEST(FramePrefPersistence, EveryRecordStartsWithItsPaneTableAndTheMessagePane)
{
    // Pairs each status bar record with the pane table it has to start from. The pointers lead
    // into the shared preference objects, so the values are those set up there and not by this
    // test.
    const struct {
        const char* what;
        CCustomSBPersist* bar;
        const SBPaneTable* table;
    } cases[] = {
        {"OrqFrame", &COrqFramePrefPersistence::GetInstance()->GetCustomSB(), &g_csOrqFrameSBPaneItem},
        {"Orq ImageWindow", &COrqFramePrefPersistence::GetInstance()->m_ImageWndPref.GetCustomSB(), &g_csImageSBPaneItem},
        {"Orq GraphWindow", &COrqFramePrefPersistence::GetInstance()->m_GraphWndPref.GetCustomSB(), &g_csGraphSBPaneItem},
        {"QuonFrame", &CAppPrefPersistence::GetInstance().GetQuonFramePref().GetCustomSB(), &g_csQuonFrameSBPaneItem},
        {"SpecGraphWindow", &CAppPrefPersistence::GetInstance().GetQuonFramePref().m_ImageOutWndPref.GetCustomSB(),
         &g_csSpecGraphWndSBPaneItem},
        {"NoisePowerGraphWindow",
         &CAppPrefPersistence::GetInstance().GetQuonFramePref().m_NoisePowerGraphWndPref.GetCustomSB(),
         &g_csNoisePowerGraphWndSBPaneItem},
        {"ImgLineGraphWindow", &CAppPrefPersistence::GetInstance().GetQuonFramePref().m_ImageLineGraphWndPref.GetCustomSB(),
         &g_csImageLineGraphWndSBPaneItem},
        {"EChemGraphWindow", &CAppPrefPersistence::GetInstance().GetQuonFramePref().m_EChemGraphWndPref.GetCustomSB(),
         &g_csEChemGraphWndSBPaneItem},
        {"OscGraphWindow", &CAppPrefPersistence::GetInstance().GetQuonFramePref().m_OscGraphWndPref.GetCustomSB(),
         &g_csOscGraphWndSBPaneItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const CCustomStatusBar::SPaneItem& pane : *c.table) {
            const CCustomSBPersist::CPanePersist* record = c.bar->GetPanePersist(pane.m_nID, FALSE);
            // Ends the test when a pane is missing, since the checks below dereference the record.
            ASSERT_NE(record, nullptr) << pane.m_nID;
            EXPECT_EQ(record->m_sItem.m_strName, pane.m_strName);
            EXPECT_EQ(record->m_sItem.m_nWidth, pane.m_nWidth);
            EXPECT_EQ(record->m_sItem.m_nStyle, pane.m_nStyle);
        }
        // The record with ID 0 is the message pane. It has to be there for every bar, whatever the
        // bar's table lists.
        EXPECT_NE(c.bar->GetPanePersist(0, FALSE), nullptr);
    }
    // Both ways to the Orq frame preferences must lead to the same object; otherwise a setting
    // changed through one would not be seen through the other.
    EXPECT_EQ(COrqFramePrefPersistence::GetInstance(), &CAppPrefPersistence::GetInstance().GetOrqFramePref());
}

TEST(FramePrefPersistence, QuonFrameWritesVisibleThenItsMembersInOrder)
{
    CQuonFramePrefPersistence frame;
    // The one value changed before writing, so the rest of the expected text shows what a new
    // record holds.
    frame.m_bVisible = TRUE;
    const std::wstring text = Written(frame);
    // The piece ">" matches the next one found, even with more attributes before it, so this check
    // alone would let placement attributes pass. The loop below rules them out.
    EXPECT_TRUE(InOrder(text, {L"<QuonFrame", L"Visible=\"TRUE\"", L">", L"<CustomSB>", L"</CustomSB>",
                               L"<ImageWindow DefViewSize=\"256\"/>", L"<SpecGraphWindow SpecType=\"0\" Visible=\"FALSE\">",
                               L"<SpecGraphWindow", L"<SpecGraphWindow", L"<SpecGraphWindow", L"<SpecGraphWindow",
                               L"<NoisePowerGraphWindow Visible=\"FALSE\">", L"<ImgLineGraphWindow", L"<EChemGraphWindow",
                               L"<OscGraphWindow", L"<VintorStatusWnd Visible=\"FALSE\"/>",
                               L"<AFMStatusWnd Visible=\"FALSE\"/>", L"</QuonFrame>"}))
        << text;
    for (const wchar_t* placement : {L"WindowValue", L"WindowLeft", L"ShowCmd"})
        EXPECT_EQ(text.find(placement), std::wstring::npos) << "no placement attributes: " << text;
    // InOrder proves at least five spectrum graph elements; the count proves there are no more.
    // They are the four entries of m_SpecGraphWndPref followed by m_ImageOutWndPref, which is
    // written under the same element name.
    size_t specGraphs = 0;
    for (size_t at = text.find(L"<SpecGraphWindow"); at != std::wstring::npos; at = text.find(L"<SpecGraphWindow", at + 1))
        ++specGraphs;
    EXPECT_EQ(specGraphs, 5u);

    // With a valid placement it follows "Visible".
    frame.m_sPlacement.bValid = TRUE;
    // The sides are given as left, top, right, bottom, so 10 has to come out as WindowLeft and 400
    // as WindowBottom.
    frame.m_sPlacement.wp.rcNormalPosition = {10, 20, 300, 400};
    frame.m_sPlacement.wp.showCmd = 1;
    EXPECT_TRUE(InOrder(Written(frame), {L"<QuonFrame", L"Visible=\"TRUE\"", L"WindowValue=\"TRUE\"", L"WindowLeft=\"10\"",
                                         L"WindowTop=\"20\"", L"WindowRight=\"300\"", L"WindowBottom=\"400\"",
                                         L"ShowCmd=\"1\"", L"<CustomSB>"}));
}

TEST(FramePrefPersistence, OrqFrameWritesItsImageWindowThenItsStatusBar)
{
    COrqFramePrefPersistence frame;
    frame.m_ImageWndPref.m_nDefViewSize = 512;
    const std::wstring text = Written(frame);
    // There are two CustomSB elements, one inside the image window and one for the frame itself.
    // As InOrder moves forward, the pane 46002 has to be found in the second one, after the image
    // window is closed.
    EXPECT_TRUE(InOrder(text, {L"<OrqFrame>", L"<ImageWindow DefViewSize=\"512\">", L"<CustomSB>", L"ID=\"59142\"",
                               L"</CustomSB>", L"</ImageWindow>", L"<CustomSB>", L"ID=\"46002\"", L"</CustomSB>",
                               L"</OrqFrame>"}))
        << text;
    // The graph window's record exists as a member but is not written, which agrees with the
    // reading side, where its element is skipped.
    EXPECT_EQ(text.find(L"GraphWindow"), std::wstring::npos);
}

TEST(FramePrefPersistence, AttributesThatAreMissingReadTheirDefaults)
{
    CQuonFramePrefPersistence quon;
    // The record starts with values other than the defaults, so the checks show that reading puts
    // the defaults in and doesn't just leave the old values.
    quon.m_sPlacement.bValid = TRUE;
    quon.m_ImageWndPref.m_nDefViewSize = 100;
    Read(quon, L"<QuonFrame Visible=\"TRUE\"><ImageWindow/></QuonFrame>");
    EXPECT_EQ(quon.m_bVisible, TRUE);
    EXPECT_EQ(quon.m_sPlacement.bValid, FALSE);
    EXPECT_EQ(quon.m_sPlacement.wp.showCmd, 3u);
    EXPECT_EQ(quon.m_ImageWndPref.m_nDefViewSize, 256);

    COrqFramePrefPersistence orq;
    orq.m_ImageWndPref.m_nDefViewSize = 100;
    Read(orq, L"<OrqFrame><ImageWindow/></OrqFrame>");
    EXPECT_EQ(orq.m_ImageWndPref.m_nDefViewSize, 256);

    // The read above left m_bVisible at TRUE, so FALSE here can only come from the missing
    // attribute.
    Read(quon, L"<QuonFrame/>");
    EXPECT_EQ(quon.m_bVisible, FALSE);
}

TEST(FramePrefPersistence, ElementNamesMatchWithoutRegardToCase)
{
    CQuonFramePrefPersistence frame;
    // Only the child elements change their case here; the root, the Pane element and the
    // attributes keep the spelling that is written.
    Read(frame, L"<QuonFrame><customsb><Pane ID=\"44033\" Size=\"99\" Visible=\"FALSE\"/></customsb>"
                L"<IMAGEWINDOW DefViewSize=\"128\"/><vintorstatuswnd Visible=\"TRUE\"/></QuonFrame>");
    const CCustomSBPersist::CPanePersist* pane = frame.GetCustomSB().GetPanePersist(44033, FALSE);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->m_sItem.m_nWidth, 99);
    EXPECT_EQ(pane->m_sItem.m_bVisible, FALSE);
    EXPECT_EQ(frame.m_ImageWndPref.m_nDefViewSize, 128);
    EXPECT_EQ(frame.m_VintorStatusPref.m_bVisible, TRUE);

    COrqFramePrefPersistence orq;
    // The same for a nested record: the name has to match once for the image window in the frame
    // and once more for the status bar inside it.
    Read(orq, L"<OrqFrame><imageWindow><CUSTOMSB><Pane ID=\"59142\" Size=\"33\"/></CUSTOMSB></imageWindow></OrqFrame>");
    ASSERT_NE(orq.m_ImageWndPref.GetCustomSB().GetPanePersist(59142, FALSE), nullptr);
    EXPECT_EQ(orq.m_ImageWndPref.GetCustomSB().GetPanePersist(59142, FALSE)->m_sItem.m_nWidth, 33);
}

TEST(FramePrefPersistence, OrqFrameSkipsTheGraphWindow)
{
    COrqFramePrefPersistence frame;
    Read(frame, L"<OrqFrame><GraphWindow><CustomSB><Pane ID=\"59352\" Size=\"77\"/></CustomSB></GraphWindow>"
                L"<Other/></OrqFrame>");
    // The width 77 must not arrive. The pane keeps the -1 it had before reading.
    EXPECT_EQ(frame.m_GraphWndPref.GetCustomSB().GetPanePersist(59352, FALSE)->m_sItem.m_nWidth, -1);
    // Neither the skipped GraphWindow nor the unknown element may be kept as a child node.
    EXPECT_TRUE(frame.GetChildren().empty());
}

TEST(FramePrefPersistence, EverySettingOfTheRealTimeFrameRoundTrips)
{
    CQuonFramePrefPersistence frame;
    frame.m_bVisible = TRUE;
    frame.m_sPlacement.bValid = TRUE;
    frame.m_sPlacement.wp.rcNormalPosition = {1, 2, 3, 4};
    frame.m_sPlacement.wp.showCmd = 2;
    frame.m_ImageWndPref.m_nDefViewSize = 300;
    // Each entry gets a value of its own, types 10 to 13 with visibility 0, 1, 0, 1, and the fifth
    // graph gets 20. An element read into a neighbouring entry would therefore show.
    for (int i = 0; i < CQuonFramePrefPersistence::kSpecGraphCount; ++i) {
        frame.m_SpecGraphWndPref[i].m_nSpecType = 10 + i;
        frame.m_SpecGraphWndPref[i].m_bVisible = i % 2;
    }
    frame.m_ImageOutWndPref.m_nSpecType = 20;
    frame.m_ImageOutWndPref.m_bVisible = TRUE;
    frame.m_NoisePowerGraphWndPref.m_bVisible = TRUE;
    frame.m_EChemGraphWndPref.m_bVisible = TRUE;
    frame.m_AFMStatusPref.m_bVisible = TRUE;
    // A setting deep inside a member's status bar, to show that nested records are saved along
    // with the frame.
    frame.m_OscGraphWndPref.GetCustomSB().GetPanePersist(0, FALSE)->m_sItem.m_nWidth = 55;
    const std::wstring text = Written(frame);

    CQuonFramePrefPersistence read;
    Read(read, text);
    EXPECT_EQ(read.m_bVisible, TRUE);
    EXPECT_EQ(read.m_sPlacement.bValid, TRUE);
    EXPECT_EQ(read.m_sPlacement.wp.rcNormalPosition.right, 3);
    EXPECT_EQ(read.m_sPlacement.wp.showCmd, 2u);
    EXPECT_EQ(read.m_ImageWndPref.m_nDefViewSize, 300);
    for (int i = 0; i < CQuonFramePrefPersistence::kSpecGraphCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.m_SpecGraphWndPref[i].m_nSpecType, 10 + i);
        EXPECT_EQ(read.m_SpecGraphWndPref[i].m_bVisible, i % 2);
    }
    EXPECT_EQ(read.m_ImageOutWndPref.m_nSpecType, 20);
    EXPECT_EQ(read.m_ImageOutWndPref.m_bVisible, TRUE);
    EXPECT_EQ(read.m_NoisePowerGraphWndPref.m_bVisible, TRUE);
    // This window and the Vintor status window were left hidden before writing, so a TRUE that
    // landed in the wrong member would show up here.
    EXPECT_EQ(read.m_ImageLineGraphWndPref.m_bVisible, FALSE);
    EXPECT_EQ(read.m_EChemGraphWndPref.m_bVisible, TRUE);
    EXPECT_EQ(read.m_AFMStatusPref.m_bVisible, TRUE);
    EXPECT_EQ(read.m_VintorStatusPref.m_bVisible, FALSE);
    EXPECT_EQ(read.m_OscGraphWndPref.GetCustomSB().GetPanePersist(0, FALSE)->m_sItem.m_nWidth, 55);
    EXPECT_TRUE(read.GetChildren().empty()) << "members are never children";
    // The member lives inside the frame record, so reading must not leave a reference to it
    // behind.
    EXPECT_EQ(read.m_ImageOutWndPref.GetRefCount(), 0);
    // Comparing the whole text also covers what is not checked singly, such as the left, top and
    // bottom of the placement.
    EXPECT_EQ(Written(read), text);

    // Read again over the same record: the spectrum graphs are counted from the first again.
    Read(read, text);
    EXPECT_EQ(read.m_SpecGraphWndPref[0].m_nSpecType, 10);
    EXPECT_EQ(read.m_ImageOutWndPref.m_nSpecType, 20);
}

TEST(FramePrefPersistence, FewerSpectrumGraphsLeaveTheRestAndMoreAreSkipped)
{
    CQuonFramePrefPersistence fewer;
    // The third entry gets a value that no element supplies, so the check below can tell an
    // untouched entry from a reset one.
    fewer.m_SpecGraphWndPref[2].m_nSpecType = 7;
    Read(fewer, L"<QuonFrame><SpecGraphWindow SpecType=\"3\" Visible=\"TRUE\"/><specgraphwindow Visible=\"TRUE\"/></QuonFrame>");
    EXPECT_EQ(fewer.m_SpecGraphWndPref[0].m_nSpecType, 3);
    EXPECT_EQ(fewer.m_SpecGraphWndPref[0].m_bVisible, TRUE);
    // This differs from DefViewSize, which goes back to 256 when its attribute is missing.
    EXPECT_EQ(fewer.m_SpecGraphWndPref[1].m_nSpecType, 0) << "a missing spectrum type keeps the current one";
    EXPECT_EQ(fewer.m_SpecGraphWndPref[1].m_bVisible, TRUE);
    EXPECT_EQ(fewer.m_SpecGraphWndPref[2].m_nSpecType, 7);
    // Only a fifth element reaches this member, and the text has two.
    EXPECT_EQ(fewer.m_ImageOutWndPref.m_bVisible, FALSE);

    // Seven elements with the types 1 to 7: the first four fill the array, the fifth goes to
    // m_ImageOutWndPref, and 6 and 7 have no place left.
    std::wstring seven = L"<QuonFrame>";
    for (int i = 1; i <= 7; ++i)
        seven += L"<SpecGraphWindow SpecType=\"" + std::to_wstring(i) + L"\"/>";
    seven += L"</QuonFrame>";
    CQuonFramePrefPersistence more;
    Read(more, seven);
    EXPECT_EQ(more.m_SpecGraphWndPref[3].m_nSpecType, 4);
    EXPECT_EQ(more.m_ImageOutWndPref.m_nSpecType, 5);
    // The sixth and seventh elements are dropped and not kept as child nodes.
    EXPECT_TRUE(more.GetChildren().empty());
}

}  // namespace frame_pref_test
