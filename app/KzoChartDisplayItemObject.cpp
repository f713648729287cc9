/*
 * Connects a chart item of the model to its form and graph. ShowDisplay creates the form, then
 * sends it the titles, the wired channels and any session read earlier. From then on
 * OnItemCallback passes channel data to the graph under m_formMutex, and queues title, wiring,
 * clear and interval changes to run on the object later. A session read from a file is held until
 * ShowDisplay creates a form, and is written back unchanged if none gets that far.
 */
#include "app/KzoChartDisplayItemObject.h"

#include <new>
#include <optional>
#include <string>

#include "app/KzoChartDisplayForm.h"
#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "app/UIIHLFile.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Notification codes handled beside the KZO_NOTIFY ones; with kChartData the callback's value is
// the input pin's type.
constexpr int kChartData = 1003;
constexpr int kChartClear = 1010;
constexpr int kChartPinLabelChanged = 1011;
constexpr intptr_t kChartNameParam = 1;
// Used both to write the session and to find it again, so changing it would leave sessions in
// existing files unread.
constexpr const wchar_t* kPersistenceName = L"Persistence";

}  // namespace

const CTType CKzoChartDisplayItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                      L"CKzoChartDisplayItemObject",
                                                      &CKzoChartDisplayItemObject::CreateObject);
const CTType CKzoChartDisplayItemObjectTool::ms_ClassType(&CKzoDisplayItemObjectTool::GetClassType(),
                                                          L"CKzoChartDisplayItemObjectTool",
                                                          &CKzoChartDisplayItemObjectTool::CreateObject);

CKzoChartDisplayItemObject::CKzoChartDisplayItemObject() = default;

CKzoChartDisplayItemObject::~CKzoChartDisplayItemObject()
{
    // Waits for a channel delivery in progress, which holds the same lock.
    std::lock_guard lock(m_formMutex);
    m_pForm = nullptr;
    m_pGraph = nullptr;
}

// Running out of memory gives null instead of an exception.
CTDObjectTool* CKzoChartDisplayItemObject::CreateObjectTool() const
{
    try {
        return new CKzoChartDisplayItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoChartDisplayItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoChartDisplayItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The lock covers the read of the pointer, not its later use. The mutex is not recursive, so a
// caller must not already hold it.
KzoChartDisplayForm* CKzoChartDisplayItemObject::GetForm() const
{
    std::lock_guard lock(m_formMutex);
    return m_pForm;
}

// Once both pointers are cleared, channel data is dropped and the next ShowDisplay creates a new
// form.
void CKzoChartDisplayItemObject::OnDisplayWindowGoing()
{
    std::lock_guard lock(m_formMutex);
    m_pForm = nullptr;
    m_pGraph = nullptr;
}

// Unconnected pins leave no gap: with pins of types 3, 5 and 7 and nothing wired to 5, the result
// is channels 3 and 7, in pin order. The pin type is also the id that kChartData deliveries use,
// so the two must stay the same.
std::vector<SChannel> CKzoChartDisplayItemObject::WiredChannels() const
{
    std::vector<SChannel> channels;
    if (!m_pItem)
        return channels;
    for (const auto& pPin : m_pItem->GetInputPins()) {
        if (pPin != nullptr && pPin->IsConnected())
            channels.push_back({pPin->GetType(), pPin->GetLabel(), pPin->GetUnit()});
    }
    return channels;
}

void CKzoChartDisplayItemObject::SendChannels()
{
    KzoChartDisplayForm* pForm = GetForm();
    COscilloscopeGraph* pGraph = pForm != nullptr ? pForm->GetGraph() : nullptr;
    if (pGraph == nullptr)
        return;
    const std::vector<SChannel> channels = WiredChannels();
    // The message carries the address of a local vector, so the receiver must read it before the
    // call returns and must not keep it.
    SendPrivateMessage(pGraph, COscilloscopeGraph::WM_CHANNEL_CHANGE, reinterpret_cast<WPARAM>(&channels), 0);
}

void CKzoChartDisplayItemObject::UpdateTitles()
{
    KzoChartDisplayForm* pForm = GetForm();
    if (pForm == nullptr || !m_pItem)
        return;
    const QString strName = QString::fromStdWString(m_pItem->GetName());
    pForm->setWindowTitle(strName);
    if (CTracelWnd* pWnd = pForm->GetTracelWnd())
        pWnd->setWindowTitle(strName);
}

bool CKzoChartDisplayItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    // The base class decides first; when it refuses, no form is created.
    if (!CKzoDisplayItemObject::ShowDisplay(bShow, bActivate))
        return false;
    if (GetForm() == nullptr) {
        auto* pForm = new KzoChartDisplayForm(m_pItem.get());
        SetDisplayWindow(pForm);
        {
            // Published under the lock because notifying threads read m_pGraph. The block ends
            // before UpdateTitles and SendChannels, whose GetForm takes the same mutex and would
            // deadlock.
            std::lock_guard lock(m_formMutex);
            m_pForm = pForm;
            m_pGraph = pForm->GetGraph();
        }
        UpdateTitles();
        SendChannels();
        // Applied after the channels, since the session's axis settings belong to panes and the
        // panes come from the channels. It is then dropped, so a form created later does not get
        // it again.
        if (m_pHeldSession) {
            pForm->SetSession(*m_pHeldSession);
            m_pHeldSession.reset();
        }
    }
    ShowDisplayWindow(bShow, bActivate);
    return true;
}

int CKzoChartDisplayItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // The base class sees every notification first, and its result is returned whatever happens
    // below.
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (!m_pItem)
        return nResult;
    switch (nCode) {
    case kChartData: {
        const CKzoPin* pPin = m_pItem->GetInputPinFromType(nValue);
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        if (!pSignal)
            break;
        // Held through the delivery, so OnDisplayWindowGoing cannot clear the graph pointer
        // between the test and the call.
        std::lock_guard lock(m_formMutex);
        if (m_pGraph != nullptr)
            m_pGraph->UpdateChannelData(pSignal, nValue);
        break;
    }
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED:
    case kChartPinLabelChanged:
        // A change to one pin resends the whole list, which is built when the queued call runs and
        // so reflects the wiring at that moment.
        QueueToObject([](CKzoItemObject& object) { static_cast<CKzoChartDisplayItemObject&>(object).SendChannels(); });
        break;
    case kChartClear:
        QueueToObject([](CKzoItemObject& object) {
            // The form is looked up when the queued call runs, as it may have gone since the
            // notification.
            KzoChartDisplayForm* pForm = static_cast<CKzoChartDisplayItemObject&>(object).GetForm();
            if (COscilloscopeGraph* pGraph = pForm != nullptr ? pForm->GetGraph() : nullptr)
                SendPrivateMessage(pGraph, COscilloscopeGraph::WM_CLEAR_DATA, 0, 0);
        });
        break;
    case KZO_NOTIFY_PROPERTY_CHANGED: {
        // For this code the pointer argument holds the parameter's number itself, not an address.
        const intptr_t nIdentifier = reinterpret_cast<intptr_t>(pData);
        if (nIdentifier == kChartNameParam) {
            QueueToObject(
                [](CKzoItemObject& object) { static_cast<CKzoChartDisplayItemObject&>(object).UpdateTitles(); });
        } else if (nIdentifier == KzoChartDisplayForm::kDurationParam) {
            // Read here and captured by value, so the queued call shows the interval as it was at
            // the notification. Without a value nothing is queued.
            const std::optional<double> dSeconds = m_pItem->GetPropertyValue<double>(KzoChartDisplayForm::kDurationParam);
            if (!dSeconds)
                break;
            const double dValue = *dSeconds;
            QueueToObject([dValue](CKzoItemObject& object) {
                if (KzoChartDisplayForm* pForm = static_cast<CKzoChartDisplayItemObject&>(object).GetForm())
                    pForm->UpdateChartDuration(dValue);
            });
        }
        break;
    }
    default:
        break;
    }
    return nResult;
}

int CKzoChartDisplayItemObject::WriteSubItems(CUIIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 1;
    std::unique_ptr<CKzoChartWndSession> pSession;
    if (KzoChartDisplayForm* pForm = GetForm())
        pSession = pForm->GetSession();
    // The live form's session wins; the held one is written when there is no form or its form has
    // no graph. With neither, no element is written.
    CKzoChartWndSession* pWritten = pSession ? pSession.get() : m_pHeldSession.get();
    if (pWritten != nullptr) {
        pWritten->SetNodeName(kPersistenceName);
        pWritten->SetElementName(kPersistenceName);
        pWritten->WriteXml(*pWriter);
    }
    return 1;
}

// The parent object plays no part in reading.
int CKzoChartDisplayItemObject::ReadSubItems(CUIIHLFile& file, CKzoItemObject*)
{
    return ReadSubItems(file);
}

int CKzoChartDisplayItemObject::ReadSubItems(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 1;
    // Children of other names are skipped; if several match, the last one read replaces the
    // others.
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != kPersistenceName)
            return;
        auto pSession = std::make_unique<CKzoChartWndSession>();
        pSession->SetNodeName(kPersistenceName);
        pSession->ReadXml(*pReader);
        // Applied on the next ShowDisplay.
        m_pHeldSession = std::move(pSession);
    });
    return 1;
}

}  // namespace App
