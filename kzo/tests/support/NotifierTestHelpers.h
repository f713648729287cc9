#pragma once
// Lets tests wait for the notifier instead of racing its delivery thread.

class INotify;

// Posts a waiting notification that no receiver gets and returns once it has passed the delivery
// thread, so everything posted before it has been delivered. The hub's notifier by default.
// False when there is no notifier or it stops.
bool FlushNotifier(INotify* pNotify = nullptr);
