// What the analysis graph frame gives to a session file and takes back from it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageWindowRecords.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "qmvfileformat/KyvPage.h"

using namespace image_window_records;

CKyvDataNode* COrqGraphMDIChildFrm::GetSession()
{
    COrqTracelWndSession* record = m_bCrossGraph != FALSE ? new COrqXYCrossGraphSession() : new COrqTracelWndSession();
    record->AddRef();
    const std::vector<CKyvPage*> pages = GetPages();
    if (m_pImageGraphLink != nullptr) {
        // A derived page lies in no file: the image's page it is made from stands for it.
        record->m_strFileName = m_pImageGraphLink->m_strFileName;
        record->m_strPageID = m_pImageGraphLink->m_strPageID;
    } else if (!pages.empty() && pages.front() != nullptr) {
        pages.front()->GetPath(record->m_strFileName);
        record->m_strPageID = PageIdOf(*pages.front());
    }
    if (auto* cross = dynamic_cast<COrqXYCrossGraphSession*>(record); cross != nullptr && m_pCrossYPage) {
        m_pCrossYPage->GetPath(cross->m_strSecondFileName);
        cross->m_strSecondPageID = PageIdOf(*m_pCrossYPage);
    }
    record->m_strTitle = windowTitle().toStdWString();
    record->m_bCrossGraph = m_bCrossGraph;
    StorePlacement(*this, record->m_wp);
    if (CKyvGraphWnd* graph = GetGraphWnd()) {
        for (int channel = 0; channel < graph->GetChannelSize(); ++channel) {
            auto* info = new COrqTracelChannelSession();
            info->AddRef();
            record->m_lstChannelInfo.emplace_back(info);
            info->m_nChannelID = channel;
            info->m_bShow = TRUE;
            for (int i = 0; i < graph->GetGroupSize(channel); ++i) {
                const CKyvPageItem* item = graph->GetPageItem(channel, i);
                if (item == nullptr || item->GetPage() == nullptr)
                    continue;
                auto* group = new COrqTracelPageGroupSession();
                group->AddRef();
                info->m_priAxis.m_lstPageGroup.emplace_back(group);
                item->GetPage()->GetPath(group->m_strPageName);
                group->m_strPageID = PageIdOf(*item->GetPage());
            }
        }
        record->m_cursorMode.m_nSelectedChart = graph->GetSelectedChartIndex();
        record->m_cursorMode.m_nSelectedAxis = graph->GetSelectedAxis();
    }
    record->SetLink(m_pImageGraphLink);
    return record;
}

void COrqGraphMDIChildFrm::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<COrqTracelWndSession*>(&node);
    if (record == nullptr)
        return;
    if (const std::optional<QRect> place = StoredPlacement(record->m_wp))
        setGeometry(*place);
    if (CKyvGraphWnd* graph = GetGraphWnd()) {
        const int chart = record->m_cursorMode.m_nSelectedChart;
        if (chart >= 0 && chart < graph->GetChannelSize())
            graph->SetSelectedChartndex(chart, FALSE);
        const int axis = record->m_cursorMode.m_nSelectedAxis;
        if (axis == 1 || axis == 2)
            graph->SetSelectedAxis(axis, FALSE);
    }
    if (auto* link = dynamic_cast<CImageGraphLink*>(record->GetLink()))
        SetImageGraphLink(link);
}
