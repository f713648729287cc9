/*
 * Turns notification codes and their payloads into messages for the main form and carries them to
 * the user-interface thread. Both entry points first split off the codes whose sender waits; the
 * others are mapped by code to a window message, packed by MessageOf and posted. A waiting
 * controller code is sent or asked as a question instead, and the answer goes into the sender's
 * result. The target is checked before a message is queued and again when it runs, since it can
 * change in between.
 */
#include "app/UINotify.h"

#include <string>

#include "app/MainFormCallbacks.h"
#include "app/UiDispatcher.h"
#include "hix/link/CommunicationLayer.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/Notify.h"
#include "kzo/model/NotifyCodes.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Net.h"
#include "platform/Text.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

std::atomic<CUINotify*> s_pInstance{nullptr};

// The first two numbers of the model's range, which no sender uses: they are ignored, not passed on.
constexpr unsigned int kModelUnusedFirst = KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, 1000);
constexpr unsigned int kModelUnusedSecond = KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, 1001);

}  // namespace

// The stop token of the delivery being made: withdrawn, replaced or stopping ends the wait.
std::stop_token CUINotify::DeliveryToken() const
{
    // Without a notifier the empty token never stops, so a wait then ends by its answer, its limit
    // or the dispatcher's shutdown.
    return m_pNotify != nullptr ? m_pNotify->DeliveryStopToken() : std::stop_token();
}

CUINotify* CUINotify::GetInstance()
{
    return s_pInstance.load();
}

// The pointer is not owned. Null has to be set before the instance is destroyed, or GetInstance
// goes on handing out a dead pointer.
void CUINotify::SetInstance(CUINotify* pInstance)
{
    s_pInstance = pInstance;
}

SAppMessage CUINotify::MessageOf(UINT nMessage, unsigned int nCode, uintptr_t payload)
{
    SAppMessage message;
    message.nMessage = nMessage;
    message.nCode = nCode;
    // A text taken here belongs to the message from now on, so a payload goes through this
    // function only once.
    message.pText = kzo_notify::TakeText(nCode, payload);
    message.pConflict = kzo_notify::TakeVersionConflict(nCode, payload);
    message.pInfo = kzo_notify::DescriptorOf(nCode, payload);
    // A code that carries no value leaves 0 here, the same as a carried 0.
    message.nValue = kzo_notify::ValueOf(nCode, payload).value_or(0);
    return message;
}

void CUINotify::ILNotification(unsigned int nCode, uintptr_t payload, int* /*pResult*/)
{
    // The result is left untouched, so the sender keeps what it had there. The wait bit is masked
    // off below so that the text is looked up by its plain code.
    if (KzoNotifyWaits(nCode)) {
        // Nobody answers a waiting model code; a text it carries is ours all the same.
        kzo_notify::TakeText(nCode & ~KZO_NOTIFY_WAIT, payload);
        return;
    }
    switch (nCode) {
    case KZO_NOTIFY_LOG_TEXT:
        PostMessage(MessageOf(WM_APP_LOG_TEXT, nCode, payload));
        break;
    case KZO_NOTIFY_SEQUENCE_COMPLETE:
        // The listeners hear of the stop on the delivery thread, before the main form's message is
        // queued.
        NotifyListeners(kProcedureStopped);
        PostMessage(MessageOf(WM_APP_NOTIFY, nCode, payload));
        break;
    case KZO_NOTIFY_INSTANCE_LIMIT:
        PostMessage(MessageOf(WM_APP_INSTANCE_LIMIT, nCode, payload));
        break;
    case KZO_NOTIFY_SHOWLOG:
        PostMessage(MessageOf(WM_APP_OUTPUT_TEXT, nCode, payload));
        break;
    case KZO_NOTIFY_SAVE_FAILED:
        PostMessage(MessageOf(WM_APP_PLAIN_MESSAGE, nCode, payload));
        break;
    case KZO_NOTIFY_FOLDER_REPLACED:
    case KZO_NOTIFY_FILE_NAME_FAILED:
        PostMessage(MessageOf(WM_APP_NOTIFICATION_MESSAGE, nCode, payload));
        break;
    case KZO_NOTIFY_SAVE_PROPERTY_ID:
        PostMessage(MessageOf(WM_APP_SAVE_PATH, nCode, payload));
        break;
    case kModelUnusedFirst:
    case kModelUnusedSecond:
        break;
    default:
        PostMessage(MessageOf(WM_APP_NOTIFY, nCode, payload));
        break;
    }
}

void CUINotify::HixNotification(unsigned int nCode, uintptr_t payload, int* pResult)
{
    if (KzoNotifyWaits(nCode)) {
        // Asked directly and not through SendMessage, which gives the default when there is no
        // main form: this question can be shown without one.
        if (nCode == HIX_NOTIFY_ASK_RESUME) {
            *pResult = AskResume();
            return;
        }
        *pResult = static_cast<int>(SendMessage(MessageOf(WM_APP_NOTIFY, nCode, payload), KzoNotifyDefault(nCode)));
        return;
    }
    switch (nCode) {
    case HIX_NOTIFY_SHOWLOG:
        PostMessage(MessageOf(WM_APP_LOG_TEXT, nCode, payload));
        break;
    case HIX_NOTIFY_CONTROLLER_READY:
        // Stored before the main form hears of it, and on its thread: the form reads the
        // configuration. Stored also before there is a main form: the address is the controller's.
        if (kzo_notify::ValueOf(nCode, payload).value_or(0) != 0)
            m_dispatcher.Post([] { StoreControllerAddress(); });
        PostMessage(MessageOf(WM_APP_NOTIFY, nCode, payload));
        break;
    case HIX_NOTIFY_FORTH_REPLY:
        PostMessage(MessageOf(WM_APP_FORTH_REPLY, nCode, payload));
        break;
    default:
        PostMessage(MessageOf(WM_APP_NOTIFY, nCode, payload));
        break;
    }
}

void CUINotify::PostMessage(SAppMessage message)
{
    if (m_pTarget.load() == nullptr)
        return;   // the payload goes with the message
    // The function owns the message it was given: when the dispatcher shuts down first, both are
    // destroyed unrun.
    m_dispatcher.Post([this, message = std::move(message)]() mutable {
        // The main window may have gone since the post.
        if (IMainFormCallbacks* pTarget = m_pTarget.load())
            pTarget->MainFormMessages().OnMessage(std::move(message));
    });
}

intptr_t CUINotify::SendMessage(SAppMessage message, int nDefault)
{
    if (m_pTarget.load() == nullptr)
        return nDefault;
    // Read before the message is moved from; the wait limit below still needs it.
    const unsigned int nCode = message.nCode;
    // Held on the heap by the function itself, because the wait can end first by token, limit or
    // shutdown, and the function may then still run when this frame is gone.
    auto pMessage = std::make_shared<SAppMessage>(std::move(message));
    return m_dispatcher.Send(
        [this, pMessage]() -> intptr_t {
            IMainFormCallbacks* pTarget = m_pTarget.load();
            return pTarget != nullptr ? pTarget->MainFormMessages().OnMessage(std::move(*pMessage)) : 0;
        },
        static_cast<intptr_t>(nDefault), DeliveryToken(), KzoNotifyWaitLimit(nCode));
}

int CUINotify::AskResume()
{
    // Yes gives 1, any other answer 0. When the wait ends early the sender gets the code's
    // default, and the answer to a box still open is discarded.
    return m_dispatcher.Send(
        [this]() -> int {
            IMainFormCallbacks* pTarget = m_pTarget.load();
            const int nAnswer = GetUserDialogs().MessageBox(
                pTarget != nullptr ? pTarget->MainWindow() : nullptr,
                L"The Controller was not safely shutdown, Do you want to resume?", kAppCaption,
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            return nAnswer == IDYES ? 1 : 0;
        },
        KzoNotifyDefault(HIX_NOTIFY_ASK_RESUME), DeliveryToken(), KzoNotifyWaitLimit(HIX_NOTIFY_ASK_RESUME));
}

void CUINotify::StoreControllerAddress()
{
    const std::wstring strAddress = IExecutionManager::GetInstance()->GetSharcIP();
    // The address ends up in conf.xml and is the controller the next start boots: only a dotted
    // IPv4 address is taken.
    if (!platform::ParseIpv4(platform::ToUtf8(strAddress))) {
        ICommunicationLayer::ShowLog(L"Controller address \"%s\" refused: not a dotted IPv4 address",
                                     strAddress.c_str());
        return;
    }
    CHWConfigurationFile* pConfiguration = CHWConfigurationFile::GetInstance();
    const std::wstring strOld = pConfiguration->GetSharcIP();
    if (strOld == strAddress)
        return;
    pConfiguration->SetSharcIP(strAddress);
    // The new address is set before writing so that the file receives it. On failure the old one
    // is put back: otherwise the next ready notification would find both addresses equal and
    // return without trying to write again.
    if (!pConfiguration->WriteFile(L"conf.xml")) {
        pConfiguration->SetSharcIP(strOld);
        ICommunicationLayer::ShowLog(L"Controller address %s not stored: conf.xml could not be written",
                                     strAddress.c_str());
        return;
    }
    ICommunicationLayer::ShowLog(L"Controller address changed from %s to %s", strOld.c_str(), strAddress.c_str());
}

}  // namespace App
