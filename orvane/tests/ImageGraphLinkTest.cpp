/*
 * Checks the records that tie a graph to the image it was taken from. Records are written as XML
 * elements and read back through a factory that picks the class by element name, so attribute
 * order, defaults and types are compared on both sides. A record read this way knows its page just
 * by id and file name, and finds it on the first refresh. The last test runs the same factory
 * inside a window's session record. The records are reference counted, so the helpers pair one
 * AddRef with one Release.
 */
#include "orvane/analysis/ImageGraphLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "orvane/frames/Image2D3DLink.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/RecordText.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/KyvPage.h"

namespace image_graph_link_test {

// Kept in the form the records hold, without braces. The written attribute has them added and the
// reading side takes them off again.
constexpr const wchar_t* kGuidRead = L"0123ABCD-4567-89EF-0123-456789ABCDEF";

// Lets unique_ptr give back its reference instead of deleting the record, which may still be held
// elsewhere.
struct SReleaser {
    void operator()(CXmlDataNode* record) const { record->Release(0); }
};
template <class T>
using TLink = std::unique_ptr<T, SReleaser>;

// Makes a record with its constructor's defaults and takes the one reference that the holder
// releases at the end.
template <class T>
TLink<T> Make()
{
    T* link = new T();
    link->AddRef();
    return TLink<T>(link);
}

std::wstring Written(CXmlDataNode& record)
{
    return WrittenRecord(record);
}

// The first element of the text, read into a link made for its name.
TLink<CImageGraphLink> Read(const std::wstring& xml)
{
    // The reader gets the document itself, in a buffer that lives until this helper has finished
    // reading.
    std::wstring text = L"<?xml version=\"1.0\"?>" + xml;
    CTXmlReader reader;
    EXPECT_EQ(reader.Open(text.data()), 1);
    // Goes down to the first element, then along its siblings, to step over nodes that are not
    // elements, such as the XML declaration.
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
        ;
    std::wstring name;
    reader.GetNodeName(name);
    // The name alone decides the class. For a name that is no link the factory gives null, which
    // is handed on for the caller to check.
    CImageGraphLink* link = CImageGraphLink::CreateByElement(name);
    if (link == nullptr)
        return nullptr;
    // The reference is taken before the record is used, so the holder returned below owns it from
    // the start.
    link->AddRef();
    link->ReadXml(reader);
    return TLink<CImageGraphLink>(link);
}

// The attribute names of the element, in their order.
std::vector<std::wstring> Names(const std::wstring& xml)
{
    std::vector<std::wstring> names;
    // Finds each equals sign followed by a quote and takes the text back to the nearest space as
    // the name. For GraphType="2" that gives GraphType. The search goes on 2 characters later,
    // behind the quote.
    for (size_t at = xml.find(L"=\""); at != std::wstring::npos; at = xml.find(L"=\"", at + 2)) {
        const size_t start = xml.rfind(L' ', at) + 1;
        names.push_back(xml.substr(start, at - start));
    }
    return names;
}

TEST(ImageGraphLinks, EachRecordWritesItsAttributesInOrderAndReadsThemBack)
{
    auto histogram = Make<CHistogramImageGraphLink>();
    histogram->m_strPageID = kGuidRead;
    histogram->m_strFileName = L"/data/scan.wz4";
    histogram->m_dZInterval = 0.125;
    histogram->m_nRectLeft = 1;
    histogram->m_nRectRight = 30;
    histogram->m_nRectTop = 2;
    histogram->m_nRectBottom = 20;
    // While no image window is bound, the record carries the three image mode attributes. Once the
    // window's id is set, that id takes their place in the list, as the second expectation shows.
    const std::wstring unbound = Written(*histogram);
    EXPECT_EQ(Names(unbound), (std::vector<std::wstring>{L"GraphType", L"PageID", L"FileName", L"ImageDataMode", L"ImageSmoothMode",
                                                         L"ImageSmoothFlag", L"ZInterval", L"RectLeft", L"RectRight", L"RectTop",
                                                         L"RectBottom"}));
    // The graph type, smoothing mode 11 and smoothing flag 1 were not set above, so they are the
    // constructor's defaults and are written out explicitly.
    EXPECT_NE(unbound.find(L"GraphType=\"2\""), std::wstring::npos) << unbound;
    EXPECT_NE(unbound.find(L"ImageSmoothMode=\"11\""), std::wstring::npos) << unbound;
    EXPECT_NE(unbound.find(L"ImageSmoothFlag=\"1\""), std::wstring::npos) << unbound;
    EXPECT_NE(unbound.find(L"PageID=\"{0123ABCD-4567-89EF-0123-456789ABCDEF}\""), std::wstring::npos) << unbound;
    histogram->m_strImageWndGuid = L"{00000000-0000-0000-0000-000000000009}";
    const std::wstring bound = Written(*histogram);
    EXPECT_EQ(Names(bound), (std::vector<std::wstring>{L"GraphType", L"PageID", L"FileName", L"ImageWndGuid", L"ZInterval", L"RectLeft",
                                                       L"RectRight", L"RectTop", L"RectBottom"}));
    auto back = Read(bound);
    // The cast proves that the factory chose the histogram class from the element name, which a
    // check through the base class would not show.
    auto* h = dynamic_cast<CHistogramImageGraphLink*>(back.get());
    ASSERT_NE(h, nullptr);
    // The page id comes back without the braces it was written with, while the window id two lines
    // below keeps its own.
    EXPECT_EQ(h->m_strPageID, kGuidRead);
    EXPECT_EQ(h->m_strFileName, L"/data/scan.wz4");
    EXPECT_EQ(h->m_strImageWndGuid, histogram->m_strImageWndGuid);
    EXPECT_DOUBLE_EQ(h->m_dZInterval, 0.125);
    EXPECT_EQ(h->m_nRectRight, 30);
    EXPECT_EQ(h->m_nRectBottom, 20);
    EXPECT_EQ(h->GetNodeName(), std::wstring(L"HistogramGraph"));

    auto section = Make<CSectionViewImageGraphLink>();
    section->m_strPageID = kGuidRead;
    section->m_nSectionMulti = 1;
    section->m_nStartX = 3;
    section->m_nEndX = 40;
    section->m_nStartY = 5;
    section->m_nEndY = 6;
    section->m_nSectionPoints = 64;
    section->m_strLabel = L"Cut A";
    const std::wstring cut = Written(*section);
    // This record has no rectangle. Its two ends are written x first, start and end together, then
    // y, and a reordering would fail here although the values still read back.
    EXPECT_EQ(Names(cut), (std::vector<std::wstring>{L"GraphType", L"PageID", L"FileName", L"SectionMulti", L"SectionDual", L"StartX",
                                                     L"EndX", L"StartY", L"EndY", L"SectionPoints", L"Label"}));
    auto readCut = Read(cut);
    auto* s = dynamic_cast<CSectionViewImageGraphLink*>(readCut.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_nSectionMulti, 1);
    EXPECT_EQ(s->m_nEndX, 40);
    EXPECT_EQ(s->m_nSectionPoints, 64);
    EXPECT_EQ(s->m_strLabel, L"Cut A");
    EXPECT_EQ(s->GetGraphType(), CImageGraphLink::kSection);

    auto spectral = Make<CSpectralViewImageGraphLink>();
    spectral->m_nMode = CSpectralViewImageGraphLink::kPoint;
    // Both numbers are exact in binary and short in decimal, so the text 12.5 can be searched for
    // literally.
    spectral->m_fPointX = 12.5f;
    spectral->m_fPointY = -3.0f;
    const std::wstring point = Written(*spectral);
    EXPECT_EQ(Names(point), (std::vector<std::wstring>{L"GraphType", L"PageID", L"FileName", L"Mode", L"RectLeft", L"RectRight", L"RectTop",
                                                       L"RectBottom", L"PointX", L"PointY"}));
    EXPECT_NE(point.find(L"PointX=\"12.5\""), std::wstring::npos) << point;
    auto readPoint = Read(point);
    auto* p = dynamic_cast<CSpectralViewImageGraphLink*>(readPoint.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nMode, CSpectralViewImageGraphLink::kPoint);
    EXPECT_FLOAT_EQ(p->m_fPointX, 12.5f);
    EXPECT_FLOAT_EQ(p->m_fPointY, -3.0f);

    // Made by hand because the constructor takes the mode: 1 averages along y, 0 along x. Make
    // would have no argument to pass.
    TLink<CXYAverageImageGraphLink> average(new CXYAverageImageGraphLink(1));
    average->AddRef();
    EXPECT_EQ(average->GetGraphType(), CImageGraphLink::kYAverage);
    average->m_nMinMaxRange = 7;
    average->m_nAverageMode = 2;
    const std::wstring along = Written(*average);
    EXPECT_EQ(Names(along), (std::vector<std::wstring>{L"GraphType", L"PageID", L"FileName", L"Mode", L"MinMaxRange", L"AverageMode",
                                                       L"RectLeft", L"RectRight", L"RectTop", L"RectBottom"}));
    EXPECT_NE(along.find(L"GraphType=\"4\""), std::wstring::npos) << along;
    auto readAverage = Read(along);
    auto* a = dynamic_cast<CXYAverageImageGraphLink*>(readAverage.get());
    ASSERT_NE(a, nullptr);
    // The element name is the same for both modes, so the type has to come from the Mode attribute
    // that was read.
    EXPECT_EQ(a->GetGraphType(), CImageGraphLink::kYAverage);
    EXPECT_EQ(a->m_nMode, 1);
    EXPECT_EQ(a->m_nMinMaxRange, 7);
    EXPECT_EQ(a->m_nAverageMode, 2);
    EXPECT_EQ(CXYAverageImageGraphLink(0).GetGraphType(), CImageGraphLink::kXAverage);
}

TEST(ImageGraphLinks, MissingAttributesReadAsZeroAndOtherElementsMakeNoLink)
{
    // An attribute that is absent overwrites the default with zero: the smoothing mode becomes 0
    // and not the 11 of a new record, and the graph type 0 and not 2.
    auto histogram = Read(L"<HistogramGraph PageID=\"\"/>");
    auto* h = dynamic_cast<CHistogramImageGraphLink*>(histogram.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetGraphType(), 0);
    EXPECT_EQ(h->m_nImageSmoothMode, 0);
    EXPECT_EQ(h->m_nImageSmoothFlag, 0);
    EXPECT_EQ(h->m_dZInterval, 0.0);
    EXPECT_TRUE(h->m_strFileName.empty());
    EXPECT_TRUE(h->m_strImageWndGuid.empty());
    // Text that is no number also reads as zero, and the link is still made.
    auto spectral = Read(L"<SpectralViewGraph Mode=\"x\"/>");
    ASSERT_NE(spectral, nullptr);
    EXPECT_EQ(dynamic_cast<CSpectralViewImageGraphLink&>(*spectral).m_nMode, 0);
    EXPECT_EQ(Read(L"<ImageWindow/>"), nullptr);
}

TEST(ImageGraphLinks, AReadLinkFindsItsPageOnTheFirstRefreshOnly)
{
    lumo_test::TestFolder folder("image-graph-links");
    analysis_pages::SImageSpec spec;
    spec.id = 0x31;
    auto image = analysis_pages::MakeImagePage(spec);
    spec.id = 0x32;
    auto other = analysis_pages::MakeImagePage(spec);
    // The wanted page is put second, so a search that simply took the first page of the file would
    // come back with the wrong id.
    analysis_pages::CFixtureFile file(folder, L"source.wz4", std::vector<CKyvPage*>{other.get(), image.get()});
    std::wstring id;
    CKyvPage* stored = file.Read(1);
    ASSERT_NE(stored, nullptr);
    GUID guid{};
    stored->GetPageId(guid);
    auto link = Make<CSectionViewImageGraphLink>();
    // Fills the id as the program does it, which gives the cases below a string in the record's
    // own form of 36 characters.
    link->SetSourcePage(*stored);
    id = link->m_strPageID;
    ASSERT_EQ(id.size(), 36u) << "kept without braces";

    // Just the first row has both a full id and a file that holds it. The others fail on one part
    // each: an id one character short, a missing file, and an id no page has.
    const struct {
        std::wstring pageId;
        std::wstring file;
        bool found;
    } cases[] = {
        {id, file.Path(), true},
        {id.substr(1), file.Path(), false},                // 35 characters
        {id, file.Path() + L".missing", false},
        {L"FFFFFFFF-4567-89EF-0123-456789ABCDEF", file.Path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.pageId + L" " + c.file).toStdString());
        auto read = Make<CSectionViewImageGraphLink>();
        read->m_strPageID = c.pageId;
        read->m_strFileName = c.file;
        EXPECT_EQ(read->UpdateSourceImage(), 0) << "the resolving call refreshes nothing";
        ASSERT_EQ(read->GetSourcePage() != nullptr, c.found);
        // A link that found its page refreshes from the second call on. One that did not still
        // answers 0, so repeated calls on a dead link are no error.
        EXPECT_EQ(read->UpdateSourceImage(), c.found ? 1 : 0);
        if (c.found) {
            GUID kept{};
            read->GetSourcePage()->GetPageId(kept);
            EXPECT_EQ(kept, guid);
            // The page found holds the data as well as the id: one value is compared with the page
            // read from the file.
            EXPECT_EQ(read->GetSourcePage()->GetPageData()[5], stored->GetPageData()[5]);
        }
    }
}

TEST(ImageGraphLinks, TheSessionReaderMakesTheLinkOfItsElementOnceTheFactoryIsSet)
{
    // The factory is static and so shared by later tests. It is needed just while ReadXml meets
    // the child element, and is cleared right after the read.
    COrqTracelWndSession::SetLinkFactory([](const std::wstring& name) -> CKyvDataNode* { return CImageGraphLink::CreateByElement(name); });
    std::wstring text = L"<?xml version=\"1.0\"?><TracelWindow FileName=\"T.wz4\">"
                        L"<SectionViewGraph GraphType=\"0\" SectionPoints=\"16\" Label=\"L\"/></TracelWindow>";
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
        ;
    TLink<COrqTracelWndSession> record(new COrqTracelWndSession());
    record->AddRef();
    record->ReadXml(reader);
    COrqTracelWndSession::SetLinkFactory({});
    // The link is used while the record that holds it is alive, so no reference of its own is
    // taken.
    auto* link = dynamic_cast<CSectionViewImageGraphLink*>(record->GetLink());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nSectionPoints, 16);
    EXPECT_EQ(link->m_strLabel, L"L");
    // Written back inside its window's record.
    const std::wstring written = Written(*record);
    EXPECT_NE(written.find(L"<SectionViewGraph"), std::wstring::npos) << written;
    EXPECT_NE(written.find(L"SectionPoints=\"16\""), std::wstring::npos) << written;
}

}  // namespace image_graph_link_test
