// The analysis image window's cross sections: the section line cut through the window's page and
// the other channels of its file, opened together in one graph window.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/Analyze.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace image_frame_sections {

bool SameKind(const CKyvPage& a, const CKyvPage& b)
{
    tagRECT_SIZE ra{};
    tagRECT_SIZE rb{};
    a.GetPageRect(ra);
    b.GetPageRect(rb);
    return a.GetGroupId() == b.GetGroupId() && a.GetScan() == b.GetScan() && ra.width == rb.width && ra.height == rb.height;
}

}  // namespace image_frame_sections

int CImageMDIChildFrm::CreateCrossSectionPage(const tagSectionViewCMLineParams& line, BOOL thisPageOnly)
{
    if (!m_pPage || m_pOrqFrame == nullptr)
        return 0;
    fotrix::CAnalyze analyze;
    const auto cut = [&](CKyvPage* page) {
        return analyze.VectorCrossSection(page, line.nStartX, line.nStartY, line.nEndX, line.nEndY, line.nPointsAcross, line.strLabel);
    };
    std::vector<std::unique_ptr<CLineDataPage>> sections;
    if (auto own = cut(m_pPage.get()))
        sections.push_back(std::move(own));
    else
        return 0;
    std::wstring path;
    m_pPage->GetPath(path);
    if (thisPageOnly == FALSE && !path.empty()) {
        GUID own{};
        m_pPage->GetPageId(own);
        CKyvFileProcessor reader(path.c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (CKyvPage* other : pages) {
            GUID id{};
            other->GetPageId(id);
            // The window's own page is cut from its processed values above.
            if (other == nullptr || !other->IsImage() || id == own || !image_frame_sections::SameKind(*m_pPage, *other))
                continue;
            if (auto section = cut(other))
                sections.push_back(std::move(section));
        }
    }
    std::vector<CKyvPage*> list;
    for (const auto& section : sections)
        list.push_back(section.get());
    // The frame's graph window keeps copies.
    return m_pOrqFrame->OpenGraphPages(list, {}, {}) != FALSE ? static_cast<int>(sections.size()) : 0;
}
