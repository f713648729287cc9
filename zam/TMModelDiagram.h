#pragma once
// The diagram of the block-model editor: connectors and blocks in two layers, connectors below
// and hit-tested first, with the flag the tools raise whenever the user starts to change the model.

#include "zam/TDDiagram.h"
#include "zam/TDGroupObject.h"

class CTMModelDiagram : public CTDDiagram {
public:
    CTMModelDiagram() = default;
    // A member-wise copy would share the layers' children; models are cloned through XML.
    CTMModelDiagram(const CTMModelDiagram&) = delete;
    CTMModelDiagram& operator=(const CTMModelDiagram&) = delete;
    // Takes the layers out of the tree before they go.
    ~CTMModelDiagram() override;

    // Connectors first, then blocks.
    unsigned HitTestChild(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit) override;
    // Makes the connector layer and then the block layer the diagram's children.
    int OnInitialUpdate() override;

    CTDGroupObject& GetBlockLayer() { return m_blockLayer; }
    CTDGroupObject& GetConnectorLayer() { return m_connectorLayer; }
    int GetModified() const { return m_nModified; }
    void SetModified(int modified) { m_nModified = modified; }

    ZAM_CLASS_TYPE(CTMModelDiagram);

    CTDGroupObject m_blockLayer;
    CTDGroupObject m_connectorLayer;
    int m_nModified = 0;
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
};
