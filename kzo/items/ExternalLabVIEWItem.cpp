/*
 * Hands input signals and run requests to a consumer object that exists from RuntimeInit to
 * RuntimeFinalize. Execute passes on the signal of the input pin, while OnActivateHardware
 * registers the activating item and then queues a text signal in the same way. Without a consumer
 * Execute does nothing, and OnActivateHardware reports completion itself if the activating item
 * waits.
 */
#include "kzo/items/ExternalLabVIEWItem.h"

#include "kzo/items/Excite.h"
#include "kzo/items/KzoLabVIEWSignalConsumer.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {


}  // namespace

CExternalLabVIEWItem::CExternalLabVIEWItem() = default;

CExternalLabVIEWItem::CExternalLabVIEWItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}

CExternalLabVIEWItem::CExternalLabVIEWItem(const CExternalLabVIEWItem& other) : CExternalVirtualHW(other) {}

// Only the base part is assigned; a consumer this item already has stays in place.
CExternalLabVIEWItem& CExternalLabVIEWItem::operator=(const CExternalLabVIEWItem& other)
{
    CExternalVirtualHW::operator=(other);
    return *this;
}

CExternalLabVIEWItem::~CExternalLabVIEWItem()
{
    // Covers an item destroyed without RuntimeFinalize: the consumer was built with a pointer to
    // this item, so it is stopped while the item still exists.
    if (m_pConsumer)
        m_pConsumer->Stop();
}

bool CExternalLabVIEWItem::IsEnabled()
{
    return GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kEnable).value_or(false);
}

void CExternalLabVIEWItem::RuntimeInit()
{
    CExternalVirtualHW::RuntimeInit();
    // A second RuntimeInit without RuntimeFinalize finds the old consumer here; it is stopped
    // before the assignment below destroys it.
    if (m_pConsumer)
        m_pConsumer->Stop();
    m_pConsumer = std::make_unique<CKzoLabVIEWSignalConsumer>(this);
    // The name is set before Start so that the consumer has it from the beginning.
    if (const std::optional<std::wstring> strFile =
            GetPropertyValue<std::wstring>(KzoParams::ExternalLabVIEW::kVIFileName))
        m_pConsumer->SetVIFileName(*strFile);
    m_pConsumer->Start(true);
}

void CExternalLabVIEWItem::RuntimeFinalize()
{
    if (m_pConsumer) {
        m_pConsumer->Stop();
        m_pConsumer.reset();
    }
    CExternalVirtualHW::RuntimeFinalize();
}

void CExternalLabVIEWItem::Execute(CKzoPin*, int, void*)
{
    if (!IsEnabled() || !m_pConsumer)
        return;
    CKzoPin* pIn = GetInputPinFromType(kPinExternalLabVIEWDataIn);
    const std::shared_ptr<tagSSignal> pSignal = pIn != nullptr ? pIn->GetData() : nullptr;
    if (!pSignal || pSignal->m_Data.m_nCount == 0)
        return;
    // Read again for each signal, so a file name changed during a run reaches the consumer before
    // the next signal does.
    if (const std::optional<std::wstring> strFile =
            GetPropertyValue<std::wstring>(KzoParams::ExternalLabVIEW::kVIFileName))
        m_pConsumer->SetVIFileName(*strFile);
    m_pConsumer->AddSignal(pSignal);
}

void CExternalLabVIEWItem::OnActivateHardware(CExcite* pExcite)
{
    if (pExcite == nullptr || !GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kEnable).value_or(false) ||
        !GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kWaitForCompletion))
        return;
    if (!m_pConsumer) {
        // Outside a run nobody would serve the request.
        if (pExcite->WaitForComplete(0))
            if (IYodInterface* pYod = KzoInterface::GetYodInterface())
                pYod->NotifyVirtualHWCompletion(pExcite);
        return;
    }
    // Registered before the request is queued, so the consumer already knows the item when it
    // comes to the request.
    m_pConsumer->AddActivateItem(pExcite);
    // The count of 6 passed below is the five letters plus the terminating null.
    const char16_t runVI[6] = {u'R', u'u', u'n', u'V', u'I', u'\0'};
    m_pConsumer->AddSignal(std::make_shared<tagSSignal>(0, 6, SIGNAL_DATA_WCHAR, runVI, 1.0f, L"", L""));
}

bool CExternalLabVIEWItem::WaitForComplete(const KzoParamMap* pProps)
{
    if (pProps == nullptr) {
        return GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kEnable).value_or(false) &&
               GetPropertyValue<bool>(KzoParams::ExternalLabVIEW::kWaitForCompletion).value_or(false);
    }
    // 101 and 102 are the enable and wait parameters; an entry absent from the map counts as
    // false.
    const auto enable = pProps->find(101);
    const auto wait = pProps->find(102);
    return enable != pProps->end() && enable->second.m_vtValue.GetValue<bool>() && wait != pProps->end() &&
           wait->second.m_vtValue.GetValue<bool>();
}

bool CExternalLabVIEWItem::WaitForComplete(int)
{
    // The cast selects the map overload; a plain 0 would call this function again without end.
    return WaitForComplete(static_cast<const KzoParamMap*>(nullptr));
}
