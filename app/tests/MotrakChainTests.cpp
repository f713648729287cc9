// The motor move worker against the real communication layer and lumo-controller-sim's motor
// console, started as a child process on loopback: a click moves the row's steps, a hold runs the
// motor until the release's stop, however soon the release follows.
#include <gtest/gtest.h>

#include <string>

#include "app/MotrakMoveWorker.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "yod/tests/ProcedureFixture.h"

namespace yod_end_to_end_test {

const char* SimulatorProgram()
{
    return LUMO_CONTROLLER_SIM_PROGRAM;
}

namespace {

using App::CMotrakMoveWorker;
using App::MotrakMoveRequestOf;

class MotrakChain : public ProcedureEndToEnd {
protected:
    // The controller item started on the hardware list, connected to the motor console.
    CKyvMotrakItem* StartMotorController()
    {
        CHWItem* pMotor = MotorController();
        auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(pMotor);
        EXPECT_NE(pMotrak, nullptr);
        if (pMotrak == nullptr)
            return nullptr;
        StartSimulator({"--events", "--motor-address", kMotorAddressText});
        Connect();
        m_config.SetHWItemList({pMotor}, false);
        EXPECT_TRUE(m_pManager->StartHWItems());
        EXPECT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED));
        EXPECT_TRUE(WaitForText(HIX_NOTIFY_SHOWLOG, L"Motrak Connected")) << "the motor controller never connected";
        return pMotrak;
    }
    size_t MotorLinesHolding(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : MotorLines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(MotrakChain, AClickSendsTheRowsStepsAndAHoldRunsUntilTheRelease)
{
    CKyvMotrakItem* pMotrak = StartMotorController();
    ASSERT_NE(pMotrak, nullptr);
    tagSKyvMotrakMotor motor;
    pMotrak->GetKyvMotrakPRMSettings(motor, 0);
    motor.m_Params[0].m_nSteps = 5;
    pMotrak->SetKyvMotrakPRMSettings(motor, 0);
    {
        CMotrakMoveWorker worker(*pMotrak);
        // Motor 0's "+ X", clicked.
        worker.Post(MotrakMoveRequestOf(0, 0, 0));
        ASSERT_TRUE(m_child->WaitForLine("+g1x 5 steps")) << "the click's move never came";
        // Held, and released at once: the run still ends.
        const size_t nStops = MotorLinesHolding("stop");
        worker.Post(MotrakMoveRequestOf(0, 0, 1));
        worker.Post(MotrakMoveRequestOf(0, 0, 2));
        worker.Drain();
        ASSERT_TRUE(m_child->WaitForLine("+g1x run")) << "the hold's run never came";
        EXPECT_GT(MotorLinesHolding("stop"), nStops) << "the run was never stopped";
        const std::vector<std::string> lines = MotorLines();
        const auto run = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.find("+g1x run") != std::string::npos; });
        ASSERT_NE(run, lines.end());
        EXPECT_NE(std::find_if(run, lines.end(), [](const std::string& line) { return line.find("stop") != std::string::npos; }),
                  lines.end())
            << "no stop after the run";
    }
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace yod_end_to_end_test
