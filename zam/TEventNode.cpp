/*
 * Connects the tree to event dispatch: it supplies the chain of ancestors an event travels along
 * and turns attach and detach notices into mutation events. A notice goes through
 * DispatchNodeTreeModifiedEvent, which has the target build the event through its virtual Create
 * methods and then dispatches it; DispatchEvent in turn asks GetDispatchPath for the route. The
 * route is read from the parent links at that moment, so removal events reach the old ancestors
 * only while those links still stand.
 */
#include "zam/TEventNode.h"

#include <new>

const CTType CTEventNode::ms_ClassType(&CTTreeNode::GetClassType(), L"CTEventNode", &CTEventNode::CreateObject);

const TEVENT_CONNECTION_ENTRY CTEventNode::_eventConnectionEntries[] = {TEVENT_CONNECTION_END};
const TEVENT_CONNECTION CTEventNode::eventConnection = {&CTEventNode::_GetBaseEventConnection,
                                                        &CTEventNode::_eventConnectionEntries[0]};

CTEventNode::~CTEventNode()
{
    RemoveAllListener();
}

CTEventNode* CTEventNode::GetParentEventNode()
{
    CTTreeNode* parent = GetParentNode();
    // A parent being destroyed reports its base type, so its children get no events then.
    if (!parent || !parent->IsKindOf(CTEventNode::GetClassType()))
        return nullptr;
    return dynamic_cast<CTEventNode*>(parent);
}

int CTEventNode::GetDispatchPath(std::vector<CTEventTarget*>& path)
{
    // The order matters to DispatchEvent, which takes entry 0 as the target: an item in a list on
    // a page gives {item, list, page} and 3. An ancestor that is no event node ends the path, even
    // with event nodes above it.
    for (CTEventNode* node = this; node; node = node->GetParentEventNode())
        path.push_back(node);
    return static_cast<int>(path.size());
}

CTRefPtr<CTMutationEvent> CTEventNode::CreateAttrModifiedMutationEvent(const wchar_t* type)
{
    CTMutationEvent* event = nullptr;
    try {
        event = new CTMutationEvent;
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Only type and target are set; the event does not bubble and carries no data until the caller
    // runs InitEvent.
    event->m_pszType = type;
    event->m_pTarget = this;
    return CTRefPtr<CTMutationEvent>(event);
}

CTRefPtr<CTMutationEvent> CTEventNode::CreateMutationEvent(const wchar_t* type, int& created)
{
    CTRefPtr<CTMutationEvent> event = CreateAttrModifiedMutationEvent(type);
    created = event ? 1 : 0;
    return event;
}

CTRefPtr<CTMutationEvent> CTEventNode::CreateNodeTreeModifiedEvent(const wchar_t* type, CTEventNode* related,
                                                                   int change)
{
    int created = 0;
    CTRefPtr<CTMutationEvent> event = CreateMutationEvent(type, created);
    if (created && event) {
        const int bubbles = type == CTMutationEvent::DOMNodeInsertedIntoDocument ||
                                    type == CTMutationEvent::DOMNodeRemovedFromDocument
                                ? 0
                                : 1;
        // related is stored as void*, so a reader has to cast it back to CTEventNode*; with two
        // base classes another pointer type could give a wrong address.
        event->InitEvent(type, bubbles, 0, related, nullptr, nullptr, nullptr, change);
    }
    return event;
}

void CTEventNode::DispatchNodeTreeModifiedEvent(const wchar_t* type, CTEventNode* target, CTEventNode* related,
                                                int change)
{
    if (!target)
        return;
    CTRefPtr<CTMutationEvent> event = target->CreateNodeTreeModifiedEvent(type, related, change);
    if (event)
        target->DispatchEvent(*event);
}

void CTEventNode::OnAttachParent()
{
    // Without an event-node parent neither event is sent, but the base class is still notified.
    if (CTEventNode* parent = GetParentEventNode()) {
        DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeInserted, this, parent, CTMutationEvent::ADDITION);
        DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeInsertedIntoDocument, this, nullptr,
                                      CTMutationEvent::ADDITION);
    }
    CTTreeNode::OnAttachParent();
}

void CTEventNode::OnDetachParent()
{
    if (CTEventNode* parent = GetParentEventNode()) {
        DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeRemoved, this, parent, CTMutationEvent::REMOVAL);
        DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeRemovedFromDocument, this, nullptr,
                                      CTMutationEvent::REMOVAL);
    }
    CTTreeNode::OnDetachParent();
}

void CTEventNode::OnAttachGrandParent()
{
    // Sends only the document event, with no check for a parent and no call to the base class.
    DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeInsertedIntoDocument, this, nullptr,
                                  CTMutationEvent::ADDITION);
}

void CTEventNode::OnDetachGrandParent()
{
    DispatchNodeTreeModifiedEvent(CTMutationEvent::DOMNodeRemovedFromDocument, this, nullptr,
                                  CTMutationEvent::REMOVAL);
}
