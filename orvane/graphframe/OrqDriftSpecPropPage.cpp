#include "orvane/graphframe/OrqDriftSpecPropPage.h"

#include <QLabel>
#include <QWidget>

#include "orvane/foundation/Event.h"
#include "orvane/graphframe/CurveDrift.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/KyvPage.h"

const wchar_t* const COrqDriftSpecPropPage::kTitle = L"Drift Image";

namespace {

// The page of the selected curve's group; null when any link is missing.
const CKyvPage* SelectedCurvePage(CKyvGraphWnd& graph)
{
    const CGraphChart* chart = graph.GetChartAt(graph.GetSelectedChartIndex());
    if (chart == nullptr)
        return nullptr;
    const CChartYAxis* axis = chart->GetYAxis(graph.GetSelectedAxis());
    if (axis == nullptr)
        return nullptr;
    const auto* group = dynamic_cast<const CKyvPageCurveGroup*>(axis->GetGroupAt(graph.GetSelectedGroupIndex()));
    const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
    return item != nullptr ? item->GetPage() : nullptr;
}

}  // namespace

COrqDriftSpecPropPage::COrqDriftSpecPropPage(QWidget* parent) : CGraphDriftSpecPropPage(parent) {}

COrqDriftSpecPropPage::~COrqDriftSpecPropPage()
{
}

int COrqDriftSpecPropPage::OnInitDialog()
{
    CGraphDriftSpecPropPage::OnInitDialog();
    if (QWidget* second = GetControl(IDC_TITLE_SECOND))
        second->hide();
    if (auto* title = qobject_cast<QLabel*>(GetControl(IDC_TITLE_FIRST)))
        title->setText(QString::fromWCharArray(kTitle));
    ShowSelectedCurveDrift();
    return 1;
}

int COrqDriftSpecPropPage::ShowSelectedCurveDrift()
{
    if (m_pGraphWnd == nullptr || GetPanelImage(0) == nullptr)
        return 0;
    const CKyvPage* page = SelectedCurvePage(*m_pGraphWnd);
    if (page == nullptr)
        return 0;
    const int curve = m_pGraphWnd->GetDisplayedCurveStartIndex() + m_pGraphWnd->GetSelectedCurveIndex();
    std::optional<SCurveDriftImage> drift = ReadCurveDrift(page, curve - 1);
    if (!drift)
        return 0;
    SetPanelPage(0, drift->pImage.release());
    SetDrift(drift->drift.fXDrift, drift->drift.fYDrift);
    SetDriftTime(NGraphPageRules::DriftTimeText(drift->drift.fTime));
    update();
    return 1;
}


const EVENT_CONNECTION* COrqDriftSpecPropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

const EVENT_CONNECTION& COrqDriftSpecPropPage::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&COrqDriftSpecPropPage::OnGraphWndSet>(CMutationEvent::DOMDataModified, 0,
                                                          NDataModified::GraphWindowSet, NDataModified::GraphWindowSet),
        EventEntry<&COrqDriftSpecPropPage::OnSelectedCurveChanged>(CMutationEvent::DOMDataModified, 0,
                                                                   NDataModified::SelectedCurve,
                                                                   NDataModified::SelectedCurve),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

void COrqDriftSpecPropPage::OnGraphWndSet(CMutationEvent& event)
{
    // The graph window travels as its CGraphWnd pointer.
    if (auto* graph = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue())))
        m_pGraphWnd = graph;
}

void COrqDriftSpecPropPage::OnSelectedCurveChanged(CMutationEvent&)
{
    ShowSelectedCurveDrift();
}
