/*
 * Keeps the one wrapper object, the list of open analysis frames and the window records they use.
 * OpenPanel checks the session file, takes a free record, has the registered creator build the
 * frame, lists it and then brings it up to date with the stored load-image request, the
 * preferences and the session. Browser updates and private messages reach the frames through
 * ForEachFrame, which skips windows Qt has already deleted. A frame leaves through
 * RemoveOrqFromList, which postpones the deletion. Frame numbers grow with each successful opening
 * and start again at 1 once the list is empty.
 */
#include "orvane/image/OrqWrapper.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <QCoreApplication>
#include <QWidget>

#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "ovik/TXmlReader.h"
#include "platform/Files.h"

namespace orq_wrapper {

OrqAnalysisFrameCreator& Creator()
{
    // A function-local static is built on first use, so a creator can be registered while other
    // static objects are still being initialised.
    static OrqAnalysisFrameCreator creator;
    return creator;
}

}  // namespace orq_wrapper

bool COrqWrapper::IsSessionFile(const std::wstring& path)
{
    CTXmlReader reader;
    if (path.empty() || reader.Open(path.c_str()) != 1)
        return false;
    void* document = reader.GetCurrentNode();
    if (!reader.SetFirstChild() || reader.GetCurrentNode() == document)
        return false;
    do {
        // In a do-while loop, continue goes on to the reader.Next() test, so comments or
        // declarations before the root are passed over. The first element found decides the
        // answer.
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        std::wstring name;
        reader.GetNodeName(name);
        return name == L"OrqSession";
    } while (reader.Next());
    return false;
}

std::unique_ptr<COrqWrapper> COrqWrapper::ms_pInstance;
int COrqWrapper::ms_nOrqCount = 1;
tagDataAnalysisWindow* COrqWrapper::ms_pNextWindowRecord = nullptr;

COrqWrapper* COrqWrapper::GetInstance()
{
    // The constructor is private, so std::make_unique could not call it.
    if (!ms_pInstance)
        ms_pInstance.reset(new COrqWrapper());
    return ms_pInstance.get();
}

void COrqWrapper::Destroy()
{
    ms_pInstance.reset();
}

COrqWrapper::~COrqWrapper()
{
    // Frames still listed go with the wrapper; those Qt deleted already (or all, once the
    // application is gone) are only forgotten.
    std::vector<SFrame> frames = std::move(m_frames);
    for (SFrame& entry : frames) {
        if (entry.widget.isNull() || QCoreApplication::instance() == nullptr)
            static_cast<void>(entry.frame.release());
    }
    // Deletes the frames still owned here inside the destructor body, while m_windowRecords
    // exists. The frames were given references to those records.
    frames.clear();
    ms_pNextWindowRecord = nullptr;
    ms_nOrqCount = 1;
}

void COrqWrapper::SetFrameCreator(OrqAnalysisFrameCreator creator)
{
    orq_wrapper::Creator() = std::move(creator);
}

// Prefers the record already marked as next, then the first one not in use, and adds a new one
// last. A reused record keeps its stored contents, which OpenPanel passes to the new frame. Each
// record is allocated separately, so growing the vector does not move one that a frame refers to.
tagDataAnalysisWindow& COrqWrapper::TakeWindowRecord()
{
    if (ms_pNextWindowRecord == nullptr || ms_pNextWindowRecord->bInUse) {
        const auto free = std::find_if(m_windowRecords.begin(), m_windowRecords.end(),
                                       [](const auto& record) { return !record->bInUse; });
        if (free != m_windowRecords.end()) {
            ms_pNextWindowRecord = free->get();
        } else {
            m_windowRecords.push_back(std::make_unique<tagDataAnalysisWindow>());
            ms_pNextWindowRecord = m_windowRecords.back().get();
        }
    }
    tagDataAnalysisWindow& record = *ms_pNextWindowRecord;
    record.bInUse = TRUE;
    ms_pNextWindowRecord = nullptr;
    return record;
}

IOrqAnalysisFrame* COrqWrapper::OpenPanel(const std::wstring* path, int noSession, int browse)
{
    // A null path becomes an empty name, which IsSessionFile refuses.
    const std::wstring file = path != nullptr ? *path : std::wstring();
    if (noSession == 0 && !IsSessionFile(file)) {
        GetUserDialogs().MessageBox(nullptr, kNoSessionInfo, L"", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (!orq_wrapper::Creator())
        return nullptr;
    tagDataAnalysisWindow& record = TakeWindowRecord();
    std::unique_ptr<IOrqAnalysisFrame> made = orq_wrapper::Creator()(*this, record, ms_nOrqCount);
    if (!made || made->GetFrameWidget() == nullptr) {
        // Gives the record back for the next attempt. The frame count has not been raised yet, so
        // the failed attempt uses up no number either.
        record.bInUse = FALSE;
        return nullptr;
    }
    // The plain pointer is needed because made is empty once the list has taken ownership.
    IOrqAnalysisFrame* frame = made.get();
    // Saved tool bars count from 0 and frames from 1, so frame 1 loads index 0.
    frame->LoadToolBarState(ms_nOrqCount - 1);
    frame->ApplyWindowRecord(record);
    frame->GetFrameWidget()->showMaximized();
    m_frames.push_back({std::move(made), frame->GetFrameWidget()});
    if (browse != 0)
        frame->OpenBrowser(file);
    ++ms_nOrqCount;
    // Brings the new frame level with those that received the last request when it arrived. Before
    // any request both values are 0.
    SendPrivateMessage(frame->GetFrameWidget(), WM_LOAD_IMAGE_NW, static_cast<WPARAM>(m_nLoadImageW), m_nLoadImageL);

    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    prefs.SetConfFile((GetProgramFolder() / CAppPrefPersistence::CONF_FILE_NAME).wstring());
    if (!prefs.ReadFile())
        prefs.InitCLUT();
    // The session is read last, when the frame is listed and the preferences are loaded.
    if (noSession == 0)
        frame->ReadSessionFile(file);
    return frame;
}

void COrqWrapper::GetPathName(std::wstring& path) const
{
    path = platform::ProgramFolder().wstring();
}

// Calls the frames in list order. A frame removed during the walk may still be called:
// RemoveOrqFromList only schedules the deletion, so the copied pointer stays valid until Qt
// carries it out.
template <class Call>
void COrqWrapper::ForEachFrame(Call call) const
{
    // A frame may leave the list while it is called: walk a copy.
    std::vector<IOrqAnalysisFrame*> frames;
    for (const SFrame& entry : m_frames)
        if (!entry.widget.isNull())
            frames.push_back(entry.frame.get());
    for (IOrqAnalysisFrame* frame : frames)
        call(*frame);
}

std::vector<IOrqAnalysisFrame*> COrqWrapper::GetFrames() const
{
    std::vector<IOrqAnalysisFrame*> frames;
    ForEachFrame([&](IOrqAnalysisFrame& frame) { frames.push_back(&frame); });
    return frames;
}

void COrqWrapper::UpdateBrowserSettings(BOOL reloadThumbnails)
{
    ForEachFrame([&](IOrqAnalysisFrame& frame) { frame.UpdateBrowserSettings(reloadThumbnails); });
}

void COrqWrapper::UpdateBrowserFileAdded(const std::wstring& path, int mode)
{
    if (mode == 0) {
        ForEachFrame([&](IOrqAnalysisFrame& frame) { frame.BrowserFileAdded(path); });
        return;
    }
    // wstring::copy adds no terminator, so the zeroed array supplies it: a path of 300 characters
    // is sent as its first 259 and a zero. The buffer ends with this method, so a receiver that
    // needs the path later must copy it.
    wchar_t copy[kMaxMessagePath] = {};
    path.copy(copy, kMaxMessagePath - 1);
    ForEachFrame([&](IOrqAnalysisFrame& frame) {
        SendPrivateMessage(frame.GetFrameWidget(), WM_PARTIAL_FILE_ADDED, reinterpret_cast<WPARAM>(copy), mode);
    });
}

void COrqWrapper::UpdateBrowserTmpFolderAdded(const std::wstring& path)
{
    ForEachFrame([&](IOrqAnalysisFrame& frame) {
        SendPrivateMessage(frame.GetFrameWidget(), WM_TEMP_FOLDER_ADDED, reinterpret_cast<WPARAM>(path.c_str()), 0);
    });
}

void COrqWrapper::UpdateBrowserThumbNail(CKyvPage* page)
{
    ForEachFrame([&](IOrqAnalysisFrame& frame) { frame.UpdateBrowserThumbNail(page); });
}

void COrqWrapper::UpdateBrowserDefaultSavePath()
{
    ForEachFrame([](IOrqAnalysisFrame& frame) { frame.UpdateBrowserDefaultSavePath(); });
}

void COrqWrapper::UpdateBrowserTempPath()
{
    ForEachFrame([](IOrqAnalysisFrame& frame) { frame.UpdateBrowserTempPath(); });
}

void COrqWrapper::InvalidateImageWnd()
{
    for (const QPointer<QWidget>& window : COrvaneDlg::GetInstance()->GetOrq2DImageWindowList()) {
        // update() only schedules a repaint, so several calls before the event loop runs merge
        // into one.
        if (!window.isNull())
            window->update();
    }
}

void COrqWrapper::OnImageLoadNW(int wParam, int lParam)
{
    // Stored before sending, so a frame that asks through GetLoadImageRequest during the walk sees
    // the new values, and OpenPanel can pass them to later frames.
    m_nLoadImageW = wParam;
    m_nLoadImageL = lParam;
    ForEachFrame([&](IOrqAnalysisFrame& frame) {
        SendPrivateMessage(frame.GetFrameWidget(), WM_LOAD_IMAGE_NW, static_cast<WPARAM>(wParam), lParam);
    });
}

void COrqWrapper::GetLoadImageRequest(int& wParam, int& lParam) const
{
    wParam = m_nLoadImageW;
    lParam = m_nLoadImageL;
}

void COrqWrapper::SetOrqExportPersistance()
{
    int index = 0;
    // The index counts frames whose windows still live, not frame numbers: if frames 1 and 3
    // remain, they save as 0 and 1.
    ForEachFrame([&](IOrqAnalysisFrame& frame) { frame.SaveToolBarState(index++); });
}

void COrqWrapper::RemoveOrqFromList(IOrqAnalysisFrame* frame)
{
    const auto found =
        std::find_if(m_frames.begin(), m_frames.end(), [&](const SFrame& entry) { return entry.frame.get() == frame; });
    if (found != m_frames.end()) {
        // The frame may be in its own close handler: Qt deletes it once that has returned.
        IOrqAnalysisFrame* leaving = found->frame.release();
        // Ownership was released above because erasing the entry would otherwise delete the frame
        // at once, perhaps inside its own handler. When Qt has already deleted the window, nothing
        // is left to delete.
        if (!found->widget.isNull())
            found->widget->deleteLater();
        else
            static_cast<void>(leaving);
        m_frames.erase(found);
    }
    // While other frames remain the count goes on: with 1 and 2 open, closing 1 still makes the
    // next frame 3.
    if (m_frames.empty())
        ms_nOrqCount = 1;
}
