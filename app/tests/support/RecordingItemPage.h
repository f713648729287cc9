#pragma once
// For the tests of item pages: another page of the same item that records what it heard (the
// typing into a number edit is PageInput.h's).

#include <cstdint>
#include <vector>

#include "app/KzoItemPropertyPageBase.h"

namespace app_test {

// What another page of the same item heard: each change with its sender.
class CRecordingPage : public App::KzoItemPropertyPageBase {
public:
    int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender) override
    {
        if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
            return 0;
        heard.push_back({static_cast<int32_t>(nIdentifier), sender.nSender});
        return 1;
    }
    // How often the parameter was heard from the sender.
    int Count(int32_t nID, intptr_t nSender) const
    {
        int n = 0;
        for (const SHeard& h : heard)
            n += h.nID == nID && h.nSender == nSender ? 1 : 0;
        return n;
    }
    struct SHeard {
        int32_t nID;
        intptr_t nSender;
    };
    std::vector<SHeard> heard;
};

}  // namespace app_test
