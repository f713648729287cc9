/*
 * Owns the frame window of one image display and ties it to the display's number, title, lifetime
 * and saved session. Create builds the frame and takes a number, InitialShow centres and shows it,
 * and a close by the user comes back through closeEvent as a deferred Close of the display. The
 * frame pointer is read and swapped under m_frameLock, and once the frame is gone the methods that
 * need it do nothing or return 0.
 */
#include "app/ImageChDispUI.h"

#include <vector>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/ChDispDataItem.h"
#include "app/ChannelDisplay.h"
#include "app/LumoRootNode.h"
#include "app/UiHandOff.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

int CImageChDispUI::ms_nDisplayLastId = 1;

CImageChDispFrameWnd::CImageChDispFrameWnd(CImageChDispUI* pDisplay) : m_pDisplay(pDisplay)
{
    SetHideOnClose(false);
    App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

CImageChDispFrameWnd::~CImageChDispFrameWnd()
{
    // Peek may give null, and then there is no root node to leave.
    if (App::CLumoRootNode* pRoot = App::CLumoRootNode::Peek())
        pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

const EVENT_CONNECTION& CImageChDispFrameWnd::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CImageChDispFrameWnd::OnColourTablesReloaded>(CMutationEvent::DOMDataModified, 0,
                                                                  App::NLumoRootEvent::ColourTablesReloaded,
                                                                  App::NLumoRootEvent::ColourTablesReloaded),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CRTImageDisplayFrameWnd>(entries);
    return connection;
}

const EVENT_CONNECTION* CImageChDispFrameWnd::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CImageChDispFrameWnd::OnColourTablesReloaded(CMutationEvent& event)
{
    CImageManipControlBar* pBar = GetImageManipBar();
    CImageManipulationSheet* pSheet = pBar != nullptr ? pBar->GetSheet() : nullptr;
    if (pSheet == nullptr)
        return;
    if (CColorMappingPage* pPage = pSheet->GetColorMappingPage())
        pPage->OnPrmFileChange(event);
    if (CHSVColorWheelPage* pPage = pSheet->GetColorWheelPage())
        pPage->OnPrmFileChange(event);
}

void CImageChDispFrameWnd::closeEvent(QCloseEvent* event)
{
    CRTImageDisplayFrameWnd::closeEvent(event);
    // DestroyFrame clears m_pDisplay before the frame goes, so a frame its display is already
    // taking down does not ask for a second close.
    if (!event->isAccepted() || m_pDisplay == nullptr)
        return;
    // The frame goes with its display, once the close event is over.
    const CTRefPtr<CChDispUI> pDisplay(m_pDisplay);
    // The lambda holds its own reference to the display and nothing of the frame: Close destroys
    // the frame, and the last other reference may be dropped before the timer fires.
    QTimer::singleShot(0, [pDisplay] { pDisplay->Close(); });
}

CImageChDispUI::CImageChDispUI()
{
    m_nChannelType = CHANNEL_TYPE_IMAGE;
}

CImageChDispUI::~CImageChDispUI()
{
    DestroyFrame();
}

CImageChDispFrameWnd* CImageChDispUI::GetFrame() const
{
    std::lock_guard lock(m_frameLock);
    return m_pFrame.get();
}

CWnd* CImageChDispUI::GetWnd()
{
    return GetFrame();
}

// The function runs with the lock held, so DestroyFrame waits until it returns, and it receives
// null when there is no frame. It must not call back into GetFrame or DestroyFrame: the mutex is
// not recursive.
void CImageChDispUI::WithWnd(const std::function<void(CWnd*)>& function)
{
    std::lock_guard lock(m_frameLock);
    function(m_pFrame.get());
}

int CImageChDispUI::Create(CChDispDataItem* pItem, int nArg)
{
    if (GetFrame() != nullptr)
        return 0;
    {
        std::lock_guard lock(m_frameLock);
        m_pFrame = std::make_unique<CImageChDispFrameWnd>(this);
    }
    m_pDataItem = pItem;
    // The number is set before the base class's Create, but the counter moves on only after that
    // succeeds, so a failed creation uses up no number. With the counter at 3, this display
    // becomes 3 and the next one 4.
    m_nDisplayNumber = ms_nDisplayLastId;
    if (pItem != nullptr)
        SetName(pItem->GetDisplayName().empty() ? pItem->GetName() : pItem->GetDisplayName());
    if (CChDispUI::Create(pItem, nArg) == 0)
        return 0;
    ++ms_nDisplayLastId;
    return 1;
}

// For a name "Height", number 2, parent "Trace" and group "Scan" the result is "Scan Trace Height
// 2"; without the outer group it is "Trace Height 2", and without a data item or parent just
// "Height 2".
std::wstring CImageChDispUI::GetName() const
{
    const std::wstring strName = CChDispUI::GetName();
    CChDispDataItemGroup* pParent = m_pDataItem != nullptr ? m_pDataItem->GetParent() : nullptr;
    if (pParent == nullptr)
        return platform::Format(L"%s %d", strName.c_str(), m_nDisplayNumber);
    if (CChDispDataItemGroup* pGroup = pParent->GetParent())
        return platform::Format(L"%s %s %s %d", pGroup->GetName().c_str(), pParent->GetName().c_str(), strName.c_str(),
                                m_nDisplayNumber);
    return platform::Format(L"%s %s %d", pParent->GetName().c_str(), strName.c_str(), m_nDisplayNumber);
}

void CImageChDispUI::UpdateDisplayText()
{
    if (CImageChDispFrameWnd* pFrame = GetFrame())
        pFrame->setWindowTitle(QString::fromStdWString(GetName()));
}

int CImageChDispUI::InitialShow()
{
    CImageChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    UpdateDisplayText();
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        // Centring uses the geometry with the window frame, in the area the desktop leaves free.
        QRect rect = pFrame->frameGeometry();
        rect.moveCenter(pScreen->availableGeometry().center());
        pFrame->move(rect.topLeft());
    }
    pFrame->show();
    return 1;
}

int CImageChDispUI::Show()
{
    CImageChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    pFrame->showNormal();
    pFrame->raise();
    pFrame->activateWindow();
    return 1;
}

int CImageChDispUI::IsShown()
{
    CImageChDispFrameWnd* pFrame = GetFrame();
    return pFrame != nullptr && pFrame->isVisible() ? 1 : 0;
}

int CImageChDispUI::OnChangeChannelName(CChDispDataItem* /*pItem*/, const std::wstring& /*strName*/)
{
    // The name arguments are ignored, as the title is built afresh from GetName. The queued call
    // holds a reference, so the display outlives the wait, and looks for the frame again when it
    // runs.
    if (GetFrame() == nullptr)
        return 0;
    // Nothing for a window that went meanwhile.
    App::RunOnUiThread([pSelf = CTRefPtr<CChDispUI>(this)] {
        auto* pDisplay = static_cast<CImageChDispUI*>(pSelf.Get());
        if (pDisplay->GetFrame() != nullptr)
            pDisplay->UpdateDisplayText();
    });
    return 1;
}

// The pointer is taken out under the lock, but the frame is destroyed after the lock is released,
// when the local goes out of scope. Code run by the frame's destruction can therefore call
// GetFrame, which already gives null. A second call finds nothing and does no harm.
void CImageChDispUI::DestroyFrame()
{
    std::unique_ptr<CImageChDispFrameWnd> pFrame;
    {
        std::lock_guard lock(m_frameLock);
        pFrame = std::move(m_pFrame);
    }
    if (pFrame)
        pFrame->SetDisplay(nullptr);
}

int CImageChDispUI::CloseWindow()
{
    DestroyFrame();
    return 1;
}

int CImageChDispUI::CloseIfEmpty()
{
    DestroyFrame();
    return CChDispUI::CloseIfEmpty();
}

int CImageChDispUI::Close()
{
    // Leaving the data item and the list can drop the last outside reference, so this one keeps
    // the object alive to the end of the method.
    const CTRefPtr<CChDispUI> keep(this);
    DestroyFrame();
    CChDispUI::Close();
    m_pDataItem = nullptr;
    std::vector<CTRefPtr<CChDispUI>> others;
    if (CChannelDisplay* pManager = CChannelDisplay::Peek()) {
        if (pManager->GetDisplayArray(others, CHANNEL_TYPE_IMAGE) == 0)
            ResetLastDisplayId();
    }
    return 1;
}

int CImageChDispUI::ResetLastDisplayId()
{
    ms_nDisplayLastId = 1;
    return 1;
}

int CImageChDispUI::WritePersistence(CTXmlWriter& writer)
{
    CImageChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    std::unique_ptr<CQuonImageWndSession> pSession = pFrame->GetSession();
    if (!pSession)
        return 0;
    // ReadPersistence looks for the same node name; the two must change together.
    pSession->SetNodeName(L"Persistence");
    pSession->WriteXml(writer);
    return 1;
}

int CImageChDispUI::ReadPersistence(CTXmlReader& reader, const CChDispFileData& /*fileData*/)
{
    CImageChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    CQuonImageWndSession session;
    session.SetNodeName(L"Persistence");
    session.ReadXml(reader);
    pFrame->SetSession(session);
    return 1;
}
