/*
 * Checks that debug lines go to an installed test sink in order, and that nothing reaches stderr
 * when the environment variable is unset.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DebugOutput, CapturedLinesReachTheTestSinkInOrder)
{
    std::vector<std::wstring> lines;
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) { lines.emplace_back(line); });
    platform::DebugOutput(L"first");
    platform::DebugOutput(L"zweite \u00b5");
    // An empty sink uninstalls the lambda, which refers to the local vector.
    platform::SetDebugOutputSinkForTesting({});
    platform::DebugOutput(L"not captured");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"first");
    EXPECT_EQ(lines[1], L"zweite \u00b5");
}

TEST(DebugOutput, SilentWithoutTheEnvironmentSwitch)
{
    unsetenv("LUMO_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    platform::DebugOutput(L"quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
