#pragma once
// A tree node that is also an event target: events dispatched to it travel along its ancestors
// that are event nodes, and it announces its own insertion and removal with mutation events.

#include "zam/TBase.h"
#include "zam/TEvent.h"
#include "zam/TEventTarget.h"
#include "zam/TTreeNode.h"

class CTEventNode : public CTTreeNode, public CTEventTarget {
public:
    CTEventNode() = default;
    CTEventNode(const CTEventNode& other) = default;
    CTEventNode& operator=(const CTEventNode& other) = default;
    // Listeners go before the children are removed.
    ~CTEventNode() override;

    // This node, then each parent upward while it is an event node.
    int GetDispatchPath(std::vector<CTEventTarget*>& path) override;

    // A new mutation event of type whose target is already this node; null when none could be made.
    virtual CTRefPtr<CTMutationEvent> CreateAttrModifiedMutationEvent(const wchar_t* type);
    // CreateAttrModifiedMutationEvent; created tells whether it gave an event.
    virtual CTRefPtr<CTMutationEvent> CreateMutationEvent(const wchar_t* type, int& created);
    // A tree-change event with related node and change code; the two document events do not bubble.
    virtual CTRefPtr<CTMutationEvent> CreateNodeTreeModifiedEvent(const wchar_t* type, CTEventNode* related,
                                                                   int change);
    // target's CreateNodeTreeModifiedEvent, dispatched on target.
    virtual void DispatchNodeTreeModifiedEvent(const wchar_t* type, CTEventNode* target, CTEventNode* related,
                                               int change);

    // The parent as an event node, asked through its run-time type; null for any other parent.
    CTEventNode* GetParentEventNode();

protected:
    void OnAttachParent() override;
    void OnDetachParent() override;
    void OnAttachGrandParent() override;
    void OnDetachGrandParent() override;

    const TEVENT_CONNECTION* GetEventConnection() const override { return &eventConnection; }
    static const TEVENT_CONNECTION* _GetBaseEventConnection() { return &CTEventTarget::eventConnection; }
    static const TEVENT_CONNECTION eventConnection;

private:
    static const TEVENT_CONNECTION_ENTRY _eventConnectionEntries[];
    ZAM_CLASS_TYPE(CTEventNode);
};
