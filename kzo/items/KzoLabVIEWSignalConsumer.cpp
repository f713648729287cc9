/*
 * Feeds queued signals to the controls of a LabVIEW VI and runs the VI on request. Producers only
 * touch the VI name and the activation queue, both under m_mutexActivation; the worker copies what
 * it needs and drops that lock before it calls LabVIEW, so a slow VI does not hold producers up.
 * ProcessSignal ties it together: it takes at most one activation per signal, serves it or checks
 * the VI name, then writes the controls unless the signal is a bare run request.
 */
#include "kzo/items/KzoLabVIEWSignalConsumer.h"

#include <cstring>
#include <vector>

#include "kzo/items/Excite.h"
#include "kzo/items/ExtApplicationData.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/items/LVInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/YodInterface.h"

CKzoLabVIEWSignalConsumer::CKzoLabVIEWSignalConsumer(CExternalLabVIEWItem* pOwner) : m_pOwner(pOwner) {}

// The owner stops the consumer first, so the worker and its connection are gone.
CKzoLabVIEWSignalConsumer::~CKzoLabVIEWSignalConsumer() = default;

void CKzoLabVIEWSignalConsumer::SetVIFileName(const std::wstring& strName)
{
    std::lock_guard lock(m_mutexActivation);
    m_strVIFileName = strName;
}

void CKzoLabVIEWSignalConsumer::AddActivateItem(CExcite* pExcite)
{
    // Appending wakes nobody: a request is taken only when a signal is processed, so it has to be
    // queued before the signal that is to serve it.
    std::lock_guard lock(m_mutexActivation);
    m_activations.push_back(pExcite);
}

bool CKzoLabVIEWSignalConsumer::IsRunVISignal(const tagSSignal& signal)
{
    const tagSSignalData& data = signal.m_Data;
    if (data.m_eType != SIGNAL_DATA_WCHAR || data.GetBuffer() == nullptr || data.m_nCount == 0)
        return false;
    std::u16string text(data.m_nCount, u'\0');
    std::memcpy(text.data(), data.GetBuffer(), size_t{data.m_nCount} * 2);
    // Terminators may be included in m_nCount: RunVI with one trailing zero has a count of 6 and
    // still matches after the strip.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text == u"RunVI";
}

void CKzoLabVIEWSignalConsumer::OnStart()
{
    std::wstring strVI;
    {
        std::lock_guard lock(m_mutexActivation);
        m_activations.clear();
        strVI = m_strVIFileName;
    }
    m_bNotAvailableLogged = false;
    auto pLV = std::make_unique<CLVInterface>();
    pLV->SetVIPath(strVI);
    pLV->OpenVI();
    // The interface is kept even when the VI itself did not open; only a missing application
    // leaves m_pLV null, which ProcessSignal takes as no LabVIEW.
    if (pLV->HasApplication())
        m_pLV = std::move(pLV);
}

void CKzoLabVIEWSignalConsumer::OnStop()
{
    // CloseVI comes first because it needs the VI reference, which a successful CloseLV drops
    // together with the application.
    if (m_pLV) {
        m_pLV->CloseVI();
        m_pLV->CloseLV();
    }
    m_pLV.reset();
}

CExcite* CKzoLabVIEWSignalConsumer::TakeActivateItem()
{
    std::lock_guard lock(m_mutexActivation);
    if (m_activations.empty())
        return nullptr;
    CExcite* pExcite = m_activations.front();
    m_activations.pop_front();
    return pExcite;
}

void CKzoLabVIEWSignalConsumer::CheckFileNameChange()
{
    std::wstring strVI;
    {
        std::lock_guard lock(m_mutexActivation);
        strVI = m_strVIFileName;
    }
    if (m_pLV->GetVIPath() == strVI)
        return;
    m_pLV->CloseVI();
    m_pLV->SetVIPath(strVI);
    m_pLV->OpenVI();
}

void CKzoLabVIEWSignalConsumer::NotifyCompletion(CExcite* pExcite)
{
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->NotifyVirtualHWCompletion(pExcite);
}

void CKzoLabVIEWSignalConsumer::ServeActivation(CExcite* pExcite)
{
    CKzoParam path;
    // Without a text property the name set earlier stays in force. SetVIFileName and
    // CheckFileNameChange each take m_mutexActivation, which is not recursive, so it must not be
    // held here.
    if (pExcite->GetHWProperty(KzoParams::ExternalLabVIEW::kVIFileName, path, -1) && path.m_vtValue.vt == KYV_BSTR)
        SetVIFileName(path.m_vtValue.GetString());
    CheckFileNameChange();
    // A waiting activation runs the VI with async 0 and is answered after RunVI returns, even when
    // that call failed; the others run with async 1 and get no answer.
    const bool bWait = pExcite->WaitForComplete(0);
    m_pLV->RunVI(bWait ? 0 : 1);
    if (bWait)
        NotifyCompletion(pExcite);
}

void CKzoLabVIEWSignalConsumer::ProcessSignal(std::shared_ptr<tagSSignal> pSignal)
{
    CExcite* pExcite = TakeActivateItem();
    if (!m_pLV) {
        // A waiting activation must still end, or the procedure would hang.
        if (pExcite != nullptr && pExcite->WaitForComplete(0))
            NotifyCompletion(pExcite);
        if (!m_bNotAvailableLogged) {
            m_bNotAvailableLogged = true;
            KzoInterface::Log(L"LabVIEW not available");
        }
        return;
    }
    if (pExcite != nullptr)
        ServeActivation(pExcite);
    else
        CheckFileNameChange();
    if (!pSignal || IsRunVISignal(*pSignal))
        return;
    if (m_pOwner != nullptr && m_pOwner->IsEnabled())
        WriteControls(*pSignal);
}

void CKzoLabVIEWSignalConsumer::WriteControls(const tagSSignal& signal)
{
    // The results of the writes are ignored, so one that fails does not keep the later controls
    // from being set.
    tagExtApplicationData block;
    CExternalApplicationItem::PackSignal(signal, block);
    const std::vector<int32_t>& samples = block.m_vecSamples;
    m_pLV->SetControlValue(L"Time Stamp", uint64_t{signal.m_ullTimeStamp});
    m_pLV->SetControlValue(L"Interval", signal.GetInterval());
    m_pLV->SetControlValue(L"Gain", signal.m_Data.m_fGain);
    m_pLV->SetControlValue(L"Label", signal.m_Data.m_strLabel);
    m_pLV->SetControlValue(L"Unit", signal.m_Data.m_strUnit);
    m_pLV->SetControlValue(L"Data Size", uint32_t{signal.m_Data.m_nCount});
    m_pLV->SetControlValue(L"Data", CILUtility::GetVariantFromArray(static_cast<uint32_t>(samples.size()),
                                                                    samples.data()));
}
