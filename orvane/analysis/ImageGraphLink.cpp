/*
 * Keeps graphs derived from an image bound to their source: each link records what was derived,
 * reads and writes that record as XML attributes, and computes the derived page again on demand.
 * UpdateTarget first resolves the source page, then RefreshTarget calls ComputePage and hands the
 * result to the target graph; section and spectral links override RefreshTarget because they may
 * deliver several pages. The attribute tables at the top serve both reading and writing, so the
 * two directions stay in step.
 */
#include "orvane/analysis/ImageGraphLink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <span>
#include <vector>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/controls/Guid.h"
#include "orvane/frames/OrqSessionAttributes.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace image_graph_link {

using namespace orq_session;

// The attributes every graph link starts with.
template <class R>
constexpr std::array<TAttribute<R>, 3> kHead = {Int<R>(L"GraphType", &CImageGraphLink::m_nGraphType),
                                                PageId<R>(L"PageID", &CImageGraphLink::m_strPageID),
                                                Text<R>(L"FileName", &CImageGraphLink::m_strFileName)};

using H = CHistogramImageGraphLink;
// Kept apart from the other attributes because WriteAttributes leaves these three out when the
// link names an image window by GUID.
constexpr std::array<TAttribute<H>, 3> kHistogramModes = {Int<H>(L"ImageDataMode", &H::m_nImageDataMode),
                                                          Int<H>(L"ImageSmoothMode", &H::m_nImageSmoothMode),
                                                          Int<H>(L"ImageSmoothFlag", &H::m_nImageSmoothFlag)};
// Written after either the window GUID or the data modes, so these follow in both forms of the
// record.
constexpr std::array<TAttribute<H>, 5> kHistogramTail = {Double<H>(L"ZInterval", &H::m_dZInterval),
                                                         Int<H>(L"RectLeft", &H::m_nRectLeft), Int<H>(L"RectRight", &H::m_nRectRight),
                                                         Int<H>(L"RectTop", &H::m_nRectTop), Int<H>(L"RectBottom", &H::m_nRectBottom)};

using S = CSectionViewImageGraphLink;
// The table is used for reading and for writing, so a new attribute takes one entry here and a
// larger array size.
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
// GraphType and Mode are both in the record, so a link that CreateByElement made with mode 0 can
// still become a Y average when it is read.
constexpr std::array<TAttribute<A>, 10> kAverage = {
    kHead<A>[0], kHead<A>[1], kHead<A>[2], Int<A>(L"Mode", &A::m_nMode),
    Int<A>(L"MinMaxRange", &A::m_nMinMaxRange), Int<A>(L"AverageMode", &A::m_nAverageMode),
    Int<A>(L"RectLeft", &A::m_nRectLeft), Int<A>(L"RectRight", &A::m_nRectRight), Int<A>(L"RectTop", &A::m_nRectTop),
    Int<A>(L"RectBottom", &A::m_nRectBottom)};

// The rectangle of the link; an empty one is the whole page.
RECT RegionOf(const CKyvPage& page, int left, int top, int right, int bottom)
{
    // One side with an extent is enough: left 10, right 10, top 0, bottom 50 stays a single
    // column. All zeros on a page of 512 by 512 gives 0, 0, 511, 511, since the right and bottom
    // edges are inclusive.
    if (right > left || bottom > top)
        return {left, top, right, bottom};
    tagRECT_SIZE rc{};
    page.GetPageRect(rc);
    return {0, 0, rc.width - 1, rc.height - 1};
}

}  // namespace image_graph_link

using namespace image_graph_link;

CImageGraphLink::~CImageGraphLink() = default;

// The names compared are the ones WriteXml writes through Element, so a record comes back as the
// class that wrote it. The caller owns the new link and must expect null; a new link class needs a
// branch here.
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

// The copy keeps the page's identity, and the GUID text and path are stored beside it, so the link
// can be written to a session and find the page again later.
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
    // A GUID without braces has 36 characters; shorter text, an empty file name or text that does
    // not convert ends the search before the file is opened.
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
        // The GUIDs are compared byte by byte. The link keeps a copy of the matching page, because
        // the reader ends with this call.
        if (std::memcmp(&pageId, &id, sizeof(GUID)) == 0) {
            m_pSourcePage.reset(page->GetCopy(CKyvPage::kCopySameIdentity));
            break;
        }
    }
    return 0;
}

int CImageGraphLink::UpdateTarget()
{
    // The source comes first in the test, so a link without a target still resolves its page.
    // RefreshTarget relies on this check, as it uses the target frame without testing it.
    if (UpdateSourceImage() == 0 || m_pTargetFrame == nullptr)
        return 0;
    return RefreshTarget(*m_pSourcePage);
}

int CImageGraphLink::RefreshTarget(CKyvPage& source)
{
    // The computed page lives only until this method returns; the graph is given a plain pointer
    // and does not become its owner.
    std::unique_ptr<CKyvPage> page = ComputePage(source);
    return page ? m_pTargetFrame->UpdateGraph(page.get()) : 0;
}

void CImageGraphLink::RemoveFromParent()
{
    if (m_pSourceWnd != nullptr)
        m_pSourceWnd->ReleaseImageGraphLink(this);
}

void CImageGraphLink::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(Element());
    WriteAttributes(writer);
    writer.CloseStartTag(1);
}

// Both the window GUID and the data modes are asked for, since a record holds one or the other; a
// missing GUID leaves the text empty, which later decides what is written.
void CHistogramImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<H>(reader, *this, kHead<H>);
    m_strImageWndGuid = reader.GetAttribute(L"ImageWndGuid", L"");
    orq_session::ReadAttributes<H>(reader, *this, kHistogramModes);
    orq_session::ReadAttributes<H>(reader, *this, kHistogramTail);
}

// The GUID and the data modes exclude each other in the record: with a GUID present the three mode
// attributes are left out.
void CHistogramImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<H>(writer, *this, kHead<H>);
    if (!m_strImageWndGuid.empty())
        writer.Attribute(L"ImageWndGuid", m_strImageWndGuid.c_str());
    else
        orq_session::WriteAttributes<H>(writer, *this, kHistogramModes);
    orq_session::WriteAttributes<H>(writer, *this, kHistogramTail);
}

std::unique_ptr<CKyvPage> CHistogramImageGraphLink::ComputePage(CKyvPage& source) const
{
    // The window's values as it shows them (line corrections) when it has any.
    std::span<const int32_t> data;
    // The window's data is preferred; without a window, or when it has none, the page's own values
    // are used.
    if (CImageMDIChildFrm* window = GetSourceWnd())
        data = window->GetCurrentData();
    // The count is held at 0 or more before the cast, as a negative one would turn into a huge
    // size_t.
    if (data.empty() && source.GetPageData() != nullptr)
        data = {source.GetPageData(), static_cast<size_t>(std::max(0, source.GetPageDataCount()))};
    const RECT area = RegionOf(source, m_nRectLeft, m_nRectTop, m_nRectRight, m_nRectBottom);
    // The sign of the interval does not matter and a bin is at least one raw unit wide: 12.6 and
    // -12.6 both give 13, 0 gives 1, and so does a value that is not finite. The upper limit is
    // 16777216.
    const double width = std::fabs(m_dZInterval);
    const int group = std::isfinite(width) ? static_cast<int>(std::clamp(std::lround(width), 1L, 1L << 24)) : 1;
    return fotrix::CAnalyze::ImageHistogram(&source, data, area.left, area.top, area.right, area.bottom, group);
}

// Any mode but 0 is stored as 1. The dual flag is not part of the description and keeps its value.
void CSectionViewImageGraphLink::SetSectionViewInfo(int mode, const tagSectionViewCMLineParams& info)
{
    m_nSectionMulti = mode != 0 ? 1 : 0;
    m_nStartX = info.nStartX;
    m_nEndX = info.nEndX;
    m_nStartY = info.nStartY;
    m_nEndY = info.nEndY;
    m_nSectionPoints = info.nPointsAcross;
    m_strLabel = info.strLabel;
}

tagSectionViewCMLineParams CSectionViewImageGraphLink::GetSectionViewInfo() const
{
    tagSectionViewCMLineParams line;
    line.nStartX = m_nStartX;
    line.nEndX = m_nEndX;
    line.nStartY = m_nStartY;
    line.nEndY = m_nEndY;
    // The limit applies to the returned copy only: the default of 0 comes out as 1 and 40 as 25,
    // while the member, and with it the session record, keeps its number.
    line.nPointsAcross = std::clamp(m_nSectionPoints, 1, 25);
    line.strLabel = m_strLabel;
    return line;
}

bool CSectionViewImageGraphLink::LiesOnPage(const CKyvPage& page) const
{
    tagRECT_SIZE rc{};
    page.GetPageRect(rc);
    // The side itself is allowed: on a page 512 wide, x may run from 0 to 512.
    const auto inside = [](int value, int side) { return value >= 0 && value <= side; };
    return inside(m_nStartX, rc.width) && inside(m_nEndX, rc.width) && inside(m_nStartY, rc.height) && inside(m_nEndY, rc.height);
}

std::unique_ptr<CKyvPage> CSectionViewImageGraphLink::ComputePage(CKyvPage& source) const
{
    if (!LiesOnPage(source))
        return nullptr;
    const tagSectionViewCMLineParams line = GetSectionViewInfo();
    fotrix::CAnalyze analyze;
    return analyze.VectorCrossSection(&source, line.nStartX, line.nStartY, line.nEndX, line.nEndY, line.nPointsAcross,
                                      line.strLabel);
}

int CSectionViewImageGraphLink::RefreshTarget(CKyvPage& source)
{
    CImageMDIChildFrm* window = GetSourceWnd();
    // The sections are cut by the source window, so without one there is nothing to refresh; the
    // source page serves here only to check the line.
    if (window == nullptr || !LiesOnPage(source))
        return 0;
    std::vector<std::unique_ptr<CLineDataPage>> sections;
    std::vector<std::unique_ptr<CLineDataPage>> duals;
    if (window->GetSectionPlotPages(GetSectionViewInfo(), m_nSectionMulti != 0 ? TRUE : FALSE, m_nSectionDual != 0 ? TRUE : FALSE,
                                    sections, duals) == 0)
        return 0;
    // These lists borrow the pages: sections and duals own them and must outlive the UpdateGraph
    // call.
    std::vector<CKyvPage*> pages;
    std::vector<CKyvPage*> seconds;
    for (const auto& page : sections)
        pages.push_back(page.get());
    for (const auto& page : duals)
        seconds.push_back(page.get());
    return GetTargetFrame()->UpdateGraph(pages, seconds);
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

std::array<int, 4> CSpectralViewImageGraphLink::SpectraArea() const
{
    if (m_nMode == kPoint) {
        // The fraction is dropped, so 12.7 becomes 12, while -3 and NaN become 0. The cap of one
        // million comes before the cast, because a float beyond the range of int has no defined
        // conversion.
        const auto coordinate = [](float value) {
            return std::isfinite(value) && value > 0.0f ? static_cast<int>(std::min(value, 1e6f)) : 0;
        };
        const int x = coordinate(m_fPointX);
        const int y = coordinate(m_fPointY);
        return {x, y, x, y};
    }
    return {m_nRectLeft, m_nRectTop, m_nRectRight, m_nRectBottom};
}

std::unique_ptr<CKyvPage> CSpectralViewImageGraphLink::ComputePage(CKyvPage& source) const
{
    std::array<int, 4> area = SpectraArea();
    fotrix::CAnalyze analyze;
    // Any mode other than kPoint is treated as a region, so an odd value from a session record
    // still asks for something defined.
    if (analyze.CalcSpectra(&source, m_nMode == kPoint ? kPoint : kRegion, area[0], area[1], area[2], area[3]) != 1)
        return nullptr;
    // The page is moved out of the result, since analyze and the pages it still owns end with this
    // method.
    for (fotrix::tagSSpectraViewCM& view : analyze.m_vSpectraView)
        if (view.pPage)
            return std::move(view.pPage);
    return nullptr;
}

int CSpectralViewImageGraphLink::RefreshTarget(CKyvPage& source)
{
    std::array<int, 4> area = SpectraArea();
    fotrix::CAnalyze analyze;
    // The same request as in ComputePage, but here all views that have a page are passed on;
    // analyze owns them and stays alive until the graph has been updated.
    if (analyze.CalcSpectra(&source, m_nMode == kPoint ? kPoint : kRegion, area[0], area[1], area[2], area[3]) != 1)
        return 0;
    std::vector<CKyvPage*> pages;
    for (const fotrix::tagSSpectraViewCM& view : analyze.m_vSpectraView)
        if (view.pPage)
            pages.push_back(view.pPage.get());
    return pages.empty() ? 0 : GetTargetFrame()->UpdateGraph(pages, {});
}

CXYAverageImageGraphLink::CXYAverageImageGraphLink(int mode) : m_nMode(mode)
{
    // The graph type follows the mode, so both must be changed together: mode 0 gives kXAverage,
    // any other kYAverage.
    m_nGraphType = mode == 0 ? kXAverage : kYAverage;
}

std::unique_ptr<CKyvPage> CXYAverageImageGraphLink::ComputePage(CKyvPage& source) const
{
    namespace pd = fotrix::processdata;
    // ImageAverage takes its average mode and local range from the shared processing preferences,
    // not from arguments. They are therefore saved, changed for this one call and put back, also
    // when no page results. Nothing else may use the preferences in between.
    tagSProcessData saved{};
    fotrix::CImageProcessPreference::GetProcessData(saved);
    tagSProcessData changed = saved;
    pd::SetInt(changed, pd::kAverageMode, m_nAverageMode);
    pd::SetInt(changed, pd::kLocalHalfWidth, m_nMinMaxRange);
    fotrix::CImageProcessPreference::SetProcessData(changed);
    const RECT area = RegionOf(source, m_nRectLeft, m_nRectTop, m_nRectRight, m_nRectBottom);
    std::unique_ptr<CKyvPage> average =
        fotrix::CAnalyze::ImageAverage(&source, m_nMode == 0 ? 0 : 1, area.left, area.top, area.right, area.bottom);
    // Restored before the return, so that later processing does not run with the link's settings.
    fotrix::CImageProcessPreference::SetProcessData(saved);
    return average;
}

void CXYAverageImageGraphLink::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<A>(reader, *this, kAverage);
}

void CXYAverageImageGraphLink::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<A>(writer, *this, kAverage);
}
