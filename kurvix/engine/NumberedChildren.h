#pragma once
// The list of children that a chart object numbers itself (the graph its panes, a Y axis its
// groups, a group its curves): each child gets the next number of the owner's counter, and a
// number is never given twice, so a number the host keeps never names another child.

#include "kurvix/engine/ChartEngineNamespace.h"

#include <algorithm>
#include <vector>

namespace CHART_ENGINE_NAMESPACE {

template <typename T>
class CNumberedChildren {
public:
    using SetNumber = void (T::*)(int);
    using GetNumber = int (T::*)() const;

    CNumberedChildren(SetNumber set, GetNumber get) : m_set(set), m_get(get) {}

    // Inserts the child at the index (-1 or past the end appends), gives it the next number and
    // returns that number. The owner attaches it.
    int Insert(int index, T* child)
    {
        const int number = m_nNext++;
        (child->*m_set)(number);
        if (index < 0 || index > Size())
            m_children.push_back(child);
        else
            m_children.insert(m_children.begin() + index, child);
        return number;
    }
    // The child of that number; null when there is none.
    T* Find(int number) const
    {
        const auto it = std::find_if(m_children.begin(), m_children.end(),
                                     [&](const T* child) { return (child->*m_get)() == number; });
        return it == m_children.end() ? nullptr : *it;
    }
    T* At(int index) const { return index >= 0 && index < Size() ? m_children[size_t(index)] : nullptr; }
    int Size() const { return int(m_children.size()); }
    bool Empty() const { return m_children.empty(); }
    T* Back() const { return m_children.empty() ? nullptr : m_children.back(); }
    bool Contains(const T* child) const
    {
        return child && std::find(m_children.begin(), m_children.end(), child) != m_children.end();
    }
    // Takes the child out of the list (the owner detaches it); false when it is not in it.
    bool Remove(const T* child)
    {
        const auto it = std::find(m_children.begin(), m_children.end(), child);
        if (!child || it == m_children.end())
            return false;
        m_children.erase(it);
        return true;
    }
    typename std::vector<T*>::const_iterator begin() const { return m_children.begin(); }
    typename std::vector<T*>::const_iterator end() const { return m_children.end(); }

private:
    std::vector<T*> m_children;
    int m_nNext = 1;
    SetNumber m_set;
    GetNumber m_get;
};

}  // namespace CHART_ENGINE_NAMESPACE
