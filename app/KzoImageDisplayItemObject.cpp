/*
 * Connects an image item of the diagram to one real-time image frame, which the first ShowDisplay
 * makes and later calls reuse. OnItemCallback passes new pages and line counts straight to the
 * frame from the notifying thread, and queues title changes to the user-interface thread. Both
 * threads reach the frame through m_pFrame, so each read or change of that pointer takes
 * m_frameMutex. A session read while there is no frame stays with the base class until ShowDisplay
 * makes the frame and hands it over.
 */
#include "app/KzoImageDisplayItemObject.h"

#include <memory>
#include <new>
#include <string>

#include <QString>

#include "app/UIIHLFile.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "ovik/TXmlReader.h"
#include "qmvfileformat/ImagePage.h"

namespace App {

namespace {

constexpr int kImageNewPage = 1001;
constexpr int kImageLinesAdded = 1003;
constexpr int kImagePinLabelChanged = 1011;
// Compared with pData, which carries the identifier of the changed parameter as an integer here
// and is not dereferenced.
constexpr intptr_t kImageNameParam = 1;

}  // namespace

const CTType CKzoImageDisplayItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                      L"CKzoImageDisplayItemObject",
                                                      &CKzoImageDisplayItemObject::CreateObject);
const CTType CKzoImageDisplayItemObjectTool::ms_ClassType(&CKzoDisplayItemObjectTool::GetClassType(),
                                                          L"CKzoImageDisplayItemObjectTool",
                                                          &CKzoImageDisplayItemObjectTool::CreateObject);

CKzoImageDisplayItemObject::~CKzoImageDisplayItemObject()
{
    // Taking the lock waits for a notifying thread that is still inside a frame call. The frame is
    // not deleted here, only forgotten.
    std::lock_guard lock(m_frameMutex);
    m_pFrame = nullptr;
}

CTDObjectTool* CKzoImageDisplayItemObject::CreateObjectTool() const
{
    // A failed allocation is answered with null, not passed on as an exception.
    try {
        return new CKzoImageDisplayItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoImageDisplayItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoImageDisplayItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CRTImageDisplayFrameWnd* CKzoImageDisplayItemObject::GetFrame() const
{
    // The lock covers the read of the pointer only, not what the caller does with it afterwards.
    // That suits the user-interface thread; a notifying thread has to hold the mutex across its
    // whole frame call, as OnItemCallback does.
    std::lock_guard lock(m_frameMutex);
    return m_pFrame;
}

void CKzoImageDisplayItemObject::OnDisplayWindowGoing()
{
    // A frame call in progress on a notifying thread ends before the pointer is cleared, and later
    // ones find null and do nothing. The next ShowDisplay then makes a new frame.
    std::lock_guard lock(m_frameMutex);
    m_pFrame = nullptr;
}

EKzoPinType CKzoImageDisplayItemObject::GetImagePinType() const
{
    return GetItemType() == kItemMeasureImage ? kPinMeasureImageImageIn : kPinDisplay3DImageIn;
}

std::wstring CKzoImageDisplayItemObject::GetDisplayTitle() const
{
    if (!m_pItem)
        return {};
    // An input without a label counts like a missing input: label "Topo" on item "Display 1" gives
    // "Topo", an empty label gives "Display 1".
    if (const CKzoPin* pPin = m_pItem->GetInputPinFromType(GetImagePinType())) {
        if (!pPin->GetLabel().empty())
            return pPin->GetLabel();
    }
    return m_pItem->GetName();
}

bool CKzoImageDisplayItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    // The base is asked first, so that no frame is made when it refuses.
    if (!CKzoDisplayItemObject::ShowDisplay(bShow, bActivate))
        return false;
    CRTImageDisplayFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr) {
        try {
            pFrame = new CRTImageDisplayFrameWnd(nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pFrame->setWindowTitle(QString::fromStdWString(GetDisplayTitle()));
        SetDisplayWindow(pFrame);
        {
            // Published only after the frame has its title and is registered with the base, so a
            // notifying thread cannot meet it half set up.
            std::lock_guard lock(m_frameMutex);
            m_pFrame = pFrame;
        }
        // The held session is taken over once and destroyed at the end of this block, so the
        // reference given to SetSession is good only until then. Nothing held, or a session of
        // another type, leaves the frame as it was made.
        std::unique_ptr<CXmlDataNode> pHeld = TakePersistence();
        if (auto* pSession = dynamic_cast<CQuonImageWndSession*>(pHeld.get()))
            pFrame->SetSession(*pSession);
    }
    ShowDisplayWindow(bShow, bActivate);
    return true;
}

CKyvPage* CKzoImageDisplayItemObject::PageOnImagePin() const
{
    // Each step may come up empty (no item, no such input, no signal, no custom data), and every
    // one of these ends in null.
    const CKzoPin* pPin = m_pItem ? m_pItem->GetInputPinFromType(GetImagePinType()) : nullptr;
    const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    CSignalCustomData* pCustom = pSignal ? pSignal->m_Data.GetCustomData() : nullptr;
    if (pCustom == nullptr || pCustom->m_nKind != SIGNAL_CUSTOM_KYV_PAGE)
        return nullptr;
    // The static_cast relies on the kind test just above; custom data of another kind must not get
    // here. The dynamic_cast below then lets image pages through and turns other pages into null.
    CKyvPage* pPage = static_cast<CSignalKyvPage*>(pCustom)->GetPage();
    return dynamic_cast<CImageDataPage*>(pPage) != nullptr ? pPage : nullptr;
}

int CKzoImageDisplayItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // The base handles every code first, and its result is what the caller gets, whatever is added
    // below.
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    switch (nCode) {
    case kImageNewPage:
    case kImageLinesAdded: {
        // Looked up before the mutex is taken, which keeps the locked stretch down to the frame
        // call. Added lines need no page.
        CKyvPage* pPage = nCode == kImageNewPage ? PageOnImagePin() : nullptr;
        // Held while the frame is told, so that it cannot go meanwhile; neither call waits.
        std::lock_guard lock(m_frameMutex);
        if (m_pFrame == nullptr)
            break;
        if (nCode == kImageNewPage) {
            if (pPage != nullptr)
                m_pFrame->SetImagePage(pPage);
        } else {
            m_pFrame->UpdateLineCount();
        }
        break;
    }
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED:
    case kImagePinLabelChanged:
        // The title is worked out when the queued function runs, not now, so several quick changes
        // all end with the latest label. A frame closed in the meantime is skipped.
        QueueToObject([](CKzoItemObject& object) {
            auto& self = static_cast<CKzoImageDisplayItemObject&>(object);
            if (CRTImageDisplayFrameWnd* pFrame = self.GetFrame())
                pFrame->setWindowTitle(QString::fromStdWString(self.GetDisplayTitle()));
        });
        break;
    case KZO_NOTIFY_PROPERTY_CHANGED:
        if (reinterpret_cast<intptr_t>(pData) == kImageNameParam) {
            QueueToObject([](CKzoItemObject& object) {
                auto& self = static_cast<CKzoImageDisplayItemObject&>(object);
                if (CRTImageDisplayFrameWnd* pFrame = self.GetFrame())
                    pFrame->setWindowTitle(QString::fromStdWString(self.m_pItem ? self.m_pItem->GetName() : L""));
            });
        }
        break;
    default:
        break;
    }
    return nResult;
}

int CKzoImageDisplayItemObject::WriteSubItems(CUIIHLFile& file)
{
    CRTImageDisplayFrameWnd* pFrame = GetFrame();
    // Without a frame null is passed, and the base falls back on the session it may still hold.
    WritePersistence(file, pFrame != nullptr ? pFrame->GetSession() : nullptr);
    return 1;
}

int CKzoImageDisplayItemObject::ReadSubItems(CUIIHLFile& file, CKzoItemObject*)
{
    return ReadSubItems(file);
}

int CKzoImageDisplayItemObject::ReadSubItems(CUIIHLFile& file)
{
    // The first function makes an empty session of the image kind to read into, the second applies
    // it to an open frame. The static_cast there holds because the first function makes no other
    // type.
    ReadPersistence(
        file, [] { return std::make_unique<CQuonImageWndSession>(); },
        [this](CQuonWndSession& session) {
            if (CRTImageDisplayFrameWnd* pFrame = GetFrame())
                pFrame->SetSession(static_cast<CQuonImageWndSession&>(session));
        });
    return 1;
}

}  // namespace App
