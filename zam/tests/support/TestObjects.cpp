/*
 * Appends a line to a shared log as each hook runs, so a test can compare the order of calls. The
 * answers come from fields the test sets beforehand. The log is not owned and must outlive the
 * objects, since a destructor also writes to it.
 */
#include "zam/tests/support/TestObjects.h"

#include <QString>

namespace {

std::string Narrow(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text).toStdString() : std::string("(null)");
}

}  // namespace

void CLoggingHandler::OnRemoveUserData(void* data, const wchar_t* name)
{
    m_removedValues.push_back(data);
    m_log.push_back("remove " + Narrow(name));
}

CLoggingObject::~CLoggingObject()
{
    if (m_pDestroyed)
        *m_pDestroyed = true;
    Log("destroyed");
}

int CLoggingObject::CanRemove()
{
    Log("CanRemove");
    return m_nCanRemove;
}

int CLoggingObject::CanRemoveChildObject(CTDObject*)
{
    Log("CanRemoveChildObject");
    return m_nCanRemoveChild;
}

void CLoggingObject::OnRemoveChildObject(CTDObject*)
{
    Log("OnRemoveChildObject");
}

int CLoggingObject::RemoveChildObject(CTDObject* obj, int)
{
    Log("RemoveChildObject");
    // Without m_bRemoveNow the call is logged but returns 0 and removes nothing.
    return m_bRemoveNow ? RemoveChildObjectNow(obj) : 0;
}

int CLoggingObject::OnRemove()
{
    Log("OnRemove");
    return m_nOnRemove;
}

int CLoggingObject::OnAdd()
{
    Log("OnAdd");
    return 1;
}

void CLoggingObject::OnRemoveUserData(void*, const wchar_t* name)
{
    Log("remove " + Narrow(name));
}

int CMutationRecorder::HandleEvent(CTEvent& event)
{
    // The cast gives null for other event types, which are still recorded, with pRelatedNode null
    // and nAttrChange 0.
    auto* mutation = dynamic_cast<CTMutationEvent*>(&event);
    SRecord record;
    // Only the pointer is stored, so the text must outlive the record.
    record.pszType = event.GetEventType();
    record.pTarget = event.GetTarget();
    if (mutation) {
        record.pRelatedNode = mutation->GetRelatedNode();
        record.nAttrChange = mutation->GetAttrChange();
    }
    m_records.push_back(record);
    if (m_pLog)
        m_pLog->push_back("event " + Narrow(record.pszType));
    return 1;
}
