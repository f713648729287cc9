#pragma once
// Pages, data files and a listening user interface for the tests of the savers and the ring
// buffer.

#include <filesystem>
#include <latch>
#include <thread>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/items/SaveFailureReport.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "platform/Files.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace savertest {

namespace fs = std::filesystem;

// A page with one reference, its holder's; the holder releases it. The page's values are
// derived from its label so a read-back can tell the pages apart.
class CHeldPage {
public:
    explicit CHeldPage(const std::wstring& strLabel, int width = 4, int height = 3)
    {
        auto page = std::make_unique<CImageDataPage>();
        page->SetLabel(strLabel);
        page->SetPageRect({0, 0, width, height});
        page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
        EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(width) * height));
        for (int i = 0; i < width * height; ++i)
            page->GetPageData()[i] = ValueOf(strLabel, i);
        m_pPage = page.release();
        m_pPage->AddRef();
    }
    ~CHeldPage() { m_pPage->Release(); }
    CHeldPage(const CHeldPage&) = delete;
    CHeldPage& operator=(const CHeldPage&) = delete;

    CImageDataPage* Get() const { return m_pPage; }
    int32_t RefCount() const { return m_pPage->GetRefCount(); }

    static int32_t ValueOf(const std::wstring& strLabel, int i)
    {
        return static_cast<int32_t>(std::hash<std::wstring>{}(strLabel) % 100000) * 100 + i;
    }

private:
    CImageDataPage* m_pPage;
};

// Writes a data file of new pages with those labels.
inline bool WriteDataFile(const fs::path& path, const std::vector<std::wstring>& labels)
{
    std::vector<std::unique_ptr<CHeldPage>> held;
    std::list<CKyvPage*> pages;
    for (const auto& label : labels) {
        held.push_back(std::make_unique<CHeldPage>(label));
        pages.push_back(held.back()->Get());
    }
    CKyvFileProcessor processor;
    return processor.PutImageFile(path.wstring().c_str(), &pages, 1) == 1;
}

// The labels of a data file's pages in file order, after checking that every page read back
// with all its values; empty (and a failure) when the file cannot be read completely.
inline std::vector<std::wstring> LabelsInFile(const fs::path& path)
{
    CKyvFileProcessor processor(path.wstring().c_str(), false, true, false);
    EXPECT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead) << path;
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        labels.push_back(label);
        const std::size_t n = page->GetPageDataHeld();
        EXPECT_EQ(n, static_cast<std::size_t>(page->GetPageDataCount())) << path;
        for (std::size_t i = 0; i < n; ++i) {
            if (page->GetPageData()[i] != CHeldPage::ValueOf(label, static_cast<int>(i))) {
                ADD_FAILURE() << "value " << i << " of a page differs in " << path;
                break;
            }
        }
    }
    return labels;
}

// The hub with a listening user interface, torn down after each test.
class SaverTest : public testing::Test {
protected:
    void SetUp() override
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
    }
    void TearDown() override
    {
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        KzoInterface::Destroy();
    }

    // The texts shown in the log and those posted as failed saves, once the notifier caught up.
    std::vector<std::wstring> Texts(unsigned int nCode)
    {
        EXPECT_TRUE(FlushNotifier());
        std::vector<std::wstring> texts;
        for (const auto& record : m_ui.Records()) {
            if (record.nCode == nCode)
                texts.push_back(record.strText);
        }
        return texts;
    }
    std::vector<std::wstring> LogTexts() { return Texts(KZO_NOTIFY_SHOWLOG); }
    std::vector<std::wstring> FailureTexts() { return Texts(KZO_NOTIFY_SAVE_FAILED); }

    FakeUINotify m_ui;
    lumo_test::TestFolder m_folder{"lumo-saver"};
};

// Two threads that ask for a saver at the same moment get the same one.
template <typename Saver>
inline void ExpectOneInstanceFromTwoThreads()
{
    Saver::Destroy();
    std::latch go(2);
    Saver* pFirst = nullptr;
    Saver* pSecond = nullptr;
    {
        std::jthread one([&] {
            go.arrive_and_wait();
            pFirst = Saver::GetInstance();
        });
        std::jthread two([&] {
            go.arrive_and_wait();
            pSecond = Saver::GetInstance();
        });
    }
    EXPECT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(Saver::GetInstance(), pFirst);
}

}  // namespace savertest
