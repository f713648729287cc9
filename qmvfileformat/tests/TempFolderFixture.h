#pragma once
// Points the temporary folder (TMPDIR) at a fresh folder for the duration of a test, so the
// "~temp" files of mapped pages can be counted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/TestFolder.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TMPDIR");
        if (previous != nullptr)
            m_previous = previous;
        m_temporary.emplace("lumo-pages");
        m_folder = m_temporary->Path();
        ASSERT_FALSE(m_folder.empty());
        ::setenv("TMPDIR", m_folder.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        m_temporary.reset();
    }

    int CountTempFiles() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            if (entry.path().filename().string().rfind("~temp", 0) == 0)
                ++count;
        }
        return count;
    }

    std::filesystem::path m_folder;

private:
    std::optional<lumo_test::TestFolder> m_temporary;
    std::optional<std::string> m_previous;
};
