#include "yod/LumoNotificationDispatcher.h"

CLumoNotificationDispatcher::~CLumoNotificationDispatcher()
{
    StopThread();
}

void CLumoNotificationDispatcher::Process(std::unique_ptr<tagSLumoAcqDataEx> /*pPacket*/)
{
}
