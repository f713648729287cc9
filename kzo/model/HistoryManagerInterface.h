#pragma once
// The history manager as the model reaches it; the model hub only stores and hands out the pointer.

class IHistoryManager {
public:
    virtual ~IHistoryManager() = default;
};
