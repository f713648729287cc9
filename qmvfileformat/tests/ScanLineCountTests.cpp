// The completed-line count of an image page being filled: stored by the converter's thread while
// the user interface reads the count, copies the header and saves the page.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/Format.h"
#include "qmvfileformat/tests/Wz4TestSupport.h"

namespace {

namespace w = wz4test;

int ParsedCount(const std::wstring& text)
{
    int count = -1;
    return platform::Scan(text.c_str(), L"%d", &count) == 1 ? count : -1;
}

TEST(ImagePageScanLineCount, RisesWhileAnotherThreadReadsAndCopiesThePage)
{
    constexpr int kLast = 10000;
    auto image = w::MakeImage(16, 16);
    image->SetScanLineCount(0);
    std::atomic<bool> done{false};
    std::jthread converter([&] {
        for (int n = 0; n <= kLast; ++n)
            image->SetScanLineCount(n);
        done.store(true);
    });

    int lastSeen = 0;
    int lastCopied = 0;
    int rounds = 0;
    bool failed = false;
    do {
        const int seen = image->GetScanLineCount();
        failed = failed || seen < lastSeen;
        lastSeen = seen;
        tagSPage header;
        image->GetPage(header);
        const int copied = ParsedCount(header.strCompletedLineCount);
        failed = failed || copied < lastCopied || copied < seen;
        lastCopied = copied;
        if (++rounds % 64 == 0) {
            std::unique_ptr<CImageDataPage> copy(image->GetCopy(CKyvPage::kCopySameIdentity));
            ASSERT_NE(copy, nullptr);
            std::wstring text;
            copy->GetCompletedLineCount(text);
            failed = failed || ParsedCount(text) < copied || copy->GetScanLineCount() != ParsedCount(text);
        }
    } while (!done.load());
    converter.join();
    EXPECT_FALSE(failed) << "a count went down or a copied text did not parse";
    EXPECT_EQ(image->GetScanLineCount(), kLast);

    // The header the file gets is "%04d" of the last count.
    w::TempFolder folder;
    const auto path = folder.File("lines.wz4");
    image->SetScanLineCount(42);
    w::PageList list;
    list.Add(std::move(image));
    ASSERT_EQ(w::WriteList(path, list), 1);
    w::FileRead read(path);
    ASSERT_EQ(read.Result(), 1);
    ASSERT_EQ(read.Pages().size(), 1u);
    std::wstring text;
    read.Pages()[0]->GetCompletedLineCount(text);
    EXPECT_EQ(text, L"0042");
}

TEST(ImagePageScanLineCount, TextSetLaterOrReadFromAHeaderCountsAgain)
{
    auto image = w::MakeImage(4, 4);
    image->SetScanLineCount(3);
    std::wstring text;
    image->GetCompletedLineCount(text);
    EXPECT_EQ(text, L"0003");
    image->SetCompletedLineCount(L"0002");
    EXPECT_EQ(image->GetScanLineCount(), 2);
    image->SetScanLineCount(-5);
    EXPECT_EQ(image->GetScanLineCount(), 0);

    tagSPage header;
    image->GetPage(header);
    header.strCompletedLineCount = L"0004";
    image->SetPage(&header);
    EXPECT_EQ(image->GetScanLineCount(), 4);
}

}  // namespace
