// The PLL memory scope on the PC's side: arming it with its receiver bound, starting the
// transfer when the controller has the buffer ready, and closing it; and the waveform download
// and the allocation-table reset, which also load the controller from files.
//
// Locks: m_csMemScope around each scope operation (re-entrant: arming closes an earlier arming
// under it), m_csCommand per line inside. StartMemScopeTransfer runs on the notification
// receiver's processing thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/items/Excite.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_memscope {

// The controller marks a failed file operation with this in its reply.
constexpr std::string_view kFileErrorMark = ":1";

// A text that stays one Forth string: no quote ends it early and no control character splits
// the line.
bool IsSafeForthString(std::wstring_view text)
{
    for (const wchar_t c : text) {
        if (c == L'"' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

}  // namespace hix_memscope

using namespace hix_memscope;

int CLumoHWInterface::ArmMemoryScope(CExcite* pExcite)
{
    CKzoItem* pScope = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    if (pScope == nullptr)
        return kNoActivationTarget;
    platform::CriticalSection::Lock lock(m_csMemScope);
    CMemScopeDataReceiver& receiver = MemScopeReceiver();
    if (m_nMemScopeState.load() != 0)
        CloseMemoryScope();
    if (auto* pPllScope = dynamic_cast<CPllMemoryScope*>(pScope))
        pPllScope->OnArmMemscope(pExcite);
    const int nPort = GetPortSettings().nMemScopeDataPort;
    receiver.ConfigureMemScope(pScope, nPort);
    int nResult = receiver.Bind(nPort);
    // A socket still bound from an earlier arming is the one wanted.
    if (nResult == SocketResult::kReceiveSocketOpen)
        nResult = SocketResult::kDone;
    if (nResult != SocketResult::kDone)
        return nResult;
    m_nMemScopeState = 1;
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    if (pGenerator == nullptr)
        return nResult;
    CommandList lines;
    CForthCommandGenerator::GetMemScopeCommands(pExcite, pScope, *pGenerator, lines, false);
    for (const std::wstring& strLine : lines)
        ExecuteCommand(strLine, true, true);
    return nResult;
}

int CLumoHWInterface::StartMemScopeTransfer(uint32_t nFirst, uint32_t nSecond)
{
    platform::CriticalSection::Lock lock(m_csMemScope);
    if (m_nMemScopeState.load() != 1)
        return kMemScopeNotArmed;
    CMemScopeDataReceiver* pReceiver = nullptr;
    {
        std::lock_guard making(m_mutexMemScopeReceiver);
        pReceiver = m_pMemScopeReceiver.get();   // once made, it lives as long as this interface
    }
    if (pReceiver == nullptr)
        return kNoMemScopeReceiver;
    pReceiver->SetTotalWords((uint64_t{nSecond} << 32) | nFirst);
    pReceiver->SetHWInterface(this);
    pReceiver->SetEnabled(true);
    pReceiver->StartProcessing();
    const int nResult = pReceiver->StartReceiving();
    m_nMemScopeState = 2;
    ExecuteCommand(L"trec1 scope-sendbuf", true, true);
    return nResult;
}

int CLumoHWInterface::CloseMemoryScope()
{
    platform::CriticalSection::Lock lock(m_csMemScope);
    CMemScopeDataReceiver* pReceiver = nullptr;
    {
        std::lock_guard making(m_mutexMemScopeReceiver);
        pReceiver = m_pMemScopeReceiver.get();
    }
    if (pReceiver == nullptr)
        return kNoMemScopeReceiver;
    if (m_nMemScopeState.load() == 0)
        return kMemScopeNotArmed;
    ExecuteCommand(L"trec1 scope-close", true, true);
    pReceiver->StopReceiving();
    pReceiver->StopProcessing();
    pReceiver->ClearReceiveQueue();
    ExecuteCommand(L"0 waitformemscope !", true, true);
    m_nMemScopeState = 0;
    return kDone;
}

bool CLumoHWInterface::DownloadAWGBinFile(const std::wstring& strPath)
{
    if (!IsSafeForthString(strPath)) {
        ICommunicationLayer::LogMessage(L"Waveform file not loaded: its path holds a quote or a control character");
        return false;
    }
    const std::wstring lines[] = {
        platform::Format(L"s\" %s\" file>buf PTG-AWG buf>awg", strPath.c_str()),
        platform::Format(L"s\" %s\" file>buf PTG-oAWG buf>awg", strPath.c_str()),
    };
    for (const std::wstring& strLine : lines) {
        if (platform::ToWindows1252(strLine).size() > kMaxCommandBytes) {
            ICommunicationLayer::LogMessage(L"Waveform file not loaded: its path makes a line over %d bytes",
                                            static_cast<int>(kMaxCommandBytes));
            return false;
        }
    }
    std::lock_guard lock(m_csConfig);
    bool bLoaded = true;
    for (const std::wstring& strLine : lines) {
        const std::optional<std::string> reply = ExecuteCommand(strLine, true, true);
        if (!reply || reply->find(kFileErrorMark) != std::string::npos)
            bLoaded = false;
    }
    return bLoaded;
}

void CLumoHWInterface::ResetForthAllocationTable()
{
    ExecuteCommand(L"allocseg-end to dictionary-end alloctbl off", true, true);
    ExecuteCommand(L"path-init", true, true);
    ExecuteCommand(platform::Format(L"s\" %s\" fpath only-path", L"KyvTechnology"), true, true);
}
