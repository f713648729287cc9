#pragma once
// A map by id held in one sorted vector: the maps of a kind's descriptors have a few dozen
// entries at most, read in id order, and a palette holds thousands of them, so one block each
// instead of a tree node per entry. The std::map members the model uses, with std::map's
// meaning; an insertion or erasure moves the later entries, so no iterator or reference into the
// map is kept across one.

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

template <typename Key, typename Value>
class CFlatIdMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using size_type = size_t;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const_iterator cbegin() const { return m_entries.begin(); }
    const_iterator cend() const { return m_entries.end(); }

    size_type size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    void reserve(size_type count) { m_entries.reserve(count); }

    iterator lower_bound(const Key& key) { return std::lower_bound(begin(), end(), key, KeyLess{}); }
    const_iterator lower_bound(const Key& key) const { return std::lower_bound(begin(), end(), key, KeyLess{}); }

    iterator find(const Key& key)
    {
        const iterator it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    const_iterator find(const Key& key) const
    {
        const const_iterator it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    size_type count(const Key& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const Key& key) const { return find(key) != end(); }

    Value& at(const Key& key)
    {
        const iterator it = find(key);
        if (it == end())
            throw std::out_of_range("CFlatIdMap::at");
        return it->second;
    }
    const Value& at(const Key& key) const
    {
        const const_iterator it = find(key);
        if (it == end())
            throw std::out_of_range("CFlatIdMap::at");
        return it->second;
    }

    Value& operator[](const Key& key) { return try_emplace(key).first->second; }

    // An existing entry of the key stays, as std::map's.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args)
    {
        const iterator it = InsertionPoint(key);
        if (it != end() && it->first == key)
            return {it, false};
        return {m_entries.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                                  std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }
    template <typename V>
    std::pair<iterator, bool> emplace(const Key& key, V&& value)
    {
        return try_emplace(key, std::forward<V>(value));
    }
    template <typename V>
    std::pair<iterator, bool> insert_or_assign(const Key& key, V&& value)
    {
        auto result = try_emplace(key, std::forward<V>(value));
        if (!result.second)
            result.first->second = std::forward<V>(value);
        return result;
    }

    iterator erase(const_iterator it) { return m_entries.erase(it); }
    iterator erase(iterator it) { return m_entries.erase(it); }
    size_type erase(const Key& key)
    {
        const iterator it = find(key);
        if (it == end())
            return 0;
        m_entries.erase(it);
        return 1;
    }

    bool operator==(const CFlatIdMap& other) const = default;

private:
    struct KeyLess {
        bool operator()(const value_type& entry, const Key& key) const { return entry.first < key; }
    };

    // Entries mostly come in ascending id: those are appended without a search.
    iterator InsertionPoint(const Key& key)
    {
        if (m_entries.empty() || m_entries.back().first < key)
            return end();
        return lower_bound(key);
    }

    std::vector<value_type> m_entries;
};
