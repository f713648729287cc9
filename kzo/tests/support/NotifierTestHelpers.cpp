#include "kzo/tests/support/NotifierTestHelpers.h"

#include "kzo/model/KzoInterface.h"
#include "kzo/model/Notify.h"

namespace {

// Waiting, from the model, to no receiver: dropped by the delivery thread, which completes it.
constexpr unsigned int kFlushCode = KZO_NOTIFY_WAIT | (KZO_NOTIFY_MODEL << 28);

}  // namespace

bool FlushNotifier(INotify* pNotify)
{
    if (pNotify == nullptr)
        pNotify = KzoInterface::GetNotify();
    if (pNotify == nullptr)
        return false;
    int result = 0;
    return pNotify->PostNotification(kFlushCode, 0, &result);
}
