#pragma once
// Where the communication layer hands every received packet: the execution manager implements
// it and sets it into the facade. Each record passes into the callee's ownership with the call.
//
// Threads: called on the receivers' processing threads (and the link servers' threads for
// messages of external programs), never on the user-interface thread.

#include <memory>

struct tagSLumoAcqDataEx;
struct tagSCommData;

class IAcqControl {
public:
    // An acquisition, memory-scope or PLL packet.
    virtual void PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData) = 0;
    // A message from an external program.
    virtual void PostExtAppMessage(std::unique_ptr<tagSCommData> pMessage) = 0;
    // A controller notification.
    virtual void PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pNotification) = 0;
    virtual ~IAcqControl() = default;
};
