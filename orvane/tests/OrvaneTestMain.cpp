// The windows of the seams' tests need an application object; the tests run without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <QApplication>

#include "kzohistory/HistoryUtil.h"
#include "platform/Files.h"

namespace {

// Opening a recorded page starts the history manager, which makes its folder beside the program.
// The test programs leave nothing there: the folder goes again when they made it and it is empty.
class HistoryFolderEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_folder = platform::FromStoredPath(CHistoryUtil::GetModuleFolder() + L"HistoryData");
        m_existed = std::filesystem::exists(m_folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!m_existed && std::filesystem::is_empty(m_folder, ec) && !ec)
            std::filesystem::remove(m_folder, ec);
    }

private:
    std::filesystem::path m_folder;
    bool m_existed = true;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new HistoryFolderEnvironment); // gtest owns it
    return RUN_ALL_TESTS();
}
