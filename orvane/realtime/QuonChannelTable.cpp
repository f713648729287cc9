/*
 * Keeps an ordered set of channel records in step with lists handed in from outside. ReplaceAll
 * swaps the whole set, while a gradual change calls RemoveMissing and then AppendNew with the same
 * list. Position in the table and display index can differ after that: GetAt goes by the first,
 * FindByIndex by the second. The table owns its records, and the labels are a parallel array
 * rebuilt from them.
 */
#include "orvane/realtime/QuonChannelTable.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

constexpr int kPhaseTypes[] = {488, 496, 598};
constexpr int kAmplitudeTypes[] = {490, 498, 596};

int PositionIn(std::span<const SRealTimeChannelInfo* const> records, int id)
{
    // Null entries are skipped but still count as places, and AppendNew numbers the same way.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i] != nullptr && records[i]->nChannelId == id)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

bool CQuonChannelTable::IsPhaseChannel(int typeId)
{
    return std::find(std::begin(kPhaseTypes), std::end(kPhaseTypes), typeId) != std::end(kPhaseTypes);
}

bool CQuonChannelTable::IsAmplitudeChannel(int typeId)
{
    return std::find(std::begin(kAmplitudeTypes), std::end(kAmplitudeTypes), typeId) != std::end(kAmplitudeTypes);
}

SRealTimeChannelInfo* CQuonChannelTable::GetAt(int position) const
{
    // Find relies on the range test: PositionOf gives -1 for an unknown id, which becomes null
    // here.
    return position >= 0 && position < GetCount() ? m_channels[static_cast<size_t>(position)].get() : nullptr;
}

SRealTimeChannelInfo* CQuonChannelTable::Find(int channelId) const
{
    return GetAt(PositionOf(channelId));
}

int CQuonChannelTable::PositionOf(int channelId) const
{
    const auto found = std::find_if(m_channels.begin(), m_channels.end(), [channelId](const auto& c) { return c->nChannelId == channelId; });
    return found != m_channels.end() ? static_cast<int>(found - m_channels.begin()) : -1;
}

SRealTimeChannelInfo* CQuonChannelTable::FindByIndex(int index) const
{
    for (const auto& channel : m_channels)
        if (channel->nDisplayIndex == index)
            return channel.get();
    return nullptr;
}

std::vector<int> CQuonChannelTable::GetIds() const
{
    std::vector<int> ids;
    ids.reserve(m_channels.size());
    for (const auto& channel : m_channels)
        ids.push_back(channel->nChannelId);
    return ids;
}

int CQuonChannelTable::FirstOfKind(bool (*isKind)(int typeId)) const
{
    const auto found = std::find_if(m_channels.begin(), m_channels.end(), [isKind](const auto& c) { return isKind(c->nSignalKind); });
    return found != m_channels.end() ? static_cast<int>(found - m_channels.begin()) : -1;
}

int CQuonChannelTable::GetPhaseChannelIndex() const
{
    return FirstOfKind(&IsPhaseChannel);
}

int CQuonChannelTable::GetAmplitudeChannelIndex() const
{
    return FirstOfKind(&IsAmplitudeChannel);
}

std::unique_ptr<SRealTimeChannelInfo> CQuonChannelTable::MakeRecord(const SRealTimeChannelInfo& record) const
{
    // A missing creator and one that returns null both end in a plain record.
    std::unique_ptr<SRealTimeChannelInfo> made = m_creator ? m_creator() : nullptr;
    if (!made)
        made = std::make_unique<SRealTimeChannelInfo>();
    record.CopyDescriptionTo(*made);
    return made;
}

void CQuonChannelTable::ReplaceAll(std::span<const SRealTimeChannelInfo* const> records)
{
    // The new set is built aside, so the input may point at records this table still owns.
    Records channels;
    for (const SRealTimeChannelInfo* record : records)
        if (record != nullptr)
            channels.push_back(MakeRecord(*record));
    // Channels with equal ids stay in input order, and lookups by id find the first.
    std::stable_sort(channels.begin(), channels.end(), [](const auto& a, const auto& b) { return a->nChannelId < b->nChannelId; });
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->nDisplayIndex = static_cast<int>(i);
    m_channels = std::move(channels);
    RebuildLabels();
}

CQuonChannelTable::Records CQuonChannelTable::RemoveMissing(std::span<const SRealTimeChannelInfo* const> records)
{
    Records removed;
    // Walking backwards means an erase shifts only channels already handled.
    for (size_t i = m_channels.size(); i-- > 0;) {
        SRealTimeChannelInfo& channel = *m_channels[i];
        const int position = PositionIn(records, channel.nChannelId);
        if (position >= 0) {
            // Kept channels are renumbered but not moved. With table ids 3, 5, 7 and new list 7,
            // 9, 3, channel 7 gets index 0, 3 gets 2 and 5 leaves; AppendNew then adds 9 at the
            // end with index 1.
            channel.nDisplayIndex = position;
            continue;
        }
        // Ownership passes to the caller. The labels still describe the old set until AppendNew
        // rebuilds them.
        removed.push_back(std::move(m_channels[i]));
        m_channels.erase(m_channels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return removed;
}

bool CQuonChannelTable::AnyOnAxis() const
{
    return std::any_of(m_channels.begin(), m_channels.end(), [](const auto& c) { return !c->axes.empty(); });
}

void CQuonChannelTable::AppendNew(std::span<const SRealTimeChannelInfo* const> records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const SRealTimeChannelInfo* record = records[i];
        // An id listed twice is added once, since the second finds the record just appended.
        if (record == nullptr || Find(record->nChannelId) != nullptr)
            continue;
        auto channel = MakeRecord(*record);
        channel->nDisplayIndex = static_cast<int>(i);
        m_channels.push_back(std::move(channel));
    }
    RebuildLabels();
}

bool CQuonChannelTable::ApplyFullScale(std::span<const SRealTimeChannelInfo* const> records)
{
    bool changed = false;
    for (const SRealTimeChannelInfo* record : records) {
        if (record == nullptr)
            continue;
        for (const auto& channel : m_channels) {
            // Matching goes by signal kind, not channel id, so one record can update several
            // channels and a later record of that kind wins.
            if (channel->nSignalKind != record->nSignalKind)
                continue;
            channel->strText2 = record->strText2;
            channel->dFactor = record->dFactor;
            // A match sets this even when the values were already equal.
            changed = true;
        }
    }
    return changed;
}

void CQuonChannelTable::RebuildLabels()
{
    m_labels.clear();
    for (const auto& channel : m_channels)
        m_labels.push_back(channel->strLabel);
}

void CQuonChannelTable::Clear()
{
    // Pointers obtained from GetAt, Find or FindByIndex are invalid from here on.
    m_channels.clear();
    m_labels.clear();
}
