#include "kzo/items/MeasureSaveWZ4.h"

#include "kzo/model/KzoPin.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvPage.h"

namespace fs = std::filesystem;

CMeasureSaveWZ4::CMeasureSaveWZ4(const CMeasureSaveWZ4& other) : CConvertToWZ4Item(other), IItemRef(other) {}

CMeasureSaveWZ4& CMeasureSaveWZ4::operator=(const CMeasureSaveWZ4& other)
{
    if (this != &other) {
        CConvertToWZ4Item::operator=(other);
        ClearPageList(m_lstHeldPages);
        m_nCallCount = 0;
        m_bSaveAtEnd = false;
        m_bRBFileHeld = false;
        m_strHeldRBFile.clear();
    }
    return *this;
}

CMeasureSaveWZ4::~CMeasureSaveWZ4()
{
    ClearPageList(m_lstHeldPages);
}

bool CMeasureSaveWZ4::CountSharedCall()
{
    ++m_nCallCount;
    if (m_nCallCount < m_nRefCount)
        return false;
    m_nCallCount = 0;
    return true;
}

void CMeasureSaveWZ4::RuntimeInit()
{
    if (!CountSharedCall())
        return;
    CConvertToWZ4Item::RuntimeInit();
    m_bSaveAtEnd = false;
    m_bRBFileHeld = false;
    m_strHeldRBFile.clear();
}

void CMeasureSaveWZ4::RuntimeFinalize()
{
    if (CountSharedCall())
        CConvertToWZ4Item::RuntimeFinalize();
}

void CMeasureSaveWZ4::OnProcedureStart()
{
    if (!CountSharedCall())
        return;
    CConvertToWZ4Item::OnProcedureStart();
    m_bRBFileHeld = false;
    m_strHeldRBFile.clear();
}

void CMeasureSaveWZ4::OnProcedureStop()
{
    CountSharedCall();
}

void CMeasureSaveWZ4::OnMeasureStart()
{
    m_bSaveAtEnd = false;
}

void CMeasureSaveWZ4::OnMeasureStop() {}

int32_t CMeasureSaveWZ4::GetPinBit(CKzoPin* pPin)
{
    if (pPin == nullptr)
        return -1;
    const EKzoPinType t = pPin->GetType();
    if (t >= 617 && t <= 631)
        return (t - 617) / 2;
    if (t >= 657 && t <= 675)
        return (t - 657) / 2 + 8;
    if (t >= 925 && t <= 947)
        return (t - 925) / 2 + 18;
    if (t >= 955 && t <= 1073)
        return (t - 955) / 2 + 30;
    if (t >= 1075 && t <= 1433)
        return (t - 1075) / 2 + 90;
    return -1;
}

void CMeasureSaveWZ4::SendSaveAtEndDone()
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_SAVE_AT_END_DONE, 0, nullptr, &sender);
}

void CMeasureSaveWZ4::SaveSignalPages()
{
    // The user interface saves the held pages on its own thread.
    platform::CriticalSection::Lock lock(GetLock());
    if (m_lstPages.empty())
        return;
    if (GetBoolProperty(kSaveFiles) || m_bSaveAtEnd) {
        const bool bSaveAtEnd = m_bSaveAtEnd.exchange(false);
        if (SavePageList(m_lstPages)) {
            if (bSaveAtEnd)
                SendSaveAtEndDone();
            ClearPageList(m_lstPages);
            return;
        }
        // Refused: the measurement is held, so the user can save it once the name is mended.
    }
    ClearPageList(m_lstHeldPages);
    m_lstHeldPages.splice(m_lstHeldPages.end(), m_lstPages);
}

void CMeasureSaveWZ4::RBSaveWZ4File()
{
    if (!GetBoolProperty(kSaveFiles) && !m_bSaveAtEnd) {
        m_bRBFileHeld = true;
        m_strHeldRBFile = CRingBuffer::GetInstance()->GetCurrentRBFileName();
        ClearPageList(m_lstPages);
        return;
    }
    const bool bSaveAtEnd = m_bSaveAtEnd;
    m_bSaveAtEnd = false;
    const std::wstring strCurrent = CRingBuffer::GetInstance()->GetCurrentRBFileName();
    if (MoveOmbrixWZ4File()) {
        m_bRBFileHeld = false;
        m_strHeldRBFile.clear();
        if (bSaveAtEnd)
            SendSaveAtEndDone();
    } else if (!strCurrent.empty()) {
        // The file stays in the ring-buffer folder: held, so the user can still save it.
        m_bRBFileHeld = true;
        m_strHeldRBFile = strCurrent;
    }
    ClearPageList(m_lstPages);
}

bool CMeasureSaveWZ4::HaveHoldedPages() const
{
    platform::CriticalSection::Lock lock(GetLock());
    return m_rbSettings.bEnabled ? m_bRBFileHeld : !m_lstHeldPages.empty();
}

void CMeasureSaveWZ4::SaveHoldedPages()
{
    // The data path replaces the held pages when a measurement ends.
    platform::CriticalSection::Lock lock(GetLock());
    if (!m_lstHeldPages.empty()) {
        // Pages whose file name was refused stay held for another try.
        if (SavePageList(m_lstHeldPages))
            ClearPageList(m_lstHeldPages);
        return;
    }
    if (!m_rbSettings.bEnabled || !m_bRBFileHeld)
        return;
    const std::wstring strHeld = m_strHeldRBFile;
    std::error_code ec;
    const fs::path held = platform::FromStoredPath(strHeld);
    if (strHeld.empty() || !fs::is_regular_file(held, ec)) {
        // Gone, deleted as the ring buffer's oldest: nothing is left to hold.
        m_bRBFileHeld = false;
        m_strHeldRBFile.clear();
        ReportFileNameFailure(strHeld);
        return;
    }
    bool bMoved = false;
    CRingBuffer* pRing = CRingBuffer::GetInstance();
    if (strHeld == pRing->GetCurrentRBFileName()) {
        // Still the ring buffer's last file, closed at the end of the measurement.
        bMoved = MoveOmbrixWZ4File();
    } else {
        // A later measurement opened another file: move exactly the held one.
        const std::wstring strName = GetFileName();
        if (!strName.empty()) {
            const fs::path dest = platform::FromStoredPath(strName);
            fs::create_directories(dest.parent_path(), ec);
            bMoved = platform::MoveFileNoReplace(held, dest);
        }
        if (!bMoved)
            ReportFileNameFailure(strName);
    }
    // A file that could not be moved stays held for another try.
    if (bMoved) {
        m_bRBFileHeld = false;
        m_strHeldRBFile.clear();
    }
}
