/*
 * Maps key addresses to raw pointers and routes single-entry reads, stores and erasures through
 * virtual functions that a derived class can replace. The removal hook runs while the entry is
 * still in the map. Overwriting and assignment bypass the hook, and clearing everything bypasses
 * DeleteUserDataAt.
 */
#include "ovik/UserDataHolder.h"

#include <utility>
#include <vector>

CTUserDataHolder& CTUserDataHolder::operator=(const CTUserDataHolder& other)
{
    if (this != &other)
        m_userData = other.m_userData;
    return *this;
}

CTUserDataHolder::~CTUserDataHolder()
{
    RemoveAllUserData();
}

void* CTUserDataHolder::SetUserData(const wchar_t* key, void* data)
{
    // Read before the store, which overwrites the entry. A null result means either no entry or a
    // stored null.
    void* previous = GetUserData(key);
    AddUserDataAt(key, data);
    return previous;
}

void* CTUserDataHolder::GetUserData(const wchar_t* key) const
{
    auto it = m_userData.find(key);
    if (it == m_userData.end())
        return nullptr;
    // The const map yields a const_iterator, so this picks the const overload, while
    // RemoveUserData uses the other one. A derived class that changes reading must override both.
    return GetUserDataAt(it, key);
}

void* CTUserDataHolder::RemoveUserData(const wchar_t* key)
{
    auto it = m_userData.find(key);
    if (it == m_userData.end())
        return nullptr;
    // Fetched before the hook, which may erase the entry and invalidate the iterator.
    void* data = GetUserDataAt(it, key);
    OnRemoveUserData(key, data);
    // The hook may have changed the map, so the position is looked up again.
    it = m_userData.find(key);
    if (it != m_userData.end())
        DeleteUserDataAt(it, key);
    return data;
}

void CTUserDataHolder::RemoveAllUserData()
{
    // Hooks run over a copy: one that touches the holder cannot invalidate the walk.
    const std::vector<std::pair<const wchar_t*, void*>> entries(m_userData.begin(), m_userData.end());
    for (const auto& [key, data] : entries)
        OnRemoveUserData(key, data);
    // Entries added by a hook during the walk and still present go here without a hook call.
    m_userData.clear();
}

void CTUserDataHolder::AddUserDataAt(const wchar_t* key, void* data)
{
    m_userData.insert_or_assign(key, data);
}

void* CTUserDataHolder::GetUserDataAt(UserDataMap::iterator position, const wchar_t* /*key*/)
{
    return position->second;
}

void* CTUserDataHolder::GetUserDataAt(UserDataMap::const_iterator position, const wchar_t* /*key*/) const
{
    return position->second;
}

void CTUserDataHolder::DeleteUserDataAt(UserDataMap::iterator position, const wchar_t* /*key*/)
{
    m_userData.erase(position);
}

void CTUserDataHolder::OnRemoveUserData(const wchar_t* /*key*/, void* /*data*/)
{
}
