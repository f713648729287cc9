#pragma once
// The kinds table: one row per item kind with what the model asks of a kind (the class the factory
// builds, the descriptor class the palette readers make, the families it belongs to, its name in
// the delivered palette). The rows are defined at the top of the library (kzo/KzoKinds.cpp), the
// one place that names the item classes, so that the model includes no item's header.

#include <cstdint>
#include <list>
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
enum EKzoKindFamily : uint64_t {
    kKindProcedure = 1ull << 0,           // placed in procedures
    kKindHardware = 1ull << 1,            // placed in the hardware model
    kKindSweepContext = 1ull << 2,        // a sweep context of the controller (the bias item is one)
    kKindSweepContextBlock = 1ull << 3,   // the sweep-context block proper, as activations list it
    kKindMeasureDisplay = 1ull << 4,      // built through CreateMeasureDisplayItem
    kKindMonitorable = 1ull << 5,         // offers monitorable pins
    kKindWatchable = 1ull << 6,           // offers watchable channels
    kKindNoScript = 1ull << 7,            // driven by the communication layer, never scripted
    // Configured on their own at a hardware start, besides the real hardware and the settings items.
    kKindConfiguredAlone = 1ull << 8,
    // Besides those configured alone, a changed value of these goes to the controller at once.
    kKindConfiguredOnChange = 1ull << 9,
    kKindManagerStatus = 1ull << 10,      // the item manager reports their status
    kKindManagerSettings = 1ull << 11,    // the item manager starts their settings, as the spectroscopy ones
    kKindDACHVAmp = 1ull << 12,           // the high-voltage amplifiers on the DACs, numbered 1 to 8
    kKindControlTarget = 1ull << 13,      // what a sweep context's control pin may drive
    kKindNamedControl = 1ull << 14,       // those of them the base generator names a control for
    kKindConfigRouting = 1ull << 15,      // item configuration: switches and switch units
    kKindConfigDemodulator = 1ull << 16,  // item configuration: lock-ins, oscillators, phase
    kKindConfigConverter = 1ull << 17,    // item configuration: converters and the analog chain
    kKindConfigPIController = 1ull << 18, // item configuration: PI controllers
    kKindFrontEndInput = 1ull << 19,      // the front-end inputs
    kKindSweepSettings = 1ull << 20,      // the sweep settings a procedure's memory claim reads
    kKindSpecStatusBit = 1ull << 21,      // spectroscopy settings that set a status bit on a change
    kKindLumoADC = 1ull << 22,            // the converters whose full scale sets the scaling
    kKindChangeWritesNothing = 1ull << 23,   // a changed value needs no controller lines
    kKindPeakItem = 1ull << 24,           // fed by the peak workers, never by a channel
    kKindHighSpeedOutput = 1ull << 25,    // the high-speed outputs, numbered 1 and 2
    kKindHighSpeedInput = 1ull << 26,     // the front-end inputs on the high-speed converters
    kKindLowSpeedInput = 1ull << 27,      // the front-end inputs on the low-speed converters
    kKindStateBoundary = 1ull << 28,      // the procedure items that end a state's sequence
    kKindProcedureStructure = 1ull << 29, // the state, its start and its stop, which configure nothing
    kKindCountedWait = 1ull << 30,        // the loop and the delay: a count or a time kept in a variable
    kKindComparison = 1ull << 31,         // compare a monitored channel with a value
    kKindBranching = 1ull << 32,          // end their sequence with branches of their own
    kKindLmqFilter = 1ull << 33,          // the controller's two low-pass filters
    kKindLmqLockin = 1ull << 34,          // the controller's two lock-ins
    kKindCHDrive = 1ull << 35,            // the two high-speed drives
};

// The families whose kinds carry a number; a kind is in one of them at most.
constexpr uint64_t kKindNumberedFamilies = kKindDACHVAmp | kKindHighSpeedOutput;

struct SKzoKind {
    // Builds the kind's class with a placeholder id; the factory gives it its id afterwards.
    using Creator = std::unique_ptr<CKzoItem> (*)(CKzoItemInfo* pInfo);

    EKzoItemType eType = 0;
    Creator pfnCreate = nullptr;
    const std::type_info* pClass = nullptr;   // what pfnCreate builds
    uint64_t nFamilies = 0;
    const wchar_t* pszDeliveredName = nullptr;   // the name in the delivered palette; null without an entry
    EKzoInfoClass eInfoClass = EKzoInfoClass::Plain;
    int32_t nNumber = 0;   // the kind's number inside its numbered family; 0 outside one

    bool Is(uint64_t nFamily) const { return (nFamilies & nFamily) != 0; }
};

// Every kind that is more than a plain CKzoItem, ascending by type.
std::span<const SKzoKind> KzoKinds();
// The row of a type; null for a type without one (a plain item with a plain descriptor).
const SKzoKind* FindKzoKind(EKzoItemType eType);
// Whether the type has a row in that family.
bool KzoKindIs(EKzoItemType eType, uint64_t nFamily);
// The kind's number inside a numbered family (amplifier 3, output 2); 0 for a kind outside it.
int32_t KzoKindNumber(EKzoItemType eType, uint64_t nFamily);
// The types of a family, in the table's order, for the questions that take a list of types.
std::list<EKzoItemType> KzoKindList(uint64_t nFamily);
