// The analysis image window's cross sections: the section line cut through the window's page and
// the other channels of its file, opened together in one graph window that follows the image.

#include <algorithm>
#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/Analyze.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace image_frame_sections {

// Requires the same group, the same scan and the same size, so one line in page coordinates fits
// both pages. The opposite scan is left to FindPageReverse.
bool SameKind(const CKyvPage& a, const CKyvPage& b)
{
    tagRECT_SIZE ra{};
    tagRECT_SIZE rb{};
    a.GetPageRect(ra);
    b.GetPageRect(rb);
    return a.GetGroupId() == b.GetGroupId() && a.GetScan() == b.GetScan() && ra.width == rb.width && ra.height == rb.height;
}

}  // namespace image_frame_sections

// Looks in the page's own file for its counterpart from the other scan. The first match in list
// order wins; a page without a path, or without a match, gives null.
std::unique_ptr<CKyvPage> CImageMDIChildFrm::FindPageReverse(const CKyvPage& page) const
{
    std::wstring path;
    page.GetPath(path);
    if (path.empty())
        return nullptr;
    // Units, label, date and time must all agree. Group and size alone could also match a
    // different channel or another recording in the file.
    const auto texts = [](const CKyvPage& p) {
        std::array<std::wstring, 4> t;
        p.GetZUnits(t[0]);
        p.GetLabel(t[1]);
        p.GetDate(t[2]);
        p.GetTime(t[3]);
        return t;
    };
    tagRECT_SIZE own{};
    page.GetPageRect(own);
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (const CKyvPage* other : pages) {
        if (other == nullptr || !other->IsImage() || other->GetGroupId() != page.GetGroupId() || other->GetScan() == page.GetScan())
            continue;
        tagRECT_SIZE rc{};
        other->GetPageRect(rc);
        // The caller gets a copy of its own, since the reader is local and ends with this method.
        if (rc.width == own.width && rc.height == own.height && texts(*other) == texts(page))
            return std::unique_ptr<CKyvPage>(other->GetCopy(CKyvPage::kCopySameIdentity));
    }
    return nullptr;
}

// Returns the number of sections, or 0 if there is no page or its own cut fails. The window's page
// comes first in the list, followed by the related pages in file order.
int CImageMDIChildFrm::GetSectionPlotPages(const tagSectionViewCMLineParams& line, BOOL multi, BOOL dual,
                                           std::vector<std::unique_ptr<CLineDataPage>>& sections,
                                           std::vector<std::unique_ptr<CLineDataPage>>& duals) const
{
    sections.clear();
    duals.clear();
    if (!m_pPage)
        return 0;
    fotrix::CAnalyze analyze;
    // The same end points, point count and label serve for each page, so the sections can be
    // compared directly.
    const auto cut = [&](CKyvPage* page) {
        return analyze.VectorCrossSection(page, line.nStartX, line.nStartY, line.nEndX, line.nEndY, line.nPointsAcross, line.strLabel);
    };
    // The second list stands beside the first: a page without a partner leaves a gap (null).
    const auto cutPartner = [&](const CKyvPage& page) {
        if (dual == FALSE)
            return;
        std::unique_ptr<CKyvPage> partner = FindPageReverse(page);
        // A failed cut of the partner leaves a null just as a missing partner does, so index i in
        // both lists still means the same page.
        duals.push_back(partner ? cut(partner.get()) : nullptr);
    };
    auto own = cut(m_pPage.get());
    if (!own)
        return 0;
    sections.push_back(std::move(own));
    cutPartner(*m_pPage);
    std::wstring path;
    m_pPage->GetPath(path);
    if (multi != FALSE && !path.empty()) {
        GUID ownId{};
        m_pPage->GetPageId(ownId);
        CKyvFileProcessor reader(path.c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (CKyvPage* other : pages) {
            if (other == nullptr || !other->IsImage())
                continue;
            GUID id{};
            other->GetPageId(id);
            // The window's own page is cut from its processed values above.
            if (id == ownId || !image_frame_sections::SameKind(*m_pPage, *other))
                continue;
            // The partner is cut only after the page's own section has been added. A page whose
            // cut fails is left out of both lists, which keeps them in step.
            if (auto section = cut(other)) {
                sections.push_back(std::move(section));
                cutPartner(*other);
            }
        }
    }
    // A list of nothing but gaps is reported as empty. Three sections with partners null, null,
    // null give no duals, while null, found, null stays three entries long.
    if (std::ranges::none_of(duals, [](const auto& page) { return page != nullptr; }))
        duals.clear();
    return static_cast<int>(sections.size());
}

// A line without a label leaves no mark on the image.
void CImageMDIChildFrm::DrawSectionLabel(const tagSectionViewCMLineParams& line)
{
    if (m_pView == nullptr || line.strLabel.empty())
        return;
    m_pView->AddSectionViewPoint({static_cast<float>(line.nStartX), static_cast<float>(line.nStartY),
                                  static_cast<float>(line.nEndX), static_cast<float>(line.nEndY), line.clrLine, line.strLabel});
}

int CImageMDIChildFrm::CreateCrossSectionPage(const tagSectionViewCMLineParams& line, BOOL thisPageOnly)
{
    if (!m_pPage || m_pOrqFrame == nullptr)
        return 0;
    std::vector<std::unique_ptr<CLineDataPage>> sections;
    std::vector<std::unique_ptr<CLineDataPage>> duals;
    // The multi argument is the reverse of thisPageOnly. Dual is FALSE, so the second list stays
    // empty here.
    if (GetSectionPlotPages(line, thisPageOnly == FALSE ? TRUE : FALSE, FALSE, sections, duals) == 0)
        return 0;
    // These pointers are borrowed from sections, which must live until OpenGraphPages has
    // returned.
    std::vector<CKyvPage*> list;
    for (const auto& section : sections)
        list.push_back(section.get());
    // The frame's graph window keeps copies.
    const QWidget* before = NewestWindow();
    // The newest window was noted just before this call, because HandLinkToNewestGraph below is
    // given it along with the link. Taking it later would already name the new graph.
    if (m_pOrqFrame->OpenGraphPages(list, {}, {}) == FALSE)
        return 0;
    // The graph follows the line's cut of this image from now on.
    auto* link = new CSectionViewImageGraphLink;
    link->AddRef();
    link->SetSectionViewInfo(thisPageOnly == FALSE ? 1 : 0, line);
    // The pointer is kept only if the link was handed over. Otherwise it is null and
    // UpdateSectionViewGraphLink does nothing.
    m_pSectionLink = HandLinkToNewestGraph(link, before) != FALSE ? link : nullptr;
    return static_cast<int>(sections.size());
}

void CImageMDIChildFrm::UpdateSectionViewGraphLink(const tagSectionViewCMLineParams& line)
{
    if (m_pSectionLink == nullptr || !m_pPage)
        return;
    // The section keeps its label.
    tagSectionViewCMLineParams moved = line;
    // The moved line may carry another label, or none, so the one stored in the link replaces it.
    moved.strLabel = m_pSectionLink->m_strLabel;
    m_pSectionLink->SetSectionViewInfo(m_pSectionLink->m_nSectionMulti, moved);
    m_pSectionLink->SetSourcePage(*m_pPage);
    // The target is updated last, once the link holds both the new line and the current page.
    m_pSectionLink->UpdateTarget();
}
