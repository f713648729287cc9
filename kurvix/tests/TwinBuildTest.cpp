// A second build of the engine in namespaces of its own lives beside Kurvix's in one program.
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"
#include "kurvix/tests/support/TwinEngineProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

TEST(KurvixTwinBuild, BothBuildsWorkSideBySide)
{
    kurvix_test::CTestHost host;
    EXPECT_EQ(host.CreatePane(), 1);
    const kurvix_test::STwinPaneIds twin = kurvix_test::TwinEnginePaneIds();
    EXPECT_EQ(twin.first, 1);
    EXPECT_EQ(twin.second, 2);
    EXPECT_EQ(host.CreatePane(), 2);

    const std::string twinName = kurvix_test::TwinEngineGraphTypeName();
    EXPECT_NE(twinName, typeid(NChart::CKurvix).name());
    EXPECT_NE(twinName.find("NKurvixTwinChart"), std::string::npos);
}

}  // namespace
