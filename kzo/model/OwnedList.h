#pragma once
// Lists that own their items: what a holder's embedded items and a document's items share.

#include <algorithm>
#include <list>
#include <memory>

namespace kzo_owned {

// Appends the item and answers the plain pointer the caller keeps (null for a null item).
template <typename T>
T* Append(std::list<std::unique_ptr<T>>& items, std::unique_ptr<T> pItem)
{
    if (!pItem)
        return nullptr;
    items.push_back(std::move(pItem));
    return items.back().get();
}

// Takes the item out of the list and hands it over; null when it is not listed.
template <typename T>
std::unique_ptr<T> Take(std::list<std::unique_ptr<T>>& items, const T* pItem)
{
    const auto it = std::find_if(items.begin(), items.end(), [pItem](const auto& p) { return p.get() == pItem; });
    if (it == items.end())
        return nullptr;
    std::unique_ptr<T> pTaken = std::move(*it);
    items.erase(it);
    return pTaken;
}

}  // namespace kzo_owned
