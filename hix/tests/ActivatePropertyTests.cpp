/*
 * Drives the facade's ActivateProperty over a simulated link and checks the Forth lines that reach
 * it. The fixture connects first and then installs the Lmq command generator. Each test sets a
 * mark, makes its calls and compares what was sent since. The answer is true when lines went out
 * for the property and false when there were none.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

using namespace link_test;
using forth_test::CModelItem;

constexpr int32_t kFeedbackSource = 130;
constexpr int32_t kOutputRange = 117;
constexpr int32_t kScanSize = 117;
constexpr int32_t kDriftVector = 114;

class ActivateProperty : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        Connect();
        m_pHW->SetGenerator(std::make_shared<CLmqForthCmdGenerator>());
    }

    CModelItem<CZPIController> m_z{DescriptorBuilder(kItemZPIController), 5};
    CModelItem<CScanProcessor> m_scanner{DescriptorBuilder(kItemScanProcessor), 6};
};

TEST_F(ActivateProperty, WithoutLinesNothingIsSentAndTheAnswerIsFalse)
{
    const CKzoParam param;
    // Keeps the lines sent while SetUp connected out of the final check, which covers all four
    // calls together.
    Mark();
    EXPECT_FALSE(m_pFacade->ActivateProperty(m_z.get(), kOutputRange, param));
    EXPECT_FALSE(m_pFacade->ActivateProperty(nullptr, kFeedbackSource, param));
    // The drift sweep needs a scan area on the scan processor.
    EXPECT_FALSE(m_pFacade->ActivateProperty(m_scanner.get(), kDriftVector, param));
    // The base vocabulary has no such lines at all.
    m_pHW->SetGenerator(std::make_shared<CForthCommandGenerator>());
    EXPECT_FALSE(m_pFacade->ActivateProperty(m_z.get(), kFeedbackSource, param));
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(ActivateProperty, EachLineIsSentAtOnceWithoutThePendingList)
{
    const CKzoParam param;
    // A leftover entry shows both sides of the rule: activating a property neither sends the
    // pending list nor empties it.
    m_pHW->PendingCommands() = {L"stale"};
    Mark();
    // The Z controller asks for itself; the scan processor through the activate item that sets it.
    EXPECT_TRUE(m_pFacade->ActivateProperty(m_z.get(), kFeedbackSource, param));
    CTestModel procedure;
    auto* pExcite = procedure.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
    pExcite->SetHWItem(m_scanner.get());
    EXPECT_TRUE(m_pFacade->ActivateProperty(pExcite, kScanSize, param));
    // Both properties give the same line, so the two entries stand for one line from each call, in
    // call order.
    EXPECT_EQ(SentSinceMark(), (std::vector<std::string>{"0 pauseproc !", "0 pauseproc !"}));
    EXPECT_EQ(m_pHW->PendingCommands(), std::list<std::wstring>{L"stale"});
}

}  // namespace
