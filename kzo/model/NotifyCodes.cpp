/*
 * Keeps one table row per notification code and packs and unpacks the payloads that go with them.
 * The name, default answer, time limit and payload kind of a code are all looked up through
 * KzoFindNotifyRow, which relies on the table being sorted. The Post and Ask functions turn a
 * text, value or record into the integer the notifier carries. The Take functions, DescriptorOf
 * and ValueOf turn it back, but only if the code's row names that payload kind. Ownership of texts
 * and conflict records leaves a unique_ptr on sending and returns to one in a Take function.
 */
#include "kzo/model/NotifyCodes.h"

#include <algorithm>
#include <array>
#include <cwchar>

#include "kzo/model/ModelRecords.h"
#include "kzo/model/Notify.h"
#include "platform/Format.h"

namespace {

using P = EKzoNotifyPayload;
using O = EKzoNotifyOwner;
constexpr std::chrono::seconds kNoWait{0};

// What a question takes when nobody answers: No to resuming (the question's default button), and
// for the others the dialogue goes on as after the box closed.
constexpr int kNoAnswer = 0;

// Sender, receiver and wait flag are computed from the code itself, so a row cannot contradict its
// code. Rows that do not wait get a limit of zero, and every row gets the default 0.
constexpr SKzoNotifyRow Row(unsigned int nCode, const wchar_t* pszName, EKzoNotifyPayload ePayload,
                            EKzoNotifyOwner eOwner)
{
    const bool bWaits = KzoNotifyWaits(nCode);
    return {nCode,    pszName, KzoNotifySender(nCode), KzoNotifyReceiver(nCode), ePayload, eOwner, bWaits,
            bWaits ? kKzoNotifyWaitLimit : kNoWait, kNoAnswer};
}

// clang-format off
constexpr std::array kRows = {
    Row(KZO_NOTIFY_LOG_TEXT,           L"KZO_NOTIFY_LOG_TEXT",           P::Text,            O::Receiver),
    Row(KZO_NOTIFY_SEQUENCE_COMPLETE,  L"KZO_NOTIFY_SEQUENCE_COMPLETE",  P::None,            O::Nobody),
    Row(KZO_NOTIFY_INSTANCE_LIMIT,     L"KZO_NOTIFY_INSTANCE_LIMIT",     P::Descriptor,      O::Sender),
    Row(KZO_NOTIFY_SHOWLOG,            L"KZO_NOTIFY_SHOWLOG",            P::Text,            O::Receiver),
    Row(KZO_NOTIFY_SAVE_FAILED,        L"KZO_NOTIFY_SAVE_FAILED",        P::Text,            O::Receiver),
    Row(KZO_NOTIFY_HW_STARTED,         L"KZO_NOTIFY_HW_STARTED",         P::None,            O::Nobody),
    Row(KZO_NOTIFY_HW_STOPPED,         L"KZO_NOTIFY_HW_STOPPED",         P::None,            O::Nobody),
    Row(KZO_NOTIFY_FOLDER_REPLACED,    L"KZO_NOTIFY_FOLDER_REPLACED",    P::Text,            O::Receiver),
    Row(KZO_NOTIFY_SAVE_PROPERTY_ID,   L"KZO_NOTIFY_SAVE_PROPERTY_ID",   P::Value,           O::Nobody),
    Row(KZO_NOTIFY_FILE_NAME_FAILED,   L"KZO_NOTIFY_FILE_NAME_FAILED",   P::Text,            O::Receiver),
    Row(HIX_NOTIFY_SHOWLOG,            L"HIX_NOTIFY_SHOWLOG",            P::Text,            O::Receiver),
    Row(HIX_NOTIFY_CONTROLLER_READY,   L"HIX_NOTIFY_CONTROLLER_READY",   P::Value,           O::Nobody),
    Row(HIX_NOTIFY_CONNECTION_STATE,   L"HIX_NOTIFY_CONNECTION_STATE",   P::Value,           O::Nobody),
    Row(HIX_NOTIFY_FORTH_REPLY,        L"HIX_NOTIFY_FORTH_REPLY",        P::Text,            O::Receiver),
    Row(HIX_NOTIFY_RECOMPILE_ALL,      L"HIX_NOTIFY_RECOMPILE_ALL",      P::Value,           O::Nobody),
    Row(HIX_NOTIFY_RESUMED,            L"HIX_NOTIFY_RESUMED",            P::None,            O::Nobody),
    Row(HIX_NOTIFY_ASK_RESUME,         L"HIX_NOTIFY_ASK_RESUME",         P::None,            O::Nobody),
    Row(HIX_NOTIFY_VERSION_CONFLICT,   L"HIX_NOTIFY_VERSION_CONFLICT",   P::VersionConflict, O::Receiver),
    Row(HIX_NOTIFY_TFTP_TIMEOUT,       L"HIX_NOTIFY_TFTP_TIMEOUT",       P::Text,            O::Receiver),
    Row(HIX_NOTIFY_INIT_SCRIPT_FAULTY, L"HIX_NOTIFY_INIT_SCRIPT_FAULTY", P::None,            O::Nobody),
};
// clang-format on

constexpr bool RowsAreSortedAndWhole()
{
    // Evaluated at compile time by the assertion below, so a misplaced or inconsistent row stops
    // the build.
    for (size_t n = 0; n < kRows.size(); ++n) {
        const SKzoNotifyRow& row = kRows[n];
        // Strictly ascending, so a duplicate code fails as well. The binary search in
        // KzoFindNotifyRow depends on it.
        if (n > 0 && kRows[n - 1].nCode >= row.nCode)
            return false;
        // Every code crosses to the user interface, from the model or the communication layer.
        if (row.nReceiver != KZO_NOTIFY_UI || (row.nSender != KZO_NOTIFY_MODEL && row.nSender != KZO_NOTIFY_HIX))
            return false;
        // Only the communication layer asks; what it hands over is the receiver's or nothing.
        if (row.bWaits && (row.nSender != KZO_NOTIFY_HIX || row.eOwner == O::Sender))
            return false;
        // Text and conflict rows must belong to the receiver, and descriptor rows to the sender.
        // The other kinds may have neither: a Value row marked Receiver compares false with true
        // and is rejected.
        const bool bOwned = row.ePayload == P::Text || row.ePayload == P::VersionConflict;
        if (bOwned != (row.eOwner == O::Receiver) || (row.ePayload == P::Descriptor) != (row.eOwner == O::Sender))
            return false;
    }
    return true;
}
static_assert(RowsAreSortedAndWhole());
// Must be changed together with the table whenever a row is added or removed.
static_assert(kRows.size() == 20);

// The row of a code carrying the payload, or null.
const SKzoNotifyRow* RowCarrying(unsigned int nCode, EKzoNotifyPayload ePayload)
{
    // An unknown code and a known code with another payload kind both give null, so callers need
    // only one test.
    const SKzoNotifyRow* pRow = KzoFindNotifyRow(nCode);
    return pRow != nullptr && pRow->ePayload == ePayload ? pRow : nullptr;
}

// Makes a zero-terminated copy for the receiver to own. A size of 0 means just large enough: "ab"
// gets 3 characters. A given size is kept and a longer text is cut: "abcdef" with size 4 becomes
// "abc" and the terminator.
std::unique_ptr<wchar_t[]> CopyText(std::wstring_view text, size_t nBufferSize)
{
    if (nBufferSize == 0)
        nBufferSize = text.size() + 1;
    auto buffer = std::make_unique<wchar_t[]>(nBufferSize);   // zeroed: the terminator is there
    std::wmemcpy(buffer.get(), text.data(), std::min(text.size(), nBufferSize - 1));
    return buffer;
}

// Converts the address only. Callers that hand over ownership release their pointer first.
uintptr_t PayloadOf(const void* pObject)
{
    return reinterpret_cast<uintptr_t>(pObject);
}

// Takes over the payload in every case: without a notifier it is freed here, since the caller has
// already released it. The return value of the post is not needed, because nAnswer is valid
// whether or not somebody answered.
int Answer(INotify* pNotify, unsigned int nCode, uintptr_t payload)
{
    int nAnswer = KzoNotifyDefault(nCode);
    if (pNotify == nullptr) {
        KzoNotifyFreePayload(nCode, payload);
        return nAnswer;
    }
    // The notifier writes the row's default itself when nobody answers.
    pNotify->PostNotification(nCode, payload, &nAnswer);
    return nAnswer;
}

}  // namespace

// The span refers to the constant table, so it stays valid while the program runs.
std::span<const SKzoNotifyRow> KzoNotifyRows()
{
    return kRows;
}

const SKzoNotifyRow* KzoFindNotifyRow(unsigned int nCode)
{
    // The search stops at the first row whose code is not below nCode. That may be a neighbour or
    // the end, hence the test for equality.
    const auto it = std::lower_bound(kRows.begin(), kRows.end(), nCode,
                                     [](const SKzoNotifyRow& row, unsigned int n) { return row.nCode < n; });
    return it != kRows.end() && it->nCode == nCode ? &*it : nullptr;
}

std::chrono::milliseconds KzoNotifyWaitLimit(unsigned int nCode)
{
    const SKzoNotifyRow* pRow = KzoFindNotifyRow(nCode);
    // An unknown code gets the common limit, not zero, which would make a waiting post time out at
    // once.
    return pRow != nullptr ? pRow->waitLimit : kKzoNotifyWaitLimit;
}

int KzoNotifyDefault(unsigned int nCode)
{
    const SKzoNotifyRow* pRow = KzoFindNotifyRow(nCode);
    return pRow != nullptr ? pRow->nDefault : kNoAnswer;
}

std::wstring KzoNotifyName(unsigned int nCode)
{
    const SKzoNotifyRow* pRow = KzoFindNotifyRow(nCode);
    // An unknown code is shown as eight hexadecimal digits, for example 0x00000012 for 18.
    return pRow != nullptr ? std::wstring(pRow->pszName) : platform::Format(L"0x%08X", nCode);
}

bool KzoNotifyCarriesText(unsigned int nCode)
{
    return RowCarrying(nCode, P::Text) != nullptr;
}

// The returned unique_ptr is discarded at once, which frees the buffer. Payloads of other kinds
// are left alone.
void KzoNotifyFreeTextPayload(unsigned int nCode, uintptr_t payload)
{
    kzo_notify::TakeText(nCode, payload);
}

// A row has one payload kind, so at most one of the two calls takes the payload. Values need no
// freeing, and a descriptor remains the sender's. Call it once per payload, as a second call would
// free the same memory again.
void KzoNotifyFreePayload(unsigned int nCode, uintptr_t payload)
{
    kzo_notify::TakeText(nCode, payload);
    kzo_notify::TakeVersionConflict(nCode, payload);
}

namespace kzo_notify {

bool PostText(INotify* pNotify, SKzoNotifyCode<KzoNotifyText> code, std::wstring_view text, size_t nBufferSize)
{
    // Tested before the copy is made, so nothing is allocated when there is no notifier.
    if (pNotify == nullptr)
        return false;
    // The notifier frees the buffer when it does not deliver it; the receiver does when it does.
    return pNotify->PostNotification(code, PayloadOf(CopyText(text, nBufferSize).release()), nullptr);
}

bool PostValue(INotify* pNotify, SKzoNotifyCode<KzoNotifyValue> code, intptr_t nValue)
{
    // A negative value survives the trip: -1 becomes the largest unsigned value and ValueOf turns
    // it back into -1.
    return pNotify != nullptr && pNotify->PostNotification(code, static_cast<uintptr_t>(nValue), nullptr);
}

// The sender keeps the object, and the call may return before the delivery. The object must
// therefore stay alive until the receiver has finished with it.
bool PostDescriptor(INotify* pNotify, SKzoNotifyCode<CKzoItemInfo> code, CKzoItemInfo* pInfo)
{
    return pNotify != nullptr && pNotify->PostNotification(code, PayloadOf(pInfo), nullptr);
}

bool Post(INotify* pNotify, SKzoNotifyCode<SKzoNotifyNone> code)
{
    return pNotify != nullptr && pNotify->PostNotification(code, 0, nullptr);
}

int Ask(INotify* pNotify, SKzoNotifyQuestion<SKzoNotifyNone> question)
{
    return Answer(pNotify, question, 0);
}

int AskText(INotify* pNotify, SKzoNotifyQuestion<KzoNotifyText> question, std::wstring_view text)
{
    return Answer(pNotify, question, PayloadOf(CopyText(text, 0).release()));
}

// The record is given up here in every case, answered or not. A null record travels as payload 0,
// for which TakeVersionConflict returns null.
int AskVersionConflict(INotify* pNotify, SKzoNotifyQuestion<SLumoVersionConflictInfo> question,
                       std::unique_ptr<SLumoVersionConflictInfo> pConflict)
{
    return Answer(pNotify, question, PayloadOf(pConflict.release()));
}

// Hands ownership to the caller, so a payload may be taken only once. The array form of unique_ptr
// matches the array allocated in CopyText.
std::unique_ptr<wchar_t[]> TakeText(unsigned int nCode, uintptr_t payload)
{
    if (payload == 0 || RowCarrying(nCode, P::Text) == nullptr)
        return nullptr;
    return std::unique_ptr<wchar_t[]>(reinterpret_cast<wchar_t*>(payload));
}

std::unique_ptr<SLumoVersionConflictInfo> TakeVersionConflict(unsigned int nCode, uintptr_t payload)
{
    if (payload == 0 || RowCarrying(nCode, P::VersionConflict) == nullptr)
        return nullptr;
    return std::unique_ptr<SLumoVersionConflictInfo>(reinterpret_cast<SLumoVersionConflictInfo*>(payload));
}

// The pointer is borrowed and must not be deleted. Null means either another kind of code or a
// payload of 0.
CKzoItemInfo* DescriptorOf(unsigned int nCode, uintptr_t payload)
{
    if (RowCarrying(nCode, P::Descriptor) == nullptr)
        return nullptr;
    return reinterpret_cast<CKzoItemInfo*>(payload);
}

// Zero is a valid value, so a code that carries no value is reported by an empty optional instead.
std::optional<intptr_t> ValueOf(unsigned int nCode, uintptr_t payload)
{
    if (RowCarrying(nCode, P::Value) == nullptr)
        return std::nullopt;
    return static_cast<intptr_t>(payload);
}

}  // namespace kzo_notify
