#pragma once
// The channel table of the real-time chart window: its channel records in order and the label
// array (one label per channel), with the rules of a channel set that need no chart: which
// channels stay, go or come, the whole-set replacement sorted by id, the full-scale update, and
// the phase and amplitude channels. The window does the axes and charts around these steps.
// User-interface thread only.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvane/realtime/RealTimeChannelInfo.h"
#include "platform/Sync.h"

class CQuonChannelTable {
public:
    using Records = std::vector<std::unique_ptr<SRealTimeChannelInfo>>;
    // Makes the empty record a new channel gets (the window's CreateChannelInfo).
    using Creator = std::function<std::unique_ptr<SRealTimeChannelInfo>()>;
    void SetCreator(Creator creator) { m_creator = std::move(creator); }

    // Channel type ids the chart treats as phase and as amplitude.
    static bool IsPhaseChannel(int typeId);
    static bool IsAmplitudeChannel(int typeId);

    int GetCount() const { return static_cast<int>(m_channels.size()); }
    // Null outside the table.
    SRealTimeChannelInfo* GetAt(int position) const;
    SRealTimeChannelInfo* Find(int channelId) const;
    // The position of the channel of that id, -1 when none.
    int PositionOf(int channelId) const;
    // The record whose channel index is index, null when none.
    SRealTimeChannelInfo* FindByIndex(int index) const;
    std::vector<int> GetIds() const;
    const std::vector<std::wstring>& GetLabels() const { return m_labels; }
    // The position of the first channel of that kind, -1 when none.
    int GetPhaseChannelIndex() const;
    int GetAmplitudeChannelIndex() const;

    // The whole set: copies of the records' descriptions, sorted by id ascending, numbered from 0.
    void ReplaceAll(std::span<const SRealTimeChannelInfo* const> records);

    // A channel-set change, first step: every channel whose id is in the new set takes its
    // position there as its channel index; the others leave the table and are handed back,
    // highest position first, for the window to take their axes off the charts.
    Records RemoveMissing(std::span<const SRealTimeChannelInfo* const> records);
    // True when some channel is shown on an axis.
    bool AnyOnAxis() const;
    // Second step: a record with the description of every new id not yet present is appended;
    // the labels are rebuilt.
    void AppendNew(std::span<const SRealTimeChannelInfo* const> records);
    // Unit, type id and full scale of every record whose type id matches a channel's; true when
    // any changed.
    bool ApplyFullScale(std::span<const SRealTimeChannelInfo* const> records);

    void RebuildLabels();
    // Every record goes (their pages released).
    void Clear();

private:
    // The position of the first channel whose type id passes isKind, -1 when none.
    int FirstOfKind(bool (*isKind)(int typeId)) const;
    // A record of the table's kind with the description of record.
    std::unique_ptr<SRealTimeChannelInfo> MakeRecord(const SRealTimeChannelInfo& record) const;

    Creator m_creator;   // null: plain records
    Records m_channels;
    std::vector<std::wstring> m_labels;
};

// Holds the real-time chart window's line-change lock for its scope, on every path out.
using CLockChannelUpdate = platform::CriticalSection::Lock;
