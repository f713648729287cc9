/*
 * Ties its notifier to the communication layer's singleton for this object's lifetime, and clears
 * the registration only while it is still its own.
 */
#include "hix/tests/support/FakeNotify.h"

#include "hix/link/CommunicationLayer.h"

FakeNotify::FakeNotify()
{
    m_notify.SetUINotifier(this);
    ICommunicationLayer::GetInstancePtr()->RegisterNotify(&m_notify);
}

FakeNotify::~FakeNotify()
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    if (pLayer->GetNotify() == &m_notify)
        pLayer->RegisterNotify(nullptr);
    m_notify.SetUINotifier(nullptr);
}
