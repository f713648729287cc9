/*
 * Keeps a display's lifetime, its name and its set of data items. Create shows the display and
 * connects the first item; CChDispDataItem records each pairing through AddDataItem and
 * RemoveDataItem, and Close undoes them all.
 */
#include "app/ChDispUI.h"

#include "app/ChDispDataItem.h"
#include "app/ChannelDisplay.h"

CChDispUI::~CChDispUI() = default;

int CChDispUI::AddRef()
{
    return ++m_nRefs;
}

// A nonzero keep gives up the reference without deleting, and an object not made with new is never
// deleted here.
void CChDispUI::Release(int keep)
{
    if (--m_nRefs <= 0 && keep == 0 && GetAllocKind() == AllocNew)
        delete this;
}

std::wstring CChDispUI::GetName() const
{
    std::lock_guard lock(m_nameLock);
    return m_strName;
}

void CChDispUI::SetName(const std::wstring& strName)
{
    std::lock_guard lock(m_nameLock);
    m_strName = strName;
}

int CChDispUI::Create(CChDispDataItem* pItem, int /*nArg*/)
{
    if (InitialShow() == 0)
        return 0;
    if (pItem != nullptr)
        InitialConnectDataItem(pItem);
    return 1;
}

int CChDispUI::InitialConnectDataItem(CChDispDataItem* pItem)
{
    return pItem->Connect(this);
}

int CChDispUI::Close()
{
    // The data items and the manager's list may hold the last references, so this one keeps the
    // object alive until the return.
    const CTRefPtr<CChDispUI> keep(this);
    // Walks a copy, because Disconnect erases entries from the map during the loop.
    for (CChDispDataItem* pItem : GetDataItems())
        pItem->Disconnect(this);
    if (CChannelDisplay* pManager = CChannelDisplay::Peek())
        pManager->RemoveDisplay(this);
    return 1;
}

int CChDispUI::CloseIfEmpty()
{
    if (HasDataItems())
        return 0;
    return Close();
}

void CChDispUI::AddDataItem(CChDispDataItem* pItem)
{
    std::lock_guard lock(m_mapLock);
    m_mapDataItems[pItem] = 1;
}

void CChDispUI::RemoveDataItem(CChDispDataItem* pItem)
{
    std::lock_guard lock(m_mapLock);
    m_mapDataItems.erase(pItem);
}

std::vector<CChDispDataItem*> CChDispUI::GetDataItems() const
{
    std::lock_guard lock(m_mapLock);
    std::vector<CChDispDataItem*> items;
    for (const auto& entry : m_mapDataItems)
        items.push_back(entry.first);
    return items;
}

bool CChDispUI::HasDataItems() const
{
    std::lock_guard lock(m_mapLock);
    return !m_mapDataItems.empty();
}
