/*
 * Keeps the current watcher object in s_pInstance and feeds its CLmqHWWatcher with channels.
 * ShowDisplay sets the pointer and hands over the channels known at that moment; AnnounceChannels
 * then passes on later changes. The pointer does not own the object, so OnRemove and the
 * destructor both clear it.
 */
#include "app/KzoHWWatcherItemObject.h"

#include <new>

#include "app/MainFormCallbacks.h"
#include "kzo/blocks/LmqHWWatcher.h"

namespace App {

const CTType CKzoHWWatcherItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoHWWatcherItemObject",
                                                   &CKzoHWWatcherItemObject::CreateObject);
const CTType CKzoHWWatcherItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(),
                                                       L"CKzoHWWatcherItemObjectTool",
                                                       &CKzoHWWatcherItemObjectTool::CreateObject);

namespace {

// User-interface thread only.
CKzoHWWatcherItemObject* s_pInstance = nullptr;

}  // namespace

CKzoHWWatcherItemObject::~CKzoHWWatcherItemObject()
{
    // Tested because a later object may have taken over; the end of an older one must not clear
    // that.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

CKzoHWWatcherItemObject* CKzoHWWatcherItemObject::GetInstance()
{
    return s_pInstance;
}

CLmqHWWatcher* CKzoHWWatcherItemObject::GetWatcher()
{
    return dynamic_cast<CLmqHWWatcher*>(GetItem());
}

CTDObjectTool* CKzoHWWatcherItemObject::CreateObjectTool() const
{
    try {
        return new CKzoHWWatcherItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CKzoHWWatcherItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    if (!CKzoItemObject::ShowDisplay(bShow, bActivate))
        return false;
    CLmqHWWatcher* watcher = GetWatcher();
    // A second display of the same watcher collects nothing twice.
    if (!watcher || s_pInstance == this)
        return true;
    // The last object displayed wins and replaces an earlier one.
    s_pInstance = this;
    std::list<CKzoPin*> channels;
    // Without a main form the list stays empty and the update is skipped, but the selections are
    // still refreshed.
    if (IMainFormCallbacks* form = GetMainFormCallbacks())
        form->GetWatchableChannels(channels);
    if (!channels.empty())
        watcher->UpdateWatchableChannelList(channels, CHANNELS_ADDED);
    watcher->RefreshChannelSelections();
    return true;
}

int CKzoHWWatcherItemObject::OnRemove()
{
    // Cleared before the base removal, so nothing done there can still find this object as the
    // watcher.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    return CKzoItemObject::OnRemove();
}

void CKzoHWWatcherItemObject::AnnounceChannels(CKzoItemObject& object, bool bAdded)
{
    // The watcher's own block is not announced to itself; its arrival changes nothing here, as
    // ShowDisplay sets the pointer.
    if (&object == s_pInstance) {
        if (!bAdded)
            s_pInstance = nullptr;
        return;
    }
    CLmqHWWatcher* watcher = s_pInstance ? s_pInstance->GetWatcher() : nullptr;
    if (!watcher)
        return;
    std::list<CKzoPin*> channels;
    object.GetWatchableChannels(channels);
    if (!channels.empty())
        watcher->UpdateWatchableChannelList(channels, bAdded ? CHANNELS_ADDED : CHANNELS_REMOVED);
}

CKzoItemObject* CKzoHWWatcherItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoHWWatcherItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
