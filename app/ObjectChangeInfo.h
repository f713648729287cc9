#pragma once
// What an edit of a composite's inner diagram changed, recorded while the editing copy is open
// and applied to every instance of the composite type: one record for the composite and one per
// state inside it. Pin objects and item objects key the maps by identity.
//
// Threads: the user-interface thread. Where the records go, CKzoItemObject is complete.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

#include "zam/TBase.h"
#include "zam/TMBlockPin.h"
#include "zam/TMConnector.h"

namespace App {

class CKzoCompositeItemObject;
class CKzoItemObject;

// A model connection by the ids of its ends.
struct SConnectionInfo {
    int32_t nStartItemID = -1;
    int32_t nStartPinID = -1;
    int32_t nEndItemID = -1;
    int32_t nEndPinID = -1;
};

struct SCompItemObjectChangeInfo {
    // (1) Item objects added during the edit, by item id.
    std::unordered_map<int32_t, CTRefPtr<CKzoItemObject>> mapAddedItems;
    // (2) Ids of the items removed.
    std::unordered_map<int32_t, int32_t> mapRemovedItems;
    // (3), (4) Container pins removed, by container pin id.
    std::unordered_map<int32_t, CTRefPtr<CTMBlockPin>> mapRemovedInputContPins;
    std::unordered_map<int32_t, CTRefPtr<CTMBlockPin>> mapRemovedOutputContPins;
    // (5) The composite's input pin objects to remove because their inner pin became wired, and
    // (6) inner input pin objects that became unwired, to be exposed; each to its inner object.
    std::unordered_map<CTMBlockPin*, CTRefPtr<CKzoItemObject>> mapInputPinsToRemove;
    std::unordered_map<CTMBlockPin*, CTRefPtr<CKzoItemObject>> mapInputPinsToExpose;
    // (7), (8) The same for output pins.
    std::unordered_map<CTMBlockPin*, CTRefPtr<CKzoItemObject>> mapOutputPinsToRemove;
    std::unordered_map<CTMBlockPin*, CTRefPtr<CKzoItemObject>> mapOutputPinsToExpose;
    // (9) Connectors added, and (10) connections removed, by the pin object of the
    // single-connection side.
    std::unordered_map<CTMBlockPin*, CTRefPtr<CTMConnector>> mapAddedConnectors;
    std::unordered_map<CTMBlockPin*, SConnectionInfo> mapRemovedConnections;
    // The container pin id of each own pin object in (5) and (7), taken when it was recorded:
    // the first instance to apply the record drops those pins.
    std::unordered_map<const CTMBlockPin*, int32_t> mapContainerPinIDs;
    // The composite whose edit this is; not owned.
    CKzoCompositeItemObject* pOwner = nullptr;
    // The pin descriptors the last update of the composite's descriptor added to each list.
    int32_t nInputsAdded = 0;
    int32_t nOutputsAdded = 0;

    void Clear()
    {
        mapAddedItems.clear();
        mapRemovedItems.clear();
        mapRemovedInputContPins.clear();
        mapRemovedOutputContPins.clear();
        mapInputPinsToRemove.clear();
        mapInputPinsToExpose.clear();
        mapOutputPinsToRemove.clear();
        mapOutputPinsToExpose.clear();
        mapAddedConnectors.clear();
        mapRemovedConnections.clear();
        mapContainerPinIDs.clear();
        nInputsAdded = 0;
        nOutputsAdded = 0;
    }
};

struct SStateItemObjectChangeInfo {
    std::unordered_map<int32_t, CTRefPtr<CKzoItemObject>> mapAddedItems;
    std::unordered_map<int32_t, int32_t> mapRemovedItems;
    // By start pin object.
    std::unordered_map<CTMBlockPin*, CTRefPtr<CTMConnector>> mapAddedConnectors;
    std::unordered_map<CTMBlockPin*, SConnectionInfo> mapRemovedConnections;

    void Clear()
    {
        mapAddedItems.clear();
        mapRemovedItems.clear();
        mapAddedConnectors.clear();
        mapRemovedConnections.clear();
    }
};

// The instances of a composite type met while its GUID is replaced, by GUID text: the first
// composite met and every further one.
struct tagSKzoItemObjectInstace {
    CKzoItemObject* pObject = nullptr;               // not owned
    std::list<CKzoCompositeItemObject*> lstInstances;   // not owned
};
using CompositeInstanceMap = std::map<std::wstring, tagSKzoItemObjectInstace>;

}  // namespace App
