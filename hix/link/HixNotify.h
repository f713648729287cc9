#pragma once
// The notifications that the communication layer posts to the user interface through the model's
// notifier: sender 3, receiver 1, and bit 31 where the sender waits for the answer. A text payload
// is a new wchar_t[] that the receiver frees (the notifier frees one nobody receives).

#include "kzo/model/Notify.h"

inline constexpr unsigned int HixNotifyCode(unsigned int nNumber, bool bWait = false)
{
    return (bWait ? KZO_NOTIFY_WAIT : 0u) | (KZO_NOTIFY_HIX << 28) | (KZO_NOTIFY_UI << 24) | nNumber;
}

inline constexpr unsigned int HIX_NOTIFY_SHOWLOG = HixNotifyCode(0x3EA);             // text for the user
inline constexpr unsigned int HIX_NOTIFY_CONTROLLER_READY = HixNotifyCode(0x3EB);    // 1 or 0
inline constexpr unsigned int HIX_NOTIFY_CONNECTION_STATE = HixNotifyCode(0x3EC);    // the new state
inline constexpr unsigned int HIX_NOTIFY_FORTH_REPLY = HixNotifyCode(0x3F2);         // text from the console
inline constexpr unsigned int HIX_NOTIFY_RECOMPILE_ALL = HixNotifyCode(0x3F3);       // the caller's value
inline constexpr unsigned int HIX_NOTIFY_ASK_RESUME = HixNotifyCode(0x3F4, true);
inline constexpr unsigned int HIX_NOTIFY_RESUMED = HixNotifyCode(0x3F5);
inline constexpr unsigned int HIX_NOTIFY_VERSION_CONFLICT = HixNotifyCode(0x3F6, true);
inline constexpr unsigned int HIX_NOTIFY_TFTP_TIMEOUT = HixNotifyCode(0x3F8, true);  // text: the script
inline constexpr unsigned int HIX_NOTIFY_INIT_SCRIPT_FAULTY = HixNotifyCode(0x3F9, true);

static_assert(HIX_NOTIFY_SHOWLOG == 0x310003EAu && HIX_NOTIFY_FORTH_REPLY == 0x310003F2u &&
              HIX_NOTIFY_RECOMPILE_ALL == 0x310003F3u && HIX_NOTIFY_ASK_RESUME == 0xB10003F4u &&
              HIX_NOTIFY_VERSION_CONFLICT == 0xB10003F6u && HIX_NOTIFY_INIT_SCRIPT_FAULTY == 0xB10003F9u);
