#pragma once
// The notifications that cross libraries through the model's notifier, as one table: each code
// with its name, its sender and receiver, what its payload is and who frees it, and, where the
// sender waits for the answer, how long it waits and what it takes when nobody answers.
//
// Each name is a constant typed by its payload that converts to the 32-bit code, so it serves in
// comparisons and case labels; the typed posts and reads below take only a code of their kind.
// Receivers read a payload through TakeText, TakeVersionConflict, DescriptorOf and ValueOf,
// never by a cast of their own.
//
// Threads: everything here may be called on any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CKzoItemInfo;
class INotify;
struct SLumoVersionConflictInfo;

// Code bits: 31 the sender waits, 28 to 30 the sender, 24 to 27 the receiver, 0 to 23 the number.
inline constexpr unsigned int KZO_NOTIFY_WAIT = 0x80000000u;
inline constexpr unsigned int KZO_NOTIFY_UI = 1;
inline constexpr unsigned int KZO_NOTIFY_MODEL = 2;
inline constexpr unsigned int KZO_NOTIFY_HIX = 3;

constexpr unsigned int KzoNotifySender(unsigned int nCode) { return (nCode >> 28) & 0x7u; }
constexpr unsigned int KzoNotifyReceiver(unsigned int nCode) { return (nCode >> 24) & 0xFu; }
constexpr bool KzoNotifyWaits(unsigned int nCode) { return (nCode & KZO_NOTIFY_WAIT) != 0; }

// The code of a number sent from one party to another.
constexpr unsigned int KzoNotifyCode(unsigned int nSender, unsigned int nReceiver, unsigned int nNumber,
                                     bool bWait = false)
{
    return (bWait ? KZO_NOTIFY_WAIT : 0u) | ((nSender & 0x7u) << 28) | ((nReceiver & 0xFu) << 24) |
           (nNumber & 0xFFFFFFu);
}

// What travels as the payload.
enum class EKzoNotifyPayload : uint8_t {
    None,              // nothing: the payload is 0
    Text,              // a zero-terminated wchar_t[] made with new[]
    Value,             // an integer carried in the payload itself
    Descriptor,        // a CKzoItemInfo*
    VersionConflict,   // an SLumoVersionConflictInfo made with new
};

// Who frees the payload.
enum class EKzoNotifyOwner : uint8_t {
    Nobody,     // nothing to free
    Receiver,   // the receiver once it was delivered; the notifier when it never is
    Sender,     // stays the sender's; neither the notifier nor the receiver frees it
};

// Payload types of the typed codes.
struct SKzoNotifyNone {};
using KzoNotifyText = wchar_t[];
using KzoNotifyValue = intptr_t;

// A code whose sender does not wait, typed by its payload.
template <class TPayload>
struct SKzoNotifyCode {
    unsigned int nCode;
    constexpr operator unsigned int() const { return nCode; }
};

// A code whose sender waits for the receiver's answer, typed by its payload.
template <class TPayload>
struct SKzoNotifyQuestion {
    unsigned int nCode;
    constexpr operator unsigned int() const { return nCode; }
};

// --- to the user interface, from the model and the execution manager
inline constexpr SKzoNotifyCode<KzoNotifyText> KZO_NOTIFY_LOG_TEXT{0x210003EDu};
inline constexpr SKzoNotifyCode<SKzoNotifyNone> KZO_NOTIFY_SEQUENCE_COMPLETE{0x210003EEu};   // a run ended
// A descriptor's use count reached its limit, or left it again.
inline constexpr SKzoNotifyCode<CKzoItemInfo> KZO_NOTIFY_INSTANCE_LIMIT{0x210003EFu};
// A line for the output log, in a buffer of 1024 characters.
inline constexpr SKzoNotifyCode<KzoNotifyText> KZO_NOTIFY_SHOWLOG{0x210003F0u};
inline constexpr SKzoNotifyCode<KzoNotifyText> KZO_NOTIFY_SAVE_FAILED{0x210003F1u};
inline constexpr SKzoNotifyCode<SKzoNotifyNone> KZO_NOTIFY_HW_STARTED{0x210003F2u};
inline constexpr SKzoNotifyCode<SKzoNotifyNone> KZO_NOTIFY_HW_STOPPED{0x210003F7u};
// A file went to another folder than asked (text), a save folder or index property changed
// (property id), a file name was refused (text).
inline constexpr SKzoNotifyCode<KzoNotifyText> KZO_NOTIFY_FOLDER_REPLACED{0x210003F8u};
inline constexpr SKzoNotifyCode<KzoNotifyValue> KZO_NOTIFY_SAVE_PROPERTY_ID{0x210003F9u};
inline constexpr SKzoNotifyCode<KzoNotifyText> KZO_NOTIFY_FILE_NAME_FAILED{0x210003FAu};

// --- to the user interface, from the communication layer
inline constexpr SKzoNotifyCode<KzoNotifyText> HIX_NOTIFY_SHOWLOG{0x310003EAu};            // text for the user
inline constexpr SKzoNotifyCode<KzoNotifyValue> HIX_NOTIFY_CONTROLLER_READY{0x310003EBu};  // 1 or 0
inline constexpr SKzoNotifyCode<KzoNotifyValue> HIX_NOTIFY_CONNECTION_STATE{0x310003ECu};  // the new state
inline constexpr SKzoNotifyCode<KzoNotifyText> HIX_NOTIFY_FORTH_REPLY{0x310003F2u};        // text from the console
inline constexpr SKzoNotifyCode<KzoNotifyValue> HIX_NOTIFY_RECOMPILE_ALL{0x310003F3u};     // the caller's value
inline constexpr SKzoNotifyCode<SKzoNotifyNone> HIX_NOTIFY_RESUMED{0x310003F5u};
// The questions: the communication layer's thread waits for each answer.
inline constexpr SKzoNotifyQuestion<SKzoNotifyNone> HIX_NOTIFY_ASK_RESUME{0xB10003F4u};   // 1 resume, 0 not
inline constexpr SKzoNotifyQuestion<SLumoVersionConflictInfo> HIX_NOTIFY_VERSION_CONFLICT{0xB10003F6u};
inline constexpr SKzoNotifyQuestion<KzoNotifyText> HIX_NOTIFY_TFTP_TIMEOUT{0xB10003F8u};   // text: the script
inline constexpr SKzoNotifyQuestion<SKzoNotifyNone> HIX_NOTIFY_INIT_SCRIPT_FAULTY{0xB10003F9u};

// How long a waiting sender waits at most, for a question and for a waiting code of no row.
inline constexpr std::chrono::seconds kKzoNotifyWaitLimit{300};

// One row of the table.
struct SKzoNotifyRow {
    unsigned int nCode;
    const wchar_t* pszName;        // the constant's name, for the run log
    unsigned int nSender;          // KZO_NOTIFY_UI, _MODEL or _HIX
    unsigned int nReceiver;
    EKzoNotifyPayload ePayload;
    EKzoNotifyOwner eOwner;
    bool bWaits;
    std::chrono::seconds waitLimit;   // zero when the sender does not wait
    int nDefault;                     // the answer a waiting sender takes when nobody gives one
};

// Every row, in ascending order of the code.
std::span<const SKzoNotifyRow> KzoNotifyRows();
// The code's row; null for a code not in the table.
const SKzoNotifyRow* KzoFindNotifyRow(unsigned int nCode);
// What a waiting sender of the code waits at most and takes when nobody answers.
std::chrono::milliseconds KzoNotifyWaitLimit(unsigned int nCode);
int KzoNotifyDefault(unsigned int nCode);
// The name for the run log: the row's, else the code in hexadecimal.
std::wstring KzoNotifyName(unsigned int nCode);

// Notifications whose payload is a wide text made with new[] and owned by the receiver.
bool KzoNotifyCarriesText(unsigned int nCode);
// Frees the text payload of such a notification that nobody received; other payloads stay.
void KzoNotifyFreeTextPayload(unsigned int nCode, uintptr_t payload);
// Frees what the notifier holds of a notification that nobody received, by its row's owner
// rule (texts and version-conflict records); the other payloads stay their senders'.
void KzoNotifyFreePayload(unsigned int nCode, uintptr_t payload);

namespace kzo_notify {

// Posts; each does nothing and answers false (a question: the row's default) without a notifier.
// The notifier takes the payload in every case: what it does not deliver it frees by the row.

// A copy of the text in a new buffer of nBufferSize characters with its terminator (the text's
// length and one when 0), cut to fit. True once queued.
bool PostText(INotify* pNotify, SKzoNotifyCode<KzoNotifyText> code, std::wstring_view text, size_t nBufferSize = 0);
bool PostValue(INotify* pNotify, SKzoNotifyCode<KzoNotifyValue> code, intptr_t nValue);
// The descriptor stays the sender's.
bool PostDescriptor(INotify* pNotify, SKzoNotifyCode<CKzoItemInfo> code, CKzoItemInfo* pInfo);
bool Post(INotify* pNotify, SKzoNotifyCode<SKzoNotifyNone> code);

// The waiting forms: each returns the receiver's answer, or the row's default when nobody
// answered (no notifier, no receiver, withdrawn, timed out, the notifier stopping).
int Ask(INotify* pNotify, SKzoNotifyQuestion<SKzoNotifyNone> question);
int AskText(INotify* pNotify, SKzoNotifyQuestion<KzoNotifyText> question, std::wstring_view text);
int AskVersionConflict(INotify* pNotify, SKzoNotifyQuestion<SLumoVersionConflictInfo> question,
                       std::unique_ptr<SLumoVersionConflictInfo> pConflict);

// Reading on the receiver's side, each empty for a code of another payload: the text or the
// record, which the receiver owns from here on, the descriptor (the sender's), the value.
std::unique_ptr<wchar_t[]> TakeText(unsigned int nCode, uintptr_t payload);
std::unique_ptr<SLumoVersionConflictInfo> TakeVersionConflict(unsigned int nCode, uintptr_t payload);
CKzoItemInfo* DescriptorOf(unsigned int nCode, uintptr_t payload);
std::optional<intptr_t> ValueOf(unsigned int nCode, uintptr_t payload);

}  // namespace kzo_notify
