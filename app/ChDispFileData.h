#pragma once
// What a channel-display configuration being read ties together: the channel ids of the file
// with this session's data items, and the file's measure-item ids with the channel display items.
// The ids of a file are only keys here; nothing else is taken from them.
//
// Threads: the user-interface thread, for the length of one read.

#include <cstdint>
#include <map>

class CChDispDataItem;
class CChDispItem;

class CChDispFileData {
public:
    // The first data item given for an id stays.
    void MapChannel(uint32_t nFileId, CChDispDataItem* pItem) { m_mapChannels.emplace(nFileId, pItem); }
    // Null for an id the file did not tie to a data item.
    CChDispDataItem* GetDataItem(uint32_t nFileId) const
    {
        const auto found = m_mapChannels.find(nFileId);
        return found != m_mapChannels.end() ? found->second : nullptr;
    }
    void MapMeasureItem(int nMeasureItemId, CChDispItem* pItem) { m_mapMeasureItems.emplace(nMeasureItemId, pItem); }
    CChDispItem* GetDispItem(int nMeasureItemId) const
    {
        const auto found = m_mapMeasureItems.find(nMeasureItemId);
        return found != m_mapMeasureItems.end() ? found->second : nullptr;
    }
    size_t GetChannelCount() const { return m_mapChannels.size(); }

private:
    std::map<uint32_t, CChDispDataItem*> m_mapChannels;   // not owned
    std::map<int, CChDispItem*> m_mapMeasureItems;        // not owned
};
