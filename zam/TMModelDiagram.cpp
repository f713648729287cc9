#include "zam/TMModelDiagram.h"

const CTType CTMModelDiagram::ms_ClassType(&CTDDiagram::GetClassType(), L"CTMModelDiagram",
                                           &CTMModelDiagram::CreateObject);

CTMModelDiagram::~CTMModelDiagram()
{
    // Taking the layers out announces it to listeners, whose dispatch holds this diagram for a
    // moment; the reference taken here keeps that hold from deleting it a second time.
    AddRef();
    // Connectors hold references to blocks, so their layer goes first.
    if (m_connectorLayer.GetParentNode() == this)
        RemoveChild(m_connectorLayer);
    if (m_blockLayer.GetParentNode() == this)
        RemoveChild(m_blockLayer);
    Release(1);
}

unsigned CTMModelDiagram::HitTestChild(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit)
{
    const unsigned code = m_connectorLayer.HitTestChild(m, point, hit);
    if (code != kHitNothing)
        return code;
    return m_blockLayer.HitTestChild(m, point, hit);
}

int CTMModelDiagram::OnInitialUpdate()
{
    if (!CTDDiagram::OnInitialUpdate())
        return 0;
    // The tree refuses a layer it already holds, so a second update adds nothing.
    AppendChild(m_connectorLayer);
    AppendChild(m_blockLayer);
    return 1;
}
