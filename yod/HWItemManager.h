#pragma once
// The hardware items of one run. Starting it sorts the items into their categories, wires the
// connections between controller blocks, configures every hardware item (or reads its values
// back when the controller still holds them), finds the output pins whose data the PC receives
// (the channels), registers them and the PLL and memory-scope items with the data dispatcher,
// sets the sampling frequency and activates the channels; stopping it undoes the activations
// and connections.
//
// Threads: Start, Stop and the procedure hooks on the execution thread. GetActivatedChannels,
// GetFirstItemOfType and GetItems on any thread: the dispatchers run while Start still collects,
// so the channel and item lists are guarded and handed out as copies, and a new channel list
// replaces the old one whole.

#include <list>
#include <vector>

#include "kzo/model/KzoConnection.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Sync.h"
#include "yod/ItemManager.h"

class CHWItemManager : public CItemManager {
public:
    using CItemManager::CItemManager;
    // Markers go to the marker items from this status-word bit while it stays below 32.
    static constexpr int kFirstMarker = 24;
    static constexpr int kMarkerLimit = 32;
    // What settings items are told when hardware starts.
    static constexpr int kSettingsStartValue = 10001;

    bool Prepare() override { return true; }
    bool Prepare(int /*nReserved*/) override { return true; }
    void Start() override;
    // Deactivates every channel, disconnects every connection, aggregate and outside-program
    // link; the lists stay.
    void Stop() override;

    // Some item (inside hardware composites too) links to an outside program.
    bool HasExtAppItems() const;
    // The item hook of that name on every item of the list (first level only).
    void OnProcedureStart();
    void OnProcedureStop();
    void OnProcedurePause();
    // The list becomes a copy of the channel list.
    void GetActivatedChannels(std::list<CKzoConnectionPoint>& channels) const;
    // Null when no item (inside composites and procedure containers too) has the type.
    CKzoItem* GetFirstItemOfType(EKzoItemType eType) const;

private:
    void CollectCategories(const std::list<CKzoItem*>& items);
    void AssignMarkers();
    void ReportStatusText();
    void WireConnections(const std::list<CKzoItem*>& items, bool bConfigure);
    void SetHWStates(const std::list<CKzoItem*>& items, bool bConfigure);
    void ConfigureItems(const std::list<CKzoItem*>& items, bool bConfigure);
    void ConfigureOrRead(CKzoItem* pItem, bool bConfigure);
    void CollectChannels(const std::list<CKzoItem*>& items, std::list<CKzoConnectionPoint>& channels);
    void AddChannel(const CKzoConnectionPoint& point, std::list<CKzoConnectionPoint>& channels);

    mutable platform::CriticalSection m_csChannels;
    std::list<CKzoConnectionPoint> m_channels;   // guarded by m_csChannels

    // The execution thread's alone.
    std::list<CKzoItem*> m_extAppItems;
    std::list<CKzoItem*> m_statusItems;
    std::list<CKzoItem*> m_settingsItems;
    std::vector<CKzoConnection> m_connections;   // wired on the controller, or to be disconnected
    std::list<CKzoItem*> m_aggregates;           // connected as elements
    std::list<CKzoItem*> m_markerItems;          // in collection order
};
