#pragma once
// One pin of a block: its point relative to the block's top-left corner and the connectors that
// end at it (not counted: each connector holds its pins).

#include <vector>

#include "zam/TBase.h"
#include "zam/TGeometry.h"

class CTMConnector;

class CTMBlockPin : public CTBase {
public:
    CTMBlockPin() = default;
    // A copy would list connectors that do not know it.
    CTMBlockPin(const CTMBlockPin&) = delete;
    CTMBlockPin& operator=(const CTMBlockPin&) = delete;
    ~CTMBlockPin() override = default;

    virtual int GetShapeType() const { return 1; }
    virtual int GetFillStyle() const { return 1; }
    virtual int IsPinVisible() const { return 1; }

    // 1 when the first entry equal to connector was taken out of the list.
    int RemoveConnector(CTMConnector* connector);
    void AddConnector(CTMConnector* connector) { m_connectors.push_back(connector); }
    const std::vector<CTMConnector*>& GetConnectors() const { return m_connectors; }

    const CTPointF& GetPosition() const { return m_ptPosition; }
    void SetPosition(const CTPointF& position) { m_ptPosition = position; }
    bool IsValid() const { return m_bValid != 0; }
    // Marks the pin as a candidate end; it then draws with its "valid" picture.
    void SetValid(bool valid) { m_bValid = valid ? 1 : 0; }

private:
    CTPointF m_ptPosition;
    std::vector<CTMConnector*> m_connectors;
    unsigned char m_bValid = 0;
};
