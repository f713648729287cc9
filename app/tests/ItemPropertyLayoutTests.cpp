// The arrangement of a generated page as the dashboard layout keeps it.
#include <string>

#include <gtest/gtest.h>

#include "app/KzoItemPropertyLayout.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {
namespace {

// Writes a CKzoItemPropertyLayout to XML and reads it back, checking both the text and the values.
// Written and Read wrap the writer and reader so that the tests deal only in strings and layouts.
// Read reports false both for text without a root element and for a root that ReadLayout refuses.
std::wstring Written(const CKzoItemPropertyLayout& layout)
{
    CTXmlWriter writer;
    writer.Open();
    layout.WriteLayout(writer);
    return writer.GetXml();
}

// Reads text's root element into layout.
bool Read(std::wstring text, CKzoItemPropertyLayout& layout)
{
    // The text is taken by value because the reader is given a writable buffer, which has to live
    // until ReadLayout is done.
    CTXmlReader reader;
    if (reader.Open(text.data()) != 1 || reader.SetFirstChild() != 1)
        return false;
    // Steps over nodes ahead of the root, such as an XML declaration or a comment.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    return layout.ReadLayout(reader);
}

TEST(ItemPropertyLayout, WritesTheControlsAndReadsThemBack)
{
    CKzoItemPropertyLayout layout;
    layout.m_nItemID = 42;
    layout.m_lstProperties = {{L"Monitor Channel", 0, -1, -1, true}, {L"Rate", 1, 1, 4, false}, {L"Mode", 2, 3, -1, true}};
    const std::wstring xml = Written(layout);
    // The text is checked as well, since a mistake shared by writer and reader would survive the
    // round trip.
    EXPECT_NE(xml.find(L"<Properties Id=\"42\">"), std::wstring::npos) << QString::fromStdWString(xml).toStdString();
    EXPECT_NE(xml.find(L"<Property Name=\"Rate\" Index=\"1\" Visible=\"false\" Style=\"1\" SubStyle=\"4\""),
              std::wstring::npos)
        << QString::fromStdWString(xml).toStdString();
    EXPECT_NE(xml.find(L"Visible=\"true\" Style=\"-1\" SubStyle=\"-1\""), std::wstring::npos);

    CKzoItemPropertyLayout back;
    ASSERT_TRUE(Read(xml, back));
    EXPECT_EQ(back.m_nItemID, 42);
    EXPECT_EQ(back.m_lstProperties, layout.m_lstProperties);
}

TEST(ItemPropertyLayout, ReadsWhatOlderOrDamagedLayoutsLeaveOut)
{
    struct Case {
        const wchar_t* xml;
        bool bRead;
        std::vector<SItemProperty> properties;
    };
    const Case cases[] = {
        // No styles: -1; no visibility: shown; upper-case spelling accepted.
        {L"<Properties Id=\"3\"><Property Name=\"Rate\" Index=\"2\"/><Property Name=\"Mode\" Index=\"0\" "
         L"Visible=\"FALSE\"/></Properties>",
         true,
         {{L"Rate", 2, -1, -1, true}, {L"Mode", 0, -1, -1, false}}},
        // Entries without a name and other elements place nothing.
        {L"<Properties Id=\"3\"><Property Index=\"1\"/><Other Name=\"X\"/><Property Name=\"A\" Index=\"x\"/>"
         L"</Properties>",
         true,
         {{L"A", 0, -1, -1, true}}},
        {L"<Properties/>", true, {}},
        {L"<CompositeProperties/>", false, {{L"Kept", 5, 1, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.xml).toStdString());
        CKzoItemPropertyLayout layout;
        // The list starts filled to show what a read does to it: an accepted root replaces the
        // entries, even with none for an empty Properties element, while a refused root leaves
        // Kept in place. An Index of x reads as 0.
        layout.m_lstProperties = {{L"Kept", 5, 1, 1, true}};
        EXPECT_EQ(Read(c.xml, layout), c.bRead);
        EXPECT_EQ(layout.m_lstProperties, c.properties);
    }
}

}  // namespace
}  // namespace App
