#pragma once
// The listeners of one event of a control, each under a key for its removal, told in the order
// they were added. Used on the thread of the control that owns it.

#include <functional>
#include <map>
#include <utility>

namespace App {

template <typename... Args>
class CHandlerList {
public:
    using Handler = std::function<void(Args...)>;

    // A key for Remove.
    int Add(Handler handler)
    {
        const int nKey = m_nNextKey++;
        m_handlers.emplace(nKey, std::move(handler));
        return nKey;
    }
    void Remove(int nKey) { m_handlers.erase(nKey); }

    void Raise(Args... args) const
    {
        // A listener may remove itself or others while it is told.
        const auto handlers = m_handlers;
        for (const auto& [nKey, handler] : handlers)
            handler(args...);
    }

private:
    std::map<int, Handler> m_handlers;
    int m_nNextKey = 1;
};

}  // namespace App
