#pragma once
// A history manager for tests to register with the hub; it grows with the interface.

#include "kzo/model/HistoryManagerInterface.h"

class FakeHistoryManager : public IHistoryManager {
public:
    ~FakeHistoryManager() override = default;
};
