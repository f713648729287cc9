#include "orvane/analysis/ImageGraphLink.h"

#include <array>
#include <cstring>
#include <list>

#include "orvane/controls/Guid.h"
#include "orvane/frames/OrqSessionAttributes.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace image_graph_link {

using namespace orq_session;

// The attributes every graph link starts with.
template <class R>
constexpr std::array<TAttribute<R>, 3> kHead = {Int<R>(L"GraphType", &CImageGraphLink::m_nGraphType),
                                                PageId<R>(L"PageID", &CImageGraphLink::m_strPageID),
                                                Text<R>(L"FileName", &CImageGraphLink::m_strFileName)};

using H = CHistogramImageGraphLink;
constexpr std::array<TAttribute<H>, 3> kHistogramModes = {Int<H>(L"ImageDataMode", &H::m_nImageDataMode),
                                                          Int<H>(L"ImageSmoothMode", &H::m_nImageSmoothMode),
                                                          Int<H>(L"ImageSmoothFlag", &H::m_nImageSmoothFlag)};
constexpr std::array<TAttribute<H>, 5> kHistogramTail = {Double<H>(L"ZInterval", &H::m_dZInterval),
                                                         Int<H>(L"RectLeft", &H::m_nRectLeft), Int<H>(L"RectRight", &H::m_nRectRight),
                                                         Int<H>(L"RectTop", &H::m_nRectTop), Int<H>(L"RectBottom", &H::m_nRectBottom)};

using S = CSectionViewImageGraphLink;
constexpr std::array<TAttribute<S>, 11> kSectionAttributes = {
    kHead<S>[0], kHead<S>[1], kHead<S>[2],
    Int<S>(L"SectionMulti", &S::m_nSectionMulti), Int<S>(L"SectionDual", &S::m_nSectionDual),
    Int<S>(L"StartX", &S::m_nStartX), Int<S>(L"EndX", &S::m_nEndX), Int<S>(L"StartY", &S::m_nStartY),
    Int<S>(L"EndY", &S::m_nEndY), Int<S>(L"SectionPoints", &S::m_nSectionPoints), Text<S>(L"Label", &S::m_strLabel)};

using P = CSpectralViewImageGraphLink;
constexpr std::array<TAttribute<P>, 10> kSpectral = {
    kHead<P>[0], kHead<P>[1], kHead<P>[2], Int<P>(L"Mode", &P::m_nMode),
    Int<P>(L"RectLeft", &P::m_nRectLeft), Int<P>(L"RectRight", &P::m_nRectRight), Int<P>(L"RectTop", &P::m_nRectTop),
    Int<P>(L"RectBottom", &P::m_nRectBottom), Float<P>(L"PointX", &P::m_fPointX), Float<P>(L"PointY", &P::m_fPointY)};

using A = CXYAverageImageGraphLink;
constexpr std::array<TAttribute<A>, 10> kAverage = {
    kHead<A>[0], kHead<A>[1], kHead<A>[2], Int<A>(L"Mode", &A::m_nMode),
    Int<A>(L"MinMaxRange", &A::m_nMinMaxRange), Int<A>(L"AverageMode", &A::m_nAverageMode),
    Int<A>(L"RectLeft", &A::m_nRectLeft), Int<A>(L"RectRight", &A::m_nRectRight), Int<A>(L"RectTop", &A::m_nRectTop),
    Int<A>(L"RectBottom", &A::m_nRectBottom)};

}  // namespace image_graph_link

using namespace image_graph_link;

CImageGraphLink::~CImageGraphLink() = default;

CImageGraphLink* CImageGraphLink::CreateByElement(const std::wstring& name)
{
    if (name == CHistogramImageGraphLink::kElement)
        return new CHistogramImageGraphLink;
    if (name == CSectionViewImageGraphLink::kElement)
        return new CSectionViewImageGraphLink;
    if (name == CSpectralViewImageGraphLink::kElement)
        return new CSpectralViewImageGraphLink;
    if (name == CXYAverageImageGraphLink::kElement)
        return new CXYAverageImageGraphLink;
    return nullptr;
}

void CImageGraphLink::SetSourcePage(const CKyvPage& page)
{
    m_pSourcePage.reset(page.GetCopy(CKyvPage::kCopySameIdentity));
    GUID id{};
    page.GetPageId(id);
    std::wstring text;
    CGuid::Convert(id, text);
    m_strPageID = orq_session::ReadPageIdText(text);
    page.GetPath(m_strFileName);
}

int CImageGraphLink::UpdateSourceImage()
{
    if (m_pSourcePage)
        return 1;
    GUID id{};
    if (m_strPageID.size() < 36 || m_strFileName.empty() || !CGuid::Convert(m_strPageID, id))
        return 0;
    // Only read: the file named by a session is never written through the link.
    CKyvFileProcessor reader(m_strFileName.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (const CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        GUID pageId{};
        page->GetPageId(pageId);
        if (std::memcmp(&pageId, &id, sizeof(GUID)) == 0) {
            m_pSourcePage.reset(page->GetCopy(CKyvPage::kCopySameIdentity));
            break;
        }
    }
    return 0;
}

void CImageGraphLink::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(Element());
    WriteAttributes(writer);
    writer.CloseStartTag(1);
}

void CHistogramImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<H>(reader, *this, kHead<H>);
    m_strImageWndGuid = reader.GetAttribute(L"ImageWndGuid", L"");
    orq_session::ReadAttributes<H>(reader, *this, kHistogramModes);
    orq_session::ReadAttributes<H>(reader, *this, kHistogramTail);
}

void CHistogramImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<H>(writer, *this, kHead<H>);
    if (!m_strImageWndGuid.empty())
        writer.Attribute(L"ImageWndGuid", m_strImageWndGuid.c_str());
    else
        orq_session::WriteAttributes<H>(writer, *this, kHistogramModes);
    orq_session::WriteAttributes<H>(writer, *this, kHistogramTail);
}

void CSectionViewImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<S>(reader, *this, kSectionAttributes);
}

void CSectionViewImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<S>(writer, *this, kSectionAttributes);
}

void CSpectralViewImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<P>(reader, *this, kSpectral);
}

void CSpectralViewImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<P>(writer, *this, kSpectral);
}

CXYAverageImageGraphLink::CXYAverageImageGraphLink(int mode) : m_nMode(mode)
{
    m_nGraphType = mode == 0 ? kXAverage : kYAverage;
}

void CXYAverageImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<A>(reader, *this, kAverage);
}

void CXYAverageImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<A>(writer, *this, kAverage);
}
