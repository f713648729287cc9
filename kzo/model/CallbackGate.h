#pragma once
// Guards a callback that an object hands to something that may outlive it (a page keeps its
// converter's history callback after the converter is gone). The callback runs through the gate;
// the object closes the gate when it goes. Once Close returns no call runs and none starts: a call
// running on another thread is waited for, while a call on the closing thread itself (the object
// deleted from inside its own callback) is not, so closing never waits for itself.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CCallbackGate {
public:
    // Runs the function unless the gate is closed; false when it was closed.
    template <typename Function>
    bool Call(const Function& function)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_bClosed)
                return false;
            m_vecCallers.push_back(std::this_thread::get_id());
        }
        struct SCallEnd {
            CCallbackGate& gate;
            ~SCallEnd()
            {
                std::lock_guard lock(gate.m_mutex);
                const auto it = std::find(gate.m_vecCallers.begin(), gate.m_vecCallers.end(), std::this_thread::get_id());
                if (it != gate.m_vecCallers.end())
                    gate.m_vecCallers.erase(it);
                gate.m_cvCallEnded.notify_all();
            }
        } end{*this};
        function();
        return true;
    }

    void Close()
    {
        std::unique_lock lock(m_mutex);
        m_bClosed = true;
        const std::thread::id self = std::this_thread::get_id();
        m_cvCallEnded.wait(lock, [&] {
            return std::all_of(m_vecCallers.begin(), m_vecCallers.end(), [&](std::thread::id id) { return id == self; });
        });
    }

    bool IsClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_bClosed;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cvCallEnded;
    bool m_bClosed = false;
    std::vector<std::thread::id> m_vecCallers;   // one entry per call running now
};
