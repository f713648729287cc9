// The model diagram's validation: the hardware rules over the workbench, the procedure rules over
// each procedure space, told to the main form's progress bar, caption and output log.
#include "app/KzoModelDiagram.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "app/MainFormCallbacks.h"
#include "app/UiHandOff.h"
#include "kzo/model/KzoValidation.h"
#include "zam/TDCanvas.h"

namespace App {

namespace {

// What kzo's check and the steps around it pass to the callback beside the findings.
constexpr int kValidationProgressPos = 0;
constexpr int kValidationProgressCaption = 1;
constexpr int kValidationHideProgress = 3;

// The function runs with the main form on the user-interface thread, in the order of the calls;
// nothing when there is no main form by then.
template <class F>
void ToMainForm(F function)
{
    RunOnUiThread([f = std::move(function)]() mutable {
        // The form is looked up when the function runs, not when it is queued, so a form closed in
        // between is not called.
        if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
            f(*pForm);
    });
}

void LogLine(std::wstring strLine)
{
    ToMainForm([s = std::move(strLine)](IMainFormCallbacks& form) { form.AddOutputLines(s); });
}

void Caption(std::wstring strText)
{
    ToMainForm([s = std::move(strText)](IMainFormCallbacks& form) { form.SetProgressBarCaption(s); });
}

void ShowProgress(bool bShow)
{
    ToMainForm([bShow](IMainFormCallbacks& form) {
        if (bShow)
            form.ShowProgress({});
        else
            form.HideProgress();
    });
}

void TellValidity(CKzoModelDiagram* pDiagram, bool bValid)
{
    ToMainForm([pDiagram, bValid](IMainFormCallbacks& form) { form.SetSpaceValidity(pDiagram, bValid); });
}

// Copied into the thread's function when a run starts, so replacing it later does not affect a run
// under way.
std::function<void()> g_validationThreadHook;

const wchar_t* ValidityWord(bool bValid)
{
    return bValid ? L"valid." : L"invalid.";
}

}  // namespace

// The thread uses this object, so it must have ended before the members go. The second join covers
// a run started by another diagram that reads this one.
CKzoModelDiagram::~CKzoModelDiagram()
{
    JoinValidation();
    if (m_pValidator != nullptr)
        m_pValidator->JoinValidation();
}

// Called by the validator on whichever thread runs the check, so it touches no form itself and
// passes everything on through ToMainForm. A null payload counts as empty text.
void CKzoModelDiagram::ValidateCallBack(EValidationMessage eMessage, const wchar_t* pszPayload)
{
    const std::wstring strPayload = pszPayload != nullptr ? pszPayload : L"";
    // Switched on as an int because some of the cases are plain int constants and not values of
    // the enumeration.
    switch (static_cast<int>(eMessage)) {
    case kValidationProgressPos: {
        int nPos = 0;
        // stoi throws on text without a leading number and on one too large for int; such a
        // position is dropped and the bar stays where it is.
        try {
            nPos = std::stoi(strPayload);
        } catch (const std::exception&) {
            return;
        }
        ToMainForm([nPos](IMainFormCallbacks& form) { form.SetProgressPosition(nPos); });
        break;
    }
    case kValidationProgressCaption:
        Caption(strPayload);
        break;
    case KZO_VALN_MESSAGE_FINDING:
        LogLine(strPayload);
        break;
    case kValidationHideProgress:
        ShowProgress(false);
        break;
    default:
        break;
    }
}

bool CKzoModelDiagram::ValidateHWSpace()
{
    LogLine(L"");
    Caption(L"Validating hardware space...");
    LogLine(L"Validating hardware space ");
    const bool bValid = CKzoValidation::Instance()->ValidateHardwareItems(m_childItems, &ValidateCallBack);
    TellValidity(this, bValid);
    LogLine(std::wstring(L"Hardware space is ") + ValidityWord(bValid));
    return bValid;
}

bool CKzoModelDiagram::ValidateProcedureSpace(CKzoModelDiagram& diagram)
{
    const std::wstring strName = diagram.GetSpaceName();
    LogLine(L"");
    Caption(L"Validating procedure: " + strName);
    LogLine(L"Validating procedure: " + strName);
    const bool bValid = CKzoValidation::Instance()->ValidateProcedure(diagram.m_childItems, &ValidateCallBack);
    TellValidity(&diagram, bValid);
    LogLine(L"Procedure: " + strName + L" is " + ValidityWord(bValid));
    return bValid;
}

// From the hardware space this checks the workbench and then the given procedures; from any other
// space it checks that space alone and ignores the list.
bool CKzoModelDiagram::_ValidateModel(const std::vector<CKzoModelDiagram*>& procedureSpaces)
{
    ShowProgress(true);
    bool bValid = true;
    if (m_nType == kHardwareSpace) {
        bValid = ValidateHWSpace();
        // Integer division: three procedures advance the bar by 33 each, 99 in all. The test for
        // an empty list avoids dividing by zero.
        const int nStep = procedureSpaces.empty() ? 0 : 100 / static_cast<int>(procedureSpaces.size());
        for (CKzoModelDiagram* pSpace : procedureSpaces) {
            // The call stands before && so that a procedure is still checked, and its findings
            // logged, after an earlier one has failed.
            bValid = ValidateProcedureSpace(*pSpace) && bValid;
            ToMainForm([nStep](IMainFormCallbacks& form) { form.AdvanceProgress(nStep); });
        }
    } else {
        bValid = ValidateProcedureSpace(*this);
    }
    Caption(L"Validation complete.");
    ShowProgress(false);
    return bValid;
}

// Checks this one space on the calling thread and returns when done, without the locks and holds
// of ValidateModelThreadFn.
bool CKzoModelDiagram::ValidateCurrentModel()
{
    ShowProgress(true);
    const bool bValid = m_nType == kHardwareSpace ? ValidateHWSpace() : ValidateProcedureSpace(*this);
    Caption(L"Validation complete.");
    ShowProgress(false);
    return bValid;
}

// Starts the check of the model on its own thread. An earlier run is waited for first, so that its
// holds and locks are released before new ones are taken.
void CKzoModelDiagram::ValidateModelThreadFn()
{
    JoinValidation();
    std::vector<CKzoModelDiagram*> spaces;
    if (m_nType == kHardwareSpace) {
        // The list of procedures is fetched here, before the thread starts, so the thread does not
        // have to ask the form for it.
        if (IMainFormCallbacks* pForm = GetMainFormCallbacks()) {
            for (CKzoModelDiagram* pSpace : pForm->GetProcedureSpaceDiagrams()) {
                if (pSpace != nullptr && pSpace != this)
                    spaces.push_back(pSpace);
            }
        }
    }
    m_validationHolds.emplace_back(this);
    for (CKzoModelDiagram* pSpace : spaces)
        m_validationHolds.emplace_back(pSpace);
    // The thread reads the item lists of these diagrams, so they are kept alive and closed to
    // editing until EndValidation undoes each of these steps.
    for (const CTRefPtr<CKzoModelDiagram>& pRead : m_validationHolds) {
        pRead->LockEdits();
        ++pRead->m_nValidationReaders;
        pRead->m_pValidator = this;
    }
    // The run record is shared with the function posted at the end, which may execute after this
    // diagram is gone. EndValidation clears pOwner, so a late function does nothing and cannot end
    // a newer run.
    m_pValidationRun = std::make_shared<SValidationRun>();
    m_pValidationRun->pOwner = this;
    m_validationThread = std::jthread([this, spaces = std::move(spaces), pRun = m_pValidationRun,
                                       hook = g_validationThreadHook] {
        if (hook)
            hook();
        _ValidateModel(spaces);
        RunOnUiThread([pRun] {
            if (pRun->pOwner != nullptr)
                pRun->pOwner->EndValidation();
        });
    });
}

void CKzoModelDiagram::SetValidationThreadHookForTesting(std::function<void()> hook)
{
    g_validationThreadHook = std::move(hook);
}

// Also does the clean-up of the posted function, because that function may still be waiting in the
// queue when the caller needs the locks released.
void CKzoModelDiagram::JoinValidation()
{
    if (m_validationThread.joinable())
        m_validationThread.join();
    EndValidation();
}

// Ends a run once, whether reached from the posted function or from JoinValidation; the second
// arrival finds no run record and returns.
void CKzoModelDiagram::EndValidation()
{
    if (!m_pValidationRun)
        return;
    // The posted function can get here while the thread is still on its way out, so the thread is
    // joined before the holds are given up.
    if (m_validationThread.joinable())
        m_validationThread.join();
    m_pValidationRun->pOwner = nullptr;
    m_pValidationRun.reset();
    // Released last: the holds may be the last references to the diagrams, this one among them.
    std::vector<CTRefPtr<CKzoModelDiagram>> holds = std::move(m_validationHolds);
    m_validationHolds.clear();
    for (const CTRefPtr<CKzoModelDiagram>& pRead : holds) {
        pRead->UnlockEdits();
        --pRead->m_nValidationReaders;
        // More than one run may read the same diagram; the pointer is cleared when the count of
        // readers falls to zero.
        if (pRead->m_nValidationReaders == 0)
            pRead->m_pValidator = nullptr;
    }
}

// Locks nest by counting. Two locks switch the canvas mode once, on the step from 0 to 1, and the
// second of two unlocks switches it back. Without a canvas the count is still kept.
void CKzoModelDiagram::LockEdits()
{
    if (m_nEditLocks++ == 0 && m_pCanvas != nullptr)
        m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 1);
}

void CKzoModelDiagram::UnlockEdits()
{
    // An unlock without a matching lock is ignored, which keeps the count from going negative.
    if (m_nEditLocks > 0 && --m_nEditLocks == 0 && m_pCanvas != nullptr)
        m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 0);
}

}  // namespace App
