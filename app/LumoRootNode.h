#pragma once
// The root of the acquisition program's event tree: the windows of the program listen to it and
// the main form tells it, through data-modified events, what changed for all of them.
//
// Threads: the user-interface thread.

#include "app/SingleTon.h"
#include "orvane/foundation/EventNode.h"

namespace App {

class CKzoModelDiagram;

// The data identifiers of the root node's data-modified events; the new value points at what
// the event carries, valid while the event is dispatched.
namespace NLumoRootEvent {
inline constexpr UINT HardwareConnection = 41;    // BOOL: 1 connected, 0 not
inline constexpr UINT ControlsRefreshed = 42;     // BOOL: the hardware runs
inline constexpr UINT ProcedureSpaceChanged = 45; // SProcedureSpaceChange
inline constexpr UINT ScanItemProperty = 46;      // the item (kinds 9769, any property; 9767, property 510)
inline constexpr UINT SpectroscopyItemProperty = 47;   // the item (kind 9781)
inline constexpr UINT DefaultSavePath = 48;       // null
inline constexpr UINT ScanItemValueRange = 49;    // the item (kinds 9769 and 9767)
inline constexpr UINT SpectroscopyItemValueRange = 50;   // the item (kind 9781)
inline constexpr UINT DisplaySavePath = 51;       // int: the display's id
inline constexpr UINT ColourTablesReloaded = NDataModified::ColourTablesReloaded;   // null
}  // namespace NLumoRootEvent

// What happened to a procedure space.
struct SProcedureSpaceChange {
    enum EChange { kAdded = 0, kClosedOrRemoved = 1, kRenamed = 2, kTypeChanged = 3 };
    CKzoModelDiagram* pModel = nullptr;   // the procedure's model, the form's
    int nIndex = -1;                      // among the procedure spaces
    int nChange = kAdded;
};

class CLumoRootNode : public CSingleTon<CLumoRootNode>, public CEventNode {
public:
    // A data-modified event with that identifier and value at the root.
    static void Send(UINT nId, void* pValue = nullptr)
    {
        SendDataModifiedEvent(Instance(), nId, nullptr, pValue, L"");
    }

private:
    friend class CSingleTon<CLumoRootNode>;
    CLumoRootNode() : CEventNode(L"LumoRootNode") {}
};

}  // namespace App
