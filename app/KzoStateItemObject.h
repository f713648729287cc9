#pragma once
// A state of a procedure space: a frame the user sizes with the mouse, holding procedure items
// and the connectors between them, which are children of the state's procedure container in the
// model. Loops, descriptions and scripts build on it.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <QRgb>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/ObjectChangeInfo.h"
#include "zam/TDGroupObject.h"

class CActionSubKzoItem;
class CKzoItem;
class CKzoPin;
class CTMConnector;
class IXmlWriter;

namespace App {

class CKzoConnectorObject;

class CKzoStateItemObject : public CKzoItemObject {
public:
    // The hit code of the sizing handle at the bottom-right corner.
    static constexpr unsigned kHitResize = 100;
    // A new state's size.
    static constexpr float kNewWidth = 250.0f;
    static constexpr float kNewHeight = 200.0f;
    static constexpr QRgb kFillColor = 0xFFEAEAEA;
    static constexpr QRgb kFrameColor = 0xFF404040;
    static constexpr QRgb kScriptColor = 0xFF0000FF;
    static constexpr QRgb kNoScriptColor = 0xFFFF0000;

    CKzoStateItemObject();
    // Takes the nested layers out of the tree before they go.
    ~CKzoStateItemObject() override;

    // --- Framework slots ---
    void Draw(CTDGC& gc) override;
    // The frame and every nested object by the same amount.
    void Move(float dx, float dy) override;
    // Nested objects are drawn and hit in diagram coordinates: nothing added.
    void GetMatrix(Gdiplus::Matrix&) const override {}
    // The sizing handle first, then the block's pins and body.
    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point) override;
    int SetCursor(unsigned hitCode) override;
    CTDObjectTool* CreateObjectTool() const override;
    // A nested item object or connector leaves the model and the state; 0 for anything else.
    int RemoveChildObject(CTDObject* obj, int flag) override;
    // The nested content goes first, then the state itself.
    int OnRemove() override;
    // A block dropped into the frame grows it, and its enclosing states, to hold the block.
    void OnChildObjectAdded(CTDObject* child) override;
    int AddBlock(CTMBlock* block, const CTPointF& point) override;
    int AddConnector(CTMConnector* connector) override;
    int RemoveConnector(CTMConnector* connector) override;
    int IsStateItem() const override { return 1; }
    // The pins of the nested blocks, topmost first, as 10 x 10 squares; nested states searched too.
    int HitTestPin(const CTPointF& point, unsigned freeEnd, CTMBlock* origin, CTMBlockPin** pin,
                   CTMBlock** block) override;
    // The nested diagram's block notifications: the model's rules of a procedure space.
    unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data) override;

    // --- Item-object slots ---
    int WriteSubItems(CUIIHLFile& file) override;
    // "Width" and "Height" before the item's attributes.
    int WriteAttributes(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;
    int ReadAttributes(CUIIHLFile& file) override;
    bool MarkCompositeChildren(bool bFlag) override;
    // Each nested object refers to the one of the same item id in the referenced state.
    void SetRefItemObject(CKzoItemObject* pObject) override;
    void OnReadComplete(bool bFlag1, bool bFlag2) override;
    void CloseOpenComposite() override;
    void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                         CompositeInstanceMap& instances) override;
    int GetChildCompositeItemCount(CKzoCompItemInfo* pInfo, CompositeInstanceMap& instances) override;
    void OnHWItemAddedCallBack(CKzoItemObject* pObject) override;
    void OnHWItemRemovingCallBack(CKzoItemObject* pObject) override;
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName) override;
    void OnUpdateCompositeItem(CKzoItemObject* pComposite) override;
    void UpdateCompositeItemPalette() override;
    void UpdateCompositeItemInstance(CKzoItemObject* pSource) override;

    // --- New slots, in their order ---
    // One child element of the state's "Items"; 0 fails the read.
    virtual int ReadItem(CUIIHLFile& file, CKzoItemObject* pPrevious);
    virtual int ReadItem(CUIIHLFile& file);
    // The nested connectors, after every item of the document exists; nested states first.
    virtual int ReadConnectors(CUIIHLFile& file);
    virtual int ReadConnector(CUIIHLFile& file);
    virtual std::wstring GetNodeName() const { return L"State"; }
    // The nested connector of the connection, searched into nested states, with the state that
    // holds it; null when there is none.
    virtual CKzoConnectorObject* GetConnectorObject(const SConnectionInfo& connection, CKzoStateItemObject** ppOwner);

    // The nested item object of the item id, searched into nested states, or null.
    CKzoItemObject* GetItemObject(int32_t nItemID);
    // --- The state's share of a composite edit ---
    // Recorded while the state lies in a composite's editing copy.
    void OnItemObjectAdded(CKzoItemObject* pObject);
    void OnConnectorObjectAdded(CTMConnector* pConnector, bool bFlag);
    void OnChildConnectionAdded(CTMConnector* pConnector);
    void OnChildConnectionRemoved(CTMConnector* pConnector);
    void AddRemovedChildItemToUpdationInfo(CKzoItemObject* pObject);
    void RemoveRemovedChildItemFromUpdationInfo(CKzoItemObject* pObject);
    // Whether every connection, item and connector end the source's record names exists here.
    bool CanUpdateChildItems(CKzoStateItemObject& source);
    // This state of an instance takes the changes the source state of the copy recorded; false
    // when a connector end is missing.
    bool UpdateChildItems(CKzoStateItemObject& source, CKzoCompositeItemObject* pComposite);
    bool UpdateConnectors(CKzoStateItemObject& source);
    // The unwired, exposable outputs of the added items become the composite's output pins.
    void AddChildPinsToParentComposite(CKzoStateItemObject& source, CKzoCompositeItemObject* pComposite);
    // The outputs of the object whose counterpart in the source is unwired and may be exposed.
    static void GetChildItemOutputPinList(CKzoItemObject& object, CKzoItemObject& source, std::list<CKzoPin*>& pins);
    // Only the pins (and their items) that may be exposed to a parent composite stay.
    static void GetSubCompositeOutputPins(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items);
    // A nested activate item took another hardware item: the state's pages take the new size of
    // its page, and the enclosing state's in turn.
    void OnActivateItemSelectionChange(CKzoItemObject* pObject);
    // "ExciteItemLayout" of each nested activate item, nested states walked too.
    void WriteExciteItemsLayout(IXmlWriter& writer);
    // The model item joins, or leaves, the children of the state's procedure container.
    void AddChildItem(CKzoItem* pItem);
    void RemoveChildItem(CKzoItem* pItem);
    // Whether the object is nested in this state at any depth.
    bool HasChildObject(const CTDObject* pObject) const;
    // Grows the state, and each enclosing state, to hold the child's rectangle plus 5.
    void ExpandToChildObject(const CTDObject* pChild);
    // The union of the nested blocks, starting from 10 x 10 at the state's position.
    CTRectF CalcMinMaxRect() const;
    // The 6 x 6 handle centred on the bottom-right corner.
    CTRectF GetResizeSelectionRect() const;
    // The rectangle the state may take for a drag of its corner to the point: at least the
    // nested blocks grown by 3 on every side, inside the container shrunk by 5; false when the
    // point asks for neither.
    bool ResizeTo(const CTPointF& point);
    // The frame black without the item's script flag, else blue when the content can run on the
    // controller and red when not; the canvas redrawn.
    void UpdateScriptGeneratableColor();
    // Whether the item carries the script flag: only a procedure container can become script.
    bool HasScriptFlag() const;

    CTDGroupObject& GetItemLayer() { return m_itemGroup; }
    CTDGroupObject& GetConnectorLayer() { return m_connectorGroup; }
    QRgb GetStateFillColor() const { return m_crFill; }
    QRgb GetFrameColor() const { return m_crFrame; }
    bool GetDrawImage() const { return m_bDrawImage; }
    void SetDrawImage(bool bDraw) { m_bDrawImage = bDraw; }
    int32_t GetColorField() const { return m_nColor; }
    void SetColorField(int32_t nColor) { m_nColor = nColor; }
    SStateItemObjectChangeInfo& GetChangeInfo() { return *m_pChangeInfo; }

    ZAM_CLASS_TYPE(CKzoStateItemObject);

protected:
    // The state's procedure container in the model; null without one.
    CActionSubKzoItem* GetSubItem() const;
    // Draws the text-box kinds: frame, the name when given, the text left-aligned.
    void DrawTextBox(CTDGC& gc, QRgb frame, const std::wstring* pTitle, const std::wstring& strText);
    // The change record's hook while a composite is edited; nothing until editing is built.
    virtual void OnItemObjectRemoved(CKzoItemObject* pObject);
    virtual void OnConnectorObjectRemoved(CTMConnector* pConnector);

private:
    // Calls the function for each nested item object; the objects are held meanwhile.
    template <class Function>
    void ForEachNested(const Function& function);
    void RevalidateEnds(CTMBlock* pStart, CTMBlock* pEnd);

    CTDGroupObject m_itemGroup;
    CTDGroupObject m_connectorGroup;
    QRgb m_crFill = kFillColor;
    QRgb m_crFrame = kFrameColor;
    bool m_bDrawImage = false;
    int32_t m_nColor = 0;
    // Where the state's "Items" and "Connectors" elements stand, from the item pass of a read
    // to its connector pass; reader nodes, not owned.
    void* m_pItemsNode = nullptr;
    void* m_pConnectorsNode = nullptr;
    std::unique_ptr<SStateItemObjectChangeInfo> m_pChangeInfo;
};

// Places states from the palette and sizes them by their corner.
class CKzoStateItemObjectTool : public CKzoItemObjectTool {
public:
    // The tool's state while the corner is dragged.
    static constexpr int kStateResizing = 3;

    CKzoStateItemObjectTool() = default;
    ~CKzoStateItemObjectTool() override = default;

    using CKzoItemObjectTool::SetCursor;
    int SetCursor(unsigned hitCode) override;
    // The handle in red over the selection.
    int DrawSelection(CTDGC& gc) override;
    using CKzoItemObjectTool::OnLButtonDown;
    using CKzoItemObjectTool::OnMouseMove;
    using CKzoItemObjectTool::OnLButtonUp;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;

    ZAM_CLASS_TYPE(CKzoStateItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
