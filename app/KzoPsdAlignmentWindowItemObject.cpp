/*
 * Passes the item's notifications on to the alignment window. OnItemCallback copies what it needs
 * out of the pin on the notifying thread and queues a function, which looks at m_pWindow only when
 * it runs, so a window gone by then is skipped. Labels go through StoreLabel, which keeps them
 * even with no window, and SetAlignmentWindow replays them. Values, unit and amplitude updates are
 * not kept, so a new window waits for the next notification.
 */
#include "app/KzoPsdAlignmentWindowItemObject.h"

#include <utility>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"

namespace App {

namespace {

constexpr int kPsdQuadrantData = 1045;
constexpr int kPsdInitialize = 1046;
constexpr int kPsdFinalize = 1047;
constexpr int kPsdLabelSet = 1048;
constexpr int kPsdLabelChanged = 1049;
constexpr int kPsdLabelCleared = 1050;
constexpr int kPsdAmplitude = 1054;
// This and the next are not notification codes: they arrive in nValue together with kPsdAmplitude
// and select the update to call.
constexpr int kPsdPeakAmplitude = 902;
constexpr int kPsdDriveAmplitude = 903;

}  // namespace

const CTType CKzoPsdAlignmentWindowItemObject::ms_ClassType(&CKzoProcedureGroupItemObject::GetClassType(),
                                                            L"CKzoPsdAlignmentWindowItemObject",
                                                            &CKzoPsdAlignmentWindowItemObject::CreateObject);

void CKzoPsdAlignmentWindowItemObject::SetAlignmentWindow(IKzoPsdAlignmentWindow* pWindow)
{
    // Null detaches the window and leaves the labels for the next one.
    m_pWindow = pWindow;
    if (m_pWindow == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        m_pWindow->SetLabel(i, m_labels[static_cast<size_t>(i)]);
}

void CKzoPsdAlignmentWindowItemObject::QueueToWindow(std::function<void(CKzoPsdAlignmentWindowItemObject&)> function) const
{
    // The queued function receives the object as an argument instead of capturing this; the cast
    // relies on that being the object that queued it.
    QueueToObject([f = std::move(function)](CKzoItemObject& object) {
        f(static_cast<CKzoPsdAlignmentWindowItemObject&>(object));
    });
}

void CKzoPsdAlignmentWindowItemObject::StoreLabel(int nNumber, const std::wstring& strLabel)
{
    // The number comes unchecked from the notification's nValue: 2 sets the third label, while -1
    // or 4 would index outside the array and is dropped.
    if (nNumber < 0 || nNumber > 3)
        return;
    m_labels[static_cast<size_t>(nNumber)] = strLabel;
    if (m_pWindow != nullptr)
        m_pWindow->SetLabel(nNumber, strLabel);
}

int CKzoPsdAlignmentWindowItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoProcedureGroupItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    // Unchecked, since pData depends on the code; it is used as a pin only in the cases that carry
    // one.
    const auto* pPin = static_cast<const CKzoPin*>(pData);
    switch (nCode) {
    case kPsdQuadrantData: {
        if (pPin == nullptr)
            break;
        using Setter = void (IKzoPsdAlignmentWindow::*)(double);
        const EKzoPinType eType = pPin->GetType();
        // The pin's type picks the window's setter here, so the queued function needs no pin.
        // Another pin type gives null and nothing is queued.
        const Setter setter = eType == kPinPsdAlignmentWindowQuadrantA1In   ? &IKzoPsdAlignmentWindow::SetA1Value
                              : eType == kPinPsdAlignmentWindowQuadrantA2In ? &IKzoPsdAlignmentWindow::SetA2Value
                              : eType == kPinPsdAlignmentWindowQuadrantB1In ? &IKzoPsdAlignmentWindow::SetB1Value
                              : eType == kPinPsdAlignmentWindowQuadrantB2In ? &IKzoPsdAlignmentWindow::SetB2Value
                                                                           : nullptr;
        // The shared pointer holds the signal while its first value and unit are copied; an empty
        // signal has no value 0 to read.
        const std::shared_ptr<tagSSignal> pSignal = pPin->GetData();
        if (setter == nullptr || !pSignal || pSignal->m_Data.m_nCount == 0)
            break;
        const double dValue = pSignal->GetPhysValue(0);
        const std::wstring strUnit = pSignal->m_Data.m_strUnit;
        QueueToWindow([setter, dValue, strUnit](CKzoPsdAlignmentWindowItemObject& self) {
            if (self.m_pWindow == nullptr)
                return;
            (self.m_pWindow->*setter)(dValue);
            self.m_pWindow->SetUnit(strUnit);
        });
        break;
    }
    case kPsdInitialize:
    case kPsdFinalize:
        QueueToWindow([bStart = nCode == kPsdInitialize](CKzoPsdAlignmentWindowItemObject& self) {
            if (self.m_pWindow == nullptr)
                return;
            if (bStart)
                self.m_pWindow->OnInitialize();
            else
                self.m_pWindow->OnFinalize();
        });
        break;
    case kPsdLabelSet:
    case kPsdLabelChanged:
        if (pPin != nullptr) {
            // Copied now, because the pin's label may have changed by the time the function runs.
            const std::wstring strLabel = pPin->GetLabel();
            QueueToWindow([nValue, strLabel](CKzoPsdAlignmentWindowItemObject& self) { self.StoreLabel(nValue, strLabel); });
        }
        break;
    case kPsdLabelCleared:
        // Stored as an empty label, so that a window attached later does not get the old text
        // back.
        QueueToWindow([nValue](CKzoPsdAlignmentWindowItemObject& self) { self.StoreLabel(nValue, std::wstring()); });
        break;
    case kPsdAmplitude:
        // Both the pin and nValue must match: 902 updates the peak amplitude, 903 the drive
        // amplitude, and another number queues nothing.
        if (pPin != nullptr && pPin->GetType() == kPinPsdAlignmentWindowSpectroscopySettingsIn &&
            (nValue == kPsdPeakAmplitude || nValue == kPsdDriveAmplitude)) {
            QueueToWindow([bPeak = nValue == kPsdPeakAmplitude](CKzoPsdAlignmentWindowItemObject& self) {
                if (self.m_pWindow == nullptr)
                    return;
                if (bPeak)
                    self.m_pWindow->UpdatePeakAmplitude();
                else
                    self.m_pWindow->UpdateDriveAmplitude();
            });
        }
        break;
    default:
        break;
    }
    return nResult;
}

}  // namespace App
