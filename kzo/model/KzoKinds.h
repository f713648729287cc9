#pragma once
// The kinds table: one row per item kind with what the model asks of a kind (the class the factory
// builds, the descriptor class the palette readers make, the families it belongs to, its name in
// the delivered palette). The rows are defined at the top of the library (kzo/KzoKinds.cpp), the
// one place that names the item classes, so that the model includes no item's header.

#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>

#include "kzo/model/KzoTypes.h"

class CKzoItem;
class CKzoItemInfo;

// The descriptor class that a kind's palette entry is read into.
enum class EKzoInfoClass : int32_t {
    Plain,            // CKzoItemInfo
    ProcGroup,        // CKzoProcGroupItemInfo
    ScanAreaWindow,   // CKzoSAWItemInfo
};

// Families of kinds, one bit each.
enum EKzoKindFamily : uint32_t {
    kKindProcedure = 1u << 0,           // placed in procedures
    kKindHardware = 1u << 1,            // placed in the hardware model
    kKindSweepContext = 1u << 2,        // a sweep context of the controller (the bias item is one)
    kKindSweepContextBlock = 1u << 3,   // the sweep-context block proper, as activations list it
    kKindMeasureDisplay = 1u << 4,      // built through CreateMeasureDisplayItem
    kKindMonitorable = 1u << 5,         // offers monitorable pins
    kKindWatchable = 1u << 6,           // offers watchable channels
    kKindNoScript = 1u << 7,            // driven by the communication layer, never scripted
};

struct SKzoKind {
    // Builds the kind's class with a placeholder id; the factory gives it its id afterwards.
    using Creator = std::unique_ptr<CKzoItem> (*)(CKzoItemInfo* pInfo);

    EKzoItemType eType = 0;
    Creator pfnCreate = nullptr;
    const std::type_info* pClass = nullptr;   // what pfnCreate builds
    uint32_t nFamilies = 0;
    const wchar_t* pszDeliveredName = nullptr;   // the name in the delivered palette; null without an entry
    EKzoInfoClass eInfoClass = EKzoInfoClass::Plain;

    bool Is(uint32_t nFamily) const { return (nFamilies & nFamily) != 0; }
};

// Every kind that is more than a plain CKzoItem, ascending by type.
std::span<const SKzoKind> KzoKinds();
// The row of a type; null for a type without one (a plain item with a plain descriptor).
const SKzoKind* FindKzoKind(EKzoItemType eType);
// Whether the type has a row in that family.
bool KzoKindIs(EKzoItemType eType, uint32_t nFamily);
