#pragma once
// The node every part of a chart tree carries (window, charts, axes, groups, curves, their data,
// styles, labels and title). It creates sub-parts by class name through the nearest class factory
// up the tree, so a graph's owner can substitute its own classes, and it carries display updates
// up to the window. The tree is linked upward through parent pointers only; the parts keep their
// children in their own containers. User-interface thread only.

#include "orvane/foundation/ClassBase.h"
#include "orvane/foundation/ClassFactory.h"
#include "orvane/foundation/EventNode.h"
#include "platform/WinTypes.h"

// Node names by which the parts find their ancestors (GetNodeByName).
namespace NChartNodeName {
inline constexpr const wchar_t* GraphWnd = L"CGraphWnd";
inline constexpr const wchar_t* GraphChart = L"CGraphChart";
inline constexpr const wchar_t* XAxis = L"CChartXAxis";
inline constexpr const wchar_t* YAxis = L"CChartYAxis";
inline constexpr const wchar_t* CurveGroup = L"CChartCurveGroup";
}  // namespace NChartNodeName

// Class names asked of the factories when a part is created.
namespace NChartClassName {
inline constexpr const wchar_t* GraphChart = L"CGraphChart";
inline constexpr const wchar_t* Title = L"CChartTitle";
inline constexpr const wchar_t* Axis = L"CChartAxis";
inline constexpr const wchar_t* AxisLabel = L"CChartAxisLabel";
inline constexpr const wchar_t* CurveGroup = L"CChartCurveGroup";
inline constexpr const wchar_t* Curve = L"CChartCurve";
inline constexpr const wchar_t* CurveData = L"CChartCurveData";
inline constexpr const wchar_t* CurveStyle = L"CChartCurveStyle";
}  // namespace NChartClassName

// The creation cookie of groups and curve data: where the new part will live, and the curve kind
// (0 ordinary curve, 1 average curve).
struct sCookieInfo {
    CEventNode* pParentNode = nullptr;
    int nKind = 0;
};

class CChartClassNode : public CEventNode {
public:
    static const wchar_t* const CHART_NODE_TYPE;   // "ChartClassNode"

    CChartClassNode() = default;
    explicit CChartClassNode(std::wstring name) : CEventNode(std::move(name)) {}
    CChartClassNode(const CChartClassNode&) = delete;
    CChartClassNode& operator=(const CChartClassNode&) = delete;
    // Releases the own factory; listeners go with the event target.
    ~CChartClassNode() override;

    int IsDerivedFrom(const wchar_t* type) const override;

    // Stores the parent pointer only: the parent's child list is not touched.
    virtual void SetParentNode(CEventNode* parent);
    // 1 when the parent is a chart class node.
    virtual int IsParentClassFactoryBaseImpl() const;
    // What the nearest factory (own, else up the tree) makes under name; null without a factory.
    // A factory's null answer is final: no higher factory is asked.
    virtual void* CreateClassObject(const wchar_t* name, void* cookie) const;
    // The nearest ancestor's own factory; null when the chain of chart class nodes ends first.
    virtual const CClassFactory* GetParentClassFactory() const;
    virtual CClassFactory* GetParentClassFactory();
    // Climbs to the parent chart class node with node (this node when null); the chart and the
    // window override it to recompute and to repaint.
    virtual void UpdateDisplay(CChartClassNode* node, const RECT* rect);

    // The node takes one reference of factory and releases the one it held.
    void SetClassFactory(CClassFactory* factory);
    CClassFactory* GetClassFactory() const { return m_pClassFactory; }

protected:
    CClassFactory* m_pClassFactory = nullptr;   // own factory, one reference held
};

// The attach-and-replace rule of every setter of the chart parts: the same part does nothing; the
// old part is detached (unless keepParent, as axes do) and released; the new one is linked under
// holder and gets one reference. Returns whether the slot changed.
template <class TPart>
bool ChartAttachPart(TPart*& slot, TPart* part, CChartClassNode* holder, bool keepParent = false)
{
    if (slot == part)
        return false;
    if (TPart* old = slot) {
        slot = nullptr;
        if (!keepParent)
            old->SetParentNode(nullptr);
        old->Release(0);
    }
    slot = part;
    if (part != nullptr) {
        part->SetParentNode(holder);
        part->AddRef();
    }
    return true;
}
