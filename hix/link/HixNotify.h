#pragma once
// The notifications that the communication layer posts to the user interface through the model's
// notifier: sender 3, receiver 1, and bit 31 where the sender waits for the answer. They are rows
// of the model's table of notifications, which names them, their payloads and who frees them.

#include "kzo/model/NotifyCodes.h"
