#pragma once
// A named node of an event tree. Windows, chart parts, property pages and draw objects carry one;
// events dispatched at a node run from the root down to it and back up. Links are not owned:
// owners remove their children before destroying them. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "orvane/foundation/EventTarget.h"

class CEventNodeList;

class CEventNode : public CEventTarget {
public:
    static const wchar_t* const NODE_TYPE;   // "EventNode"

    CEventNode() = default;
    explicit CEventNode(std::wstring name) : m_strNodeName(std::move(name)) {}
    // A node's place in its tree is not part of its value.
    CEventNode(const CEventNode& other) : CEventTarget(other), m_strNodeName(other.m_strNodeName) {}
    CEventNode& operator=(const CEventNode& other);
    ~CEventNode() override = default;

    static const wchar_t* GetClassNodeType() { return NODE_TYPE; }

    // 1 when type is the node's own type, else the parent's answer (0 at the root).
    virtual int IsKindOF(const wchar_t* type) const;
    // Whether the node's class is type or derives from it; derived classes answer for their own
    // type and defer to their base.
    virtual int IsDerivedFrom(const wchar_t* type) const;
    virtual const wchar_t* GetNodeType() const { return NODE_TYPE; }
    int GetDispatchPath(std::vector<CEventTarget*>& path) override;

    // The insertions refuse (null, both trees unchanged) a null node, a node that already has a
    // parent (here or elsewhere), the node itself and any of its ancestors; InsertBefore,
    // InsertAfter and ReplaceChild also a reference node that is not a child here or that is
    // the new node. Each raises the insertion event at the new node.
    CEventNode* AppendChild(CEventNode* child);
    CEventNode* InsertBefore(CEventNode* newChild, CEventNode* refChild);
    CEventNode* InsertAfter(CEventNode* newChild, CEventNode* refChild);
    // Raises the removal event at the old node while it is still linked, then puts the new one
    // in its place and raises the insertion event.
    CEventNode* ReplaceChild(CEventNode* newChild, CEventNode* oldChild);
    // Unlinks the child, then raises the removal event at it (only its own listeners hear it);
    // 0 when it is not a child.
    int RemoveChild(CEventNode* child);

    int HasChildNodes() const { return m_pFirst != nullptr ? 1 : 0; }
    int GetIndex(const CEventNode* child) const;   // -1 when not a child
    CEventNode* GetRootNode();
    // This node or the nearest ancestor of that name (case-sensitive).
    CEventNode* GetNodeByName(const std::wstring& name);
    // This node, a direct child, or the first match found in each child's subtree in turn.
    CEventNode* GetChildByName(const std::wstring& name);
    // A live list of the direct children.
    std::unique_ptr<CEventNodeList> GetChildNodes();

    // A mutation event (bubbles, not cancelable, related, empty values) dispatched at target.
    int DispatchNodeTreeModifiedEvent(const wchar_t* type, CEventNode* target, void* related, int change);

    CEventNode* GetParentNode() const { return m_pParent; }
    CEventNode* GetNext() const { return m_pNext; }
    CEventNode* GetPrev() const { return m_pPrev; }
    CEventNode* GetFirst() const { return m_pFirst; }
    CEventNode* GetLast() const { return m_pLast; }
    const std::wstring& GetNodeName() const { return m_strNodeName; }
    void SetNodeName(const std::wstring& name) { m_strNodeName = name; }

protected:
    // Links upward only: trees that keep their children in their own containers (the chart
    // parts) set the parent without entering the parent's child list.
    void SetParentLink(CEventNode* parent) { m_pParent = parent; }

private:
    // Whether node may be linked under this node.
    bool CanAdopt(const CEventNode* node) const;
    void LinkBetween(CEventNode* node, CEventNode* prev, CEventNode* next);
    void Unlink(CEventNode* node);

    std::wstring m_strNodeName;
    CEventNode* m_pParent = nullptr;
    CEventNode* m_pNext = nullptr;
    CEventNode* m_pPrev = nullptr;
    CEventNode* m_pFirst = nullptr;
    CEventNode* m_pLast = nullptr;
};

// A live list of nodes: the owner's direct children, or with a name every descendant of that
// name in depth-first pre-order. It rebuilds itself after any change of any tree.
class CEventNodeList {
public:
    explicit CEventNodeList(CEventNode* owner) : m_pOwner(owner) {}
    CEventNodeList(CEventNode* owner, std::wstring name) : m_pOwner(owner), m_strName(std::move(name)) {}

    int GetLength();
    // Null at or past the length and for a list without owner.
    CEventNode* GetItem(int index);
    void CreateList();

    bool operator==(const CEventNodeList& other) const { return m_pOwner == other.m_pOwner && m_strName == other.m_strName; }

    // Raised by every insertion, replacement and removal in any tree.
    static long m_lNodeListTime;

private:
    void Refresh();

    CEventNode* m_pOwner = nullptr;
    std::wstring m_strName;
    std::vector<CEventNode*> m_nodes;
    long m_lTimeStamp = -1;
};

// A data-modified event (bubbles, not cancelable, related value the id, change 1) dispatched at
// target; 0 without a target. The data identifiers are in NDataModified.
int SendDataModifiedEvent(CEventTarget* target, UINT id, void* previous, void* newValue, const wchar_t* attributeName);

// Data identifiers of data-modified events; the sender passes the object concerned as the new
// value unless noted.
namespace NDataModified {
inline constexpr UINT GraphWindowSet = 1;          // new value: the graph window
inline constexpr UINT AxisLabelText = 4;
inline constexpr UINT YLabelFont = 5;
inline constexpr UINT LabelFont = 6;
inline constexpr UINT TitleFont = 7;
inline constexpr UINT TitleColour = 8;
inline constexpr UINT TitleText = 9;
inline constexpr UINT RealTimeGraphPage = 12;
inline constexpr UINT RealTimeGraphLine = 13;
inline constexpr UINT GraphPageControls = 15;
inline constexpr UINT XScale = 17;
inline constexpr UINT YDataRange = 18;             // previous value: the graph window, new value: the chart
inline constexpr UINT AutoScale = 19;
inline constexpr UINT InteractiveZoom = 20;
inline constexpr UINT CursorMode = 21;
inline constexpr UINT CurveVisibility = 22;
inline constexpr UINT ZoomPanSwitched = 23;
inline constexpr UINT SelectedCurve = 24;
inline constexpr UINT SelectedChart = 25;
inline constexpr UINT FourierFirstInput = 26;      // previous value: the page's current input
inline constexpr UINT FourierSecondInput = 27;     // previous value: the page's current input
inline constexpr UINT FourierPowerInputs = 28;
inline constexpr UINT FileSaveSettings = 29;
inline constexpr UINT GraphFrameSessionApplied = 30;
inline constexpr UINT DataModeUnit = 31;
inline constexpr UINT GraphTypeOrPage = 32;
inline constexpr UINT PageCurveCreatedOrDestroyed = 34;
inline constexpr UINT DataModeSwitched = 35;
inline constexpr UINT SpectraDisplay = 36;
inline constexpr UINT ParameterFile = 37;
inline constexpr UINT ProcessMemory = 39;
inline constexpr UINT RealTimeChartShown = 40;     // previous value: the old state, new value: the new state
inline constexpr UINT ChartPaneShown = 43;         // previous value: the chart's index, new value: 1 shown or 0 hidden
inline constexpr UINT PaneSizes = 44;              // both values null
inline constexpr UINT ColourTablesReloaded = 52;   // both values null
}  // namespace NDataModified
