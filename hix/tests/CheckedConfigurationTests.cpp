// The start-up dialogue and every delivered hardware kind's configuration lines against the
// controller simulator that refuses every word a controller does not know: only the delivered
// control names, which are display names and no controller words, are refused.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/tests/LinkTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Text.h"

namespace hix_checked_configuration_test {
namespace {

using namespace link_test;

// The words the delivered control names make: "Set Point", "Lower Bound", "Upper Bound",
// "Reference Frequency", "Phase Offset", "Amplitude".
const std::set<std::string> kControlNameWords = {"Set", "Lower", "Upper", "Reference", "Phase", "Amplitude"};

class CheckedConfiguration : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        m_sim.CheckWords(true);
    }
    // The words the controller refused since the last call, from the run log.
    std::vector<std::string> Refusals()
    {
        Settle();
        const std::string log = platform::ToUtf8(RunLog());
        std::vector<std::string> refused;
        const std::string mark = "*the terminal*:1: ";
        for (size_t at = log.find(mark, m_nLogSeen); at != std::string::npos; at = log.find(mark, at + 1)) {
            const size_t end = log.find_first_of("^\r\n", at);
            std::string fault = log.substr(at + mark.size(), end == std::string::npos ? std::string::npos
                                                                                      : end - at - mark.size());
            while (!fault.empty() && fault.back() == ' ')
                fault.pop_back();
            const size_t command = log.rfind("Command: ", at);
            refused.push_back(fault + (command == std::string::npos ? "" : "  [" + log.substr(command, at - command) + "]"));
        }
        m_nLogSeen = log.size();
        return refused;
    }
    static bool IsControlNameRefusal(const std::string& fault)
    {
        const std::string undefined = "undefined word ";
        const std::string word = fault.substr(undefined.size(), fault.find(' ', undefined.size()) - undefined.size());
        return fault.starts_with(undefined) && kControlNameWords.contains(word);
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    size_t m_nLogSeen = 0;
};

TEST_F(CheckedConfiguration, TheStartUpDialogueAndTheDefaultGlobalStateAreTaken)
{
    Connect();
    ASSERT_TRUE(m_sim.Dictionary().IsDefined("PauseLmqState")) << "the prelude was taken";
    m_pFacade->StartGlobalState(true);
    EXPECT_TRUE(m_pFacade->IsGlobalStateRunning());
    EXPECT_EQ(Refusals(), std::vector<std::string>{});
}

// Each delivered hardware kind, every parameter changed, configured as the application does.
TEST_F(CheckedConfiguration, EveryDeliveredKindsConfigurationIsTakenButTheDeliveredControlNames)
{
    Connect();
    m_pHW->SetRedefineHSVariable(true);
    ASSERT_EQ(Refusals(), std::vector<std::string>{});
    std::map<std::string, std::vector<std::string>> controlNameGaps;   // by kind
    int nConfigured = 0;
    for (const SKzoKind& kind : KzoKinds()) {
        if (kind.pszDeliveredName == nullptr || !kind.Is(kKindHardware) || kind.Is(kKindNoScript))
            continue;
        CKzoItem* pItem = m_model.Block<CKzoItem>(kind.eType);
        if (pItem == nullptr || !pItem->ScriptGeneratable())
            continue;
        SCOPED_TRACE(platform::ToUtf8(kind.pszDeliveredName));
        // As a run starts: the item's variables defined and set, then a change stored.
        auto* pHardware = dynamic_cast<CHWItem*>(pItem);
        if (pHardware != nullptr)
            pHardware->SetHWState(CHWItem::HWStateRunning);
        pItem->SetModified(1);
        m_pFacade->ConfigureHardware(pItem, false);
        if (pHardware != nullptr)
            pHardware->SetHWState(CHWItem::HWStateModified);
        pItem->SetModified(1);
        m_pFacade->ConfigureHardware(pItem, false);
        ++nConfigured;
        for (const std::string& fault : Refusals()) {
            if (IsControlNameRefusal(fault))
                controlNameGaps[platform::ToUtf8(kind.pszDeliveredName)].push_back(fault);
            else
                ADD_FAILURE() << "refused: " << fault;
        }
    }
    EXPECT_GT(nConfigured, 50);
    // The gap the delivered palette leaves: the controls of these kinds carry display names.
    std::set<std::string> gapKinds;
    for (const auto& [kindName, faults] : controlNameGaps)
        gapKinds.insert(kindName);
    EXPECT_EQ(gapKinds, (std::set<std::string>{"AuxPIController", "DissPIControl", "KelvinPIController",
                                               "LmqLockin_9343", "LmqLockin_9349", "PLLPIControl", "PiezoModulation",
                                               "ZPIController"}));
}

}  // namespace
}  // namespace hix_checked_configuration_test
