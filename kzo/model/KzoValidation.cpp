/*
 * Routes each drawn connection to the hardware or the procedure validator by the type of the item
 * it starts from, and hands whole-diagram checks straight to the matching validator. Results are
 * kept in two places: the last connection result here under m_mutex, the codes of a diagram check
 * inside the validator that ran it. The two GetLastError overloads read these back as texts from
 * one table indexed by code. The memory check stands apart: it adds up what the measure items ask
 * for and stores no result.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoValidation.h"

#include <array>

#include "kzo/model/ActionValidation.h"
#include "kzo/model/HWValidation.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"

namespace {
// The position is the code, so entries may not be moved or dropped: KZO_VALN_EMPTY_SCRIPT is 55
// and has the last of the 56 places. Empty texts hold the places of codes 1 and 4. Entries 26, 44
// and 45 are two adjacent literals each, joined by the language; a comma between the halves would
// shift every later text.
constexpr std::array<const wchar_t*, 56> kValidationTexts = {
    L"Operation completed successfully",
    L"",
    L"Output is already connected",
    L"Input is already connected",
    L"",
    L"Invalid hardware connection connection",
    L"Start can only be connected to the initialize input of State item",
    L"Stop item input can only be connected from State, Watch or Condition item output",
    L"Pause item input can only be connected to output of state, condition or watch item",
    L"Output of pause can only be connected to resume input of previous state",
    L"Watch item can connect only to initialize input of another state or another Watch item inside same state",
    L"To connect to resume input of state, the initialize input of that state must be connected",
    L"Resume input of a state can be connected only from the output of a pause or another state item",
    L"To connect to resume input of state, the source state should be connected from Watcher or Condition",
    L"State output can only be connected to another state ( init or resume input ) or stop/pause",
    L"Transition to another state is possible only through watchers, if-conditions or yes-no message items",
    L"'%s' pin of '%s' item has multiple output connections",
    L"'%s' pin of '%s' item has multiple input connections",
    L"Watcher input can be connected only from a watcher inside the same state",
    L"Condition item cannot be connected to resume input of a state",
    L"Condition item can only be connected to items inside the same state ",
    L"State '%s' contains more than one first level item",
    L"Loop '%s' contains more than one first level item",
    L"Item '%s' should be inside a state",
    L"Item '%s' is not allowed inside a state",
    L"State '%s' contains more than one first level watchers",
    L"Watcher in state '%s' is not allowed. To place a watcher inside a state there must be at least one delay or "
    L"sweep context activated inside that state",
    L"Loop '%s' contains watcher. Watcher inside loop should be moved to the parent state",
    L"State '%s' contains more than one type sweep-context activations.",
    L"Non-scriptable state '%s' contains scriptable items.",
    L"Non-scriptable state '%s' contains sub-states",
    L"No hardware is selected in the activate item '%s'.",
    L"Hardware parameter reference of '%s'->'%s' is broken",
    L"Procedure should contain a start item",
    L"Procedure should contain a stop item",
    L"More than one start item is not allowed",
    L"More than one stop item is not allowed",
    L"'%s' pin of '%s' Item is not connected",
    L"Invalid parameter '%s' in '%s' item ",
    L"Comparing two real types in item '%s' ",
    L"%s ref-in and ref-out are connected",
    L"Multiple master oscillators are not allowed",
    L"Lmq Controls or Sweep Generator item is activated in the Non script-able state '%s'",
    L"Watcher is not allowed inside a non script-able state '%s'",
    L"In Activate item '%s' PI Bounds and Tip Control cannot be combined since they modify the same functionality. "
    L"Use one or the other to achieve the functionality",
    L"In Activate item '%s' P & I Gains and K & Itc cannot be combined since they modify the same functionality. "
    L"Use one or the other to achieve the desired functionality",
    L"Lower bound is not selected for Z PI Tip retract '%s'",
    L"Exit-Loop item is not allowed inside the non scriptable state '%s'",
    L"Measure item '%s' does not have connection to scan area window",
    L"Measure item '%s' does not have connection to spectroscopy settings item",
    L"Lower bound is not selected for Tip Control Ramp PI Output '%s'",
    L"Digital I/O 1 Parameter is selected But TTLOut0 Item is not present",
    L"Digital I/O 2 Parameter is selected But TTLOut2 Item is not present",
    L"Both Low Range Gain and High Range Gain are selected for Femto Preamp '%s'",
    L"Connection between items inside different states is not allowed",
    L"Script text in condition item %s is empty",
};

// Lowest item type that ValidateConnection hands to the hardware validator; the value itself is
// included.
constexpr EKzoItemType kFirstHardwareItemType = 7928;

// Read and written only with g_kzoValidationInstanceMutex held.
CKzoValidation* g_pKzoValidation = nullptr;
std::mutex g_kzoValidationInstanceMutex;
}   // namespace

std::wstring GetValidationErrorText(int32_t nCode)
{
    // Codes run from 0 to 55; -1 or 56 gives the empty text instead of an access outside the
    // table.
    if (nCode < 0 || static_cast<size_t>(nCode) >= kValidationTexts.size())
        return {};
    return kValidationTexts[static_cast<size_t>(nCode)];
}

std::wstring FillValidationText(std::wstring_view text, std::span<const std::wstring> args)
{
    // One pass over the text, in which inserted arguments are not scanned again, so an item named
    // "%s" appears literally. With the single argument "Out", "'%s' pin of '%s' item" becomes
    // "'Out' pin of '' item".
    std::wstring strOut;
    strOut.reserve(text.size());
    size_t nArg = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look at the next character, so a "%" at the very end is
        // copied like ordinary text.
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's') {
            if (nArg < args.size())
                strOut += args[nArg];
            // Counts the placeholder even when no argument was left for it; the second increment
            // skips the "s".
            ++nArg;
            ++i;
        } else {
            strOut += text[i];
        }
    }
    return strOut;
}

CKzoValidation* CKzoValidation::Instance()
{
    // Held across the construction, so simultaneous first calls get the same object. The mutex is
    // not recursive: nothing the constructor runs may call Instance again.
    std::lock_guard lock(g_kzoValidationInstanceMutex);
    if (g_pKzoValidation == nullptr)
        g_pKzoValidation = new CKzoValidation();   // owned by the process until Destroy
    return g_pKzoValidation;
}

// Pointers obtained from Instance before this call must not be used after it.
void CKzoValidation::Destroy()
{
    std::lock_guard lock(g_kzoValidationInstanceMutex);
    delete g_pKzoValidation;
    // Without the reset the next Instance would return the deleted object; with it a new one is
    // made, and a second Destroy deletes null, which does nothing.
    g_pKzoValidation = nullptr;
}

CKzoValidation::CKzoValidation()
    : m_pHWValidation(std::make_unique<CHWValidation>()), m_pActionValidation(std::make_unique<CActionValidation>())
{
}

// Defined here because the header only declares the two validator classes, and unique_ptr needs
// the complete types to delete them.
CKzoValidation::~CKzoValidation() = default;

EKzoValidationError CKzoValidation::ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind)
{
    // Stands as the result when a pin or the owner of a pin is null; no validator is asked then.
    EKzoValidationError eResult = KZO_VALN_INVALID_HW_CONNECTION;
    CKzoItem* pFromItem = pFromPin != nullptr ? pFromPin->GetOwner() : nullptr;
    if (pFromItem != nullptr && pToPin != nullptr && pToPin->GetOwner() != nullptr) {
        // Only the from item decides; the type of the item at the other end is not looked at here.
        if (pFromItem->GetType() >= kFirstHardwareItemType)
            eResult = m_pHWValidation->ValidateConnection(pFromPin, pToPin, eKind);
        else
            eResult = m_pActionValidation->ValidateConnection(pFromPin, pToPin, eKind);
    }
    // Taken after the validator has returned, so the lock covers just the store. When calls
    // overlap, the one that stores last determines what GetLastError reports.
    std::lock_guard lock(m_mutex);
    m_eLastConnectionResult = eResult;
    return eResult;
}

bool CKzoValidation::GetLastError(std::wstring& strText) const
{
    // One lock spans both reads, so the text and the returned flag belong to the same result. Any
    // "%s" in the text is left unfilled.
    std::lock_guard lock(m_mutex);
    strText = GetValidationErrorText(m_eLastConnectionResult);
    return m_eLastConnectionResult != KZO_VALN_SUCCESS;
}

bool CKzoValidation::ValidateHardwareItems(const std::list<CKzoItem*>& items, KzoValidationCallback callback)
{
    return m_pHWValidation->RunDiagramCheck(items, std::move(callback));
}

bool CKzoValidation::ValidateProcedure(const std::list<CKzoItem*>& items, KzoValidationCallback callback)
{
    return m_pActionValidation->RunDiagramCheck(items, std::move(callback));
}

bool CKzoValidation::GetLastError(int nKind, std::list<std::wstring>& texts) const
{
    // Any kind other than 2 reads the procedure validator. The codes are held in a local vector
    // while their texts are looked up.
    const std::vector<EKzoValidationError> codes =
        nKind == 2 ? m_pHWValidation->GetLastCodes() : m_pActionValidation->GetLastCodes();
    for (EKzoValidationError eCode : codes)
        texts.push_back(GetValidationErrorText(eCode));
    // True means no codes here, whereas the overload for connections returns true for a finding.
    return codes.empty();
}

bool CKzoValidation::ValidateProcedureMemory(const std::list<CKzoItem*>& procedureItems,
                                             const std::list<CKzoItem*>& activatedItems,
                                             const std::wstring& strProcedureType)
{
    // Procedure types other than these four pass without any sum; the comparison is exact,
    // including case and spaces.
    if (strProcedureType != L"Scan" && strProcedureType != L"Spectroscopy" &&
        strProcedureType != L"Image + Spectroscopy" && strProcedureType != L"Spec Along a Line")
        return true;
    // Stays null when no such item is activated, and is handed to GetMemoryRequired like that, as
    // are the settings.
    CKzoItem* pWindow = CKzoUtility::GetActivatedItem(activatedItems, kItemScanAreaWindow);
    // Built on the first call that gets this far and reused by later ones.
    static const auto kSettingsKinds = KzoKindList(kKindSweepSettings);
    CKzoItem* pSettings = CKzoUtility::GetActivatedItem(activatedItems, kSettingsKinds);
    CKzoItemList measureItems;
    CKzoUtility::GetSubItemList(procedureItems, measureItems, kItemMeasure);
    uint64_t ullSum = 0;
    for (CKzoItem* pItem : measureItems) {
        const uint64_t ullNeed = pItem->GetMemoryRequired(strProcedureType, pWindow, pSettings);
        // Saturating: a huge claim must not wrap round to a small sum.
        ullSum = ullNeed > UINT64_MAX - ullSum ? UINT64_MAX : ullSum + ullNeed;
        // Exactly 268435456 bytes still pass, one more fails: needs of 200 and 56 MiB are
        // accepted, 200 and 57 are not. Without measure items the sum stays 0 and the procedure
        // passes.
        if (ullSum > KZO_CONTROLLER_MEMORY_BYTES)
            return false;
    }
    return true;
}
