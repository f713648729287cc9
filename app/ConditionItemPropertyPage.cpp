/*
 * Fills the channel list of condition and watch pages and keeps it in step with the item's
 * parameter. AddProperties takes over the generated combo box, FillMonitorChannelList builds its
 * entries with m_codes as a parallel array, and SelectStored and OnChosen translate between the
 * list index and the stored value. The watch page overrides these last two because it stores a
 * code where a condition stores an index plus a code. The index in the list and in m_codes must
 * always match, so both are filled together.
 */
#include "app/ConditionItemPropertyPage.h"

#include <algorithm>
#include <list>

#include <QComboBox>
#include <QSignalBlocker>

#include "app/KzoItemObject.h"
#include "app/KzoParamControls.h"
#include "app/MainFormCallbacks.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace App {

namespace {

// The watch's channel is the same parameter as the condition's.
constexpr int32_t kChannel = KzoParams::Condition::kMonitorChannel;
constexpr int32_t kNone = -1;

// Without a main form or a workbench list the result is empty, and the page then offers its fixed
// entries alone. The pointers are not kept: the caller copies the text and type of each pin.
std::list<CKzoPin*> MonitorablePins()
{
    std::list<CKzoPin*> pins;
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    const std::list<CKzoItem*>* pWorkbench = pForm != nullptr ? pForm->GetWBItemList() : nullptr;
    if (pWorkbench != nullptr)
        CConfigVector::GetMonitorablePins(pWorkbench, &pins);
    return pins;
}

std::wstring PinText(const CKzoPin& pin, bool bWithLabel)
{
    const CKzoPinInfo* pInfo = pin.GetPinInfo();
    std::wstring strText = pInfo != nullptr ? pInfo->m_strName : std::wstring();
    // The label is added only where it differs from the pin's name, so a pin is not listed as
    // "A(A)".
    if (bWithLabel && pin.GetLabel() != strText)
        strText += L"(" + pin.GetLabel() + L")";
    return strText;
}

}  // namespace

const std::vector<std::pair<std::wstring, int32_t>>& ConditionItemPropertyPage::FixedChannels()
{
    static const std::vector<std::pair<std::wstring, int32_t>> channels = {
        {L"None", -1},
        {L"Stop", -2},
        {L"Pause", -3},
        {L"StopAtEnd", -4},
        {L"InterruptProcedure", -5},
        {L"ScanParamChange", -6},
        {L"LmqSHandshake", -7},
        {L"HardwareException?", -8},
        {L"FastSweepAbort?", -9},
    };
    return channels;
}

void ConditionItemPropertyPage::AddProperties()
{
    // The base class has to run first, as it makes the control looked up here. If that control is
    // missing or no combo box, m_pList stays null and the page behaves like a plain property page.
    KzoItemPropertyPage::AddProperties();
    KzoParamControls::SControl* pControl = GetControls().ControlFromParamId(kChannel);
    m_pList = pControl != nullptr ? dynamic_cast<QComboBox*>(pControl->pValue) : nullptr;
    if (m_pList == nullptr)
        return;
    // The list stores codes the generated combo does not know: the page writes it.
    QObject::disconnect(m_pList, &QComboBox::activated, nullptr, nullptr);
    // Connected after the disconnect above, which drops every receiver of the signal. Qt sends
    // activated for a user's choice only, so setCurrentIndex in SelectStored does not come back
    // through OnChosen.
    QObject::connect(m_pList, &QComboBox::activated, this, [this](int nIndex) { OnChosen(nIndex); });
    FillMonitorChannelList();
}

void ConditionItemPropertyPage::FillMonitorChannelList()
{
    if (m_pList == nullptr)
        return;
    const QSignalBlocker blocker(m_pList);
    m_pList->clear();
    m_codes.clear();
    // "None" passes the filter on both pages, so entry 0 exists even without pins. On a condition
    // the nine fixed entries take 0 to 8 and the first pin is 9; on a watch the first pin is 1.
    for (const auto& [strText, nCode] : FixedChannels()) {
        if (!ListsFixedChannels() && nCode != kNone)
            continue;
        m_pList->addItem(QString::fromStdWString(strText));
        m_codes.push_back(nCode);
    }
    for (CKzoPin* pPin : MonitorablePins()) {
        m_pList->addItem(QString::fromStdWString(PinText(*pPin, ListsFixedChannels())));
        m_codes.push_back(pPin->GetType());
    }
    SelectStored();
}

void ConditionItemPropertyPage::SelectStored()
{
    // "None" stays selected on each early return below.
    m_pList->setCurrentIndex(0);
    CKzoParam param;
    CKzoItem* pItem = GetKzoItem();
    if (pItem == nullptr || !pItem->GetProperty(kChannel, param))
        return;
    const int32_t nStored = param.m_vtValue.GetValue<int32_t>();
    // The code decides, as the index shifts when pins come or go. With value 9 stored and the pin
    // now at entry 10, entry 10 is selected and the value is rewritten as 10. A code that is not
    // in the list shows "None" but leaves the item untouched, so the stored pin is not lost.
    if (param.m_vtValueEx.vt != KYV_EMPTY) {
        const int32_t nCode = param.m_vtValueEx.GetValue<int32_t>();
        const auto found = std::find(m_codes.begin(), m_codes.end(), nCode);
        if (found == m_codes.end())
            return;
        const int nIndex = static_cast<int>(found - m_codes.begin());
        m_pList->setCurrentIndex(nIndex);
        // Written only on a difference, so a repeated call finds both equal and does not write
        // again.
        if (nIndex != nStored) {
            param.m_vtValue = KYVVARIANT(int32_t{nIndex});
            pItem->SetProperty(kChannel, param, nullptr);
        }
        return;
    }
    // An older parameter without its pin type: the stored index names the entry, which gives it.
    if (nStored < 0 || static_cast<size_t>(nStored) >= m_codes.size())
        return;
    m_pList->setCurrentIndex(nStored);
    // Stored value 2, for instance, selects "Pause" and adds its code -3; later calls then go by
    // the code.
    param.m_vtValueEx = KYVVARIANT(m_codes[static_cast<size_t>(nStored)]);
    pItem->SetProperty(kChannel, param, nullptr);
}

void ConditionItemPropertyPage::OnChosen(int nIndex)
{
    CKzoParam param;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_codes.size() || IsUpdatingControls()
        || !GetProperty(kChannel, param))
        return;
    // Index and code are written in one parameter, so that the two agree.
    param.m_vtValue = KYVVARIANT(int32_t{nIndex});
    param.m_vtValueEx = KYVVARIANT(m_codes[static_cast<size_t>(nIndex)]);
    SetProperty(kChannel, param);
}

int ConditionItemPropertyPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                     const SSenderInfo& sender)
{
    if (nIdentifier != kChannel || m_pList == nullptr)
        return KzoItemPropertyPage::OnItemPropertyChanged(nIdentifier, param, sender);
    // The list already shows a change made by this page; only changes from elsewhere need a new
    // selection.
    if (IsOwnChange(sender))
        return 0;
    const QSignalBlocker blocker(m_pList);
    SelectStored();
    return 1;
}

void WatchItemPropertyPage::SelectStored()
{
    m_pList->setCurrentIndex(0);
    CKzoParam param;
    if (!GetProperty(kChannel, param))
        return;
    // The value is itself the code, independent of the list's order, so nothing has to be
    // corrected here. An unlisted code shows "None" and stays stored.
    const auto found = std::find(m_codes.begin(), m_codes.end(), param.m_vtValue.GetValue<int32_t>());
    if (found != m_codes.end())
        m_pList->setCurrentIndex(static_cast<int>(found - m_codes.begin()));
}

void WatchItemPropertyPage::OnChosen(int nIndex)
{
    CKzoParam param;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_codes.size() || IsUpdatingControls()
        || !GetProperty(kChannel, param))
        return;
    param.m_vtValue = KYVVARIANT(m_codes[static_cast<size_t>(nIndex)]);
    SetProperty(kChannel, param);
}

void ConditionItemPropertyPage::Register()
{
    // One call covers both kinds; the watch page has no registration of its own.
    RegisterPageClass<ConditionItemPropertyPage>(kItemCondition);
    RegisterPageClass<WatchItemPropertyPage>(kItemWatch);
}

}  // namespace App
