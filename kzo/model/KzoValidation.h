#pragma once
// The model's checks: each connection the operator draws, whole diagrams (the hardware space
// and each procedure) and the memory a scan or spectroscopy procedure will need. Connections
// are routed by their from item's type to the hardware or the procedure validator.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "kzo/model/KzoTypes.h"

class CActionValidation;
class CHWValidation;
class CKzoItem;
class CKzoPin;

enum EKzoValidationError : int32_t {
    KZO_VALN_SUCCESS = 0,
    KZO_VALN_OUTPUT_CONNECTED = 2,
    KZO_VALN_INPUT_CONNECTED = 3,
    KZO_VALN_INVALID_HW_CONNECTION = 5,
    KZO_VALN_START_TO_INIT = 6,
    KZO_VALN_STOP_INPUT = 7,
    KZO_VALN_PAUSE_INPUT = 8,
    KZO_VALN_PAUSE_OUTPUT = 9,
    KZO_VALN_WATCH_OUTPUT = 10,
    KZO_VALN_RESUME_NEEDS_INIT = 11,
    KZO_VALN_RESUME_FROM = 12,
    KZO_VALN_RESUME_NOT_REACHABLE = 13,
    KZO_VALN_STATE_OUTPUT = 14,
    KZO_VALN_TRANSITION = 15,
    KZO_VALN_MULTIPLE_OUTPUTS = 16,
    KZO_VALN_MULTIPLE_INPUTS = 17,
    KZO_VALN_WATCHER_INPUT = 18,
    KZO_VALN_STATE_FIRST_LEVEL = 21,
    KZO_VALN_LOOP_FIRST_LEVEL = 22,
    KZO_VALN_OUTSIDE_STATE = 23,
    KZO_VALN_INSIDE_STATE = 24,
    KZO_VALN_STATE_WATCHERS = 25,
    KZO_VALN_WATCHER_NEEDS_DELAY = 26,
    KZO_VALN_LOOP_WATCHER = 27,
    KZO_VALN_NONSCRIPT_SUBSTATE = 30,
    KZO_VALN_NO_HARDWARE = 31,
    KZO_VALN_BROKEN_REFERENCE = 32,
    KZO_VALN_NO_START = 33,
    KZO_VALN_NO_STOP = 34,
    KZO_VALN_MANY_STARTS = 35,
    KZO_VALN_MANY_STOPS = 36,
    KZO_VALN_PIN_NOT_CONNECTED = 37,
    KZO_VALN_INVALID_PARAMETER = 38,
    KZO_VALN_COMPARING_REALS = 39,
    KZO_VALN_REF_IN_AND_OUT = 40,
    KZO_VALN_MANY_MASTERS = 41,
    KZO_VALN_NONSCRIPT_CONTROL = 42,
    KZO_VALN_NONSCRIPT_WATCHER = 43,
    KZO_VALN_BOUNDS_AND_TIP = 44,
    KZO_VALN_GAINS_AND_KITC = 45,
    KZO_VALN_RETRACT_NO_BOUND = 46,
    KZO_VALN_NONSCRIPT_EXIT_LOOP = 47,
    KZO_VALN_MEASURE_NO_SAW = 48,
    KZO_VALN_MEASURE_NO_SPEC = 49,
    KZO_VALN_RAMP_NO_BOUND = 50,
    KZO_VALN_TTL0_MISSING = 51,
    KZO_VALN_TTL2_MISSING = 52,
    KZO_VALN_FEMTO_BOTH_GAINS = 53,
    KZO_VALN_ACROSS_STATES = 54,
    KZO_VALN_EMPTY_SCRIPT = 55,
};

// How many connections the pin may already carry.
enum EConValnType : int32_t {
    KZO_CONVALN_NO_COUNT = 0,     // not looked at (diagram checks)
    KZO_CONVALN_NONE_YET = 1,     // a new connection: none allowed yet
    KZO_CONVALN_AT_MOST_ONE = 2,  // a further connection: at most one
};

enum EValidationMessage : int32_t {
    KZO_VALN_MESSAGE_FINDING = 2,
};

// Called once per finding of a diagram check, with no lock held.
using KzoValidationCallback = std::function<void(EValidationMessage, const wchar_t*)>;

// The code's text, placeholders as they stand; empty for codes without one.
std::wstring GetValidationErrorText(int32_t nCode);
// Each "%s" in turn takes the next argument (the empty text when there is none). Neither the
// text nor any argument is ever read as a format.
std::wstring FillValidationText(std::wstring_view text, std::span<const std::wstring> args);

class CKzoValidation {
public:
    static CKzoValidation* Instance();
    static void Destroy();

    CKzoValidation();
    virtual ~CKzoValidation();
    CKzoValidation(const CKzoValidation&) = delete;
    CKzoValidation& operator=(const CKzoValidation&) = delete;

    EKzoValidationError ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind);
    // The text of the last connection result; true when that result was a finding.
    bool GetLastError(std::wstring& strText) const;

    bool ValidateHardwareItems(const std::list<CKzoItem*>& items, KzoValidationCallback callback);
    bool ValidateProcedure(const std::list<CKzoItem*>& items, KzoValidationCallback callback);
    // Appends the texts of the last diagram check's codes (kind 2 hardware, else procedure);
    // true when it found nothing.
    bool GetLastError(int nKind, std::list<std::wstring>& texts) const;

    // False as soon as the measure items would need more than the controller's 256 MiB.
    bool ValidateProcedureMemory(const std::list<CKzoItem*>& procedureItems, const std::list<CKzoItem*>& activatedItems,
                                 const std::wstring& strProcedureType);

    CHWValidation& GetHWValidation() { return *m_pHWValidation; }
    CActionValidation& GetActionValidation() { return *m_pActionValidation; }

private:
    mutable std::mutex m_mutex;
    EKzoValidationError m_eLastConnectionResult = KZO_VALN_SUCCESS;   // guarded by m_mutex
    std::unique_ptr<CHWValidation> m_pHWValidation;
    std::unique_ptr<CActionValidation> m_pActionValidation;
};

// The memory budget of the controller's acquisition buffer.
inline constexpr uint64_t KZO_CONTROLLER_MEMORY_BYTES = 0x10000000;
