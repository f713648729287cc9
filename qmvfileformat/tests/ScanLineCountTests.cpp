// The completed-line count of an image page being filled: stored by the converter's thread while
// the user interface reads the count, copies the header and its published lines and saves the
// page; the header's texts written on the saving threads meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Format.h"
#include "qmvfileformat/tests/Wz4TestSupport.h"

namespace {

namespace w = wz4test;

// Gives -1 for a text that is not a number. The counts compared with it start at 0, so a failed
// parse also shows up as a count that went down.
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
    // Declared after the page and the flag it refers to, so it is destroyed, and thereby joined,
    // before them even when an ASSERT leaves the test early.
    std::jthread converter([&] {
        for (int n = 0; n <= kLast; ++n)
            image->SetScanLineCount(n);
        done.store(true);
    });

    int lastSeen = 0;
    int lastCopied = 0;
    int rounds = 0;
    bool failed = false;
    // The body runs before the flag is tested, so there is at least one round even if the
    // converter finishes first.
    do {
        const int seen = image->GetScanLineCount();
        failed = failed || seen < lastSeen;
        lastSeen = seen;
        tagSPage header;
        image->GetPage(header);
        const int copied = ParsedCount(header.strCompletedLineCount);
        // The count only rises and the header is copied after seen was read, so a smaller number
        // in the header means its text lagged behind the count.
        failed = failed || copied < lastCopied || copied < seen;
        lastCopied = copied;
        if (++rounds % 64 == 0) {
            // GetCopy hands over a raw pointer that the caller owns. The copy is made after the
            // header, so its count may be higher than copied but not lower, and no other thread
            // changes it, so its text and its number must agree exactly.
            std::unique_ptr<CImageDataPage> copy(image->GetCopy(CKyvPage::kCopySameIdentity));
            ASSERT_NE(copy, nullptr);
            std::wstring text;
            copy->GetCompletedLineCount(text);
            failed = failed || ParsedCount(text) < copied || copy->GetScanLineCount() != ParsedCount(text);
        }
    } while (!done.load());
    // The thread has to be finished before the page is moved into the list further down.
    converter.join();
    EXPECT_FALSE(failed) << "a count went down or a copied text did not parse";
    EXPECT_EQ(image->GetScanLineCount(), kLast);

    // The header the file gets is "%04d" of the last count.
    w::TempFolder folder;
    const auto path = folder.File("lines.wz4");
    // Has to come before the move into the list, which leaves image empty.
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
    // Text and number are two views of one count: setting the text to 0002 makes the number 2,
    // even though that is lower than before. A negative number is stored as 0.
    image->SetCompletedLineCount(L"0002");
    EXPECT_EQ(image->GetScanLineCount(), 2);
    image->SetScanLineCount(-5);
    EXPECT_EQ(image->GetScanLineCount(), 0);

    tagSPage header;
    // The header is filled from the page first, so that setting it back changes nothing but the
    // line count text.
    image->GetPage(header);
    header.strCompletedLineCount = L"0004";
    image->SetPage(&header);
    EXPECT_EQ(image->GetScanLineCount(), 4);
}

// Frame after frame into one page, as the image converter fills it: a line is taken back before
// it is written again, and its values go in before the count publishes it. Each value tells its
// frame and line: frame * 1000 + line.
void FillFrames(CImageDataPage& page, int nFrames, std::atomic<bool>& done)
{
    const bool alongX = page.GetScanDirection() == 0;
    const int points = page.GetPointsPerLine();
    const int lines = page.GetLinesPerFrame();
    int32_t* values = page.GetPageData();
    for (int frame = 1; frame <= nFrames; ++frame) {
        for (int line = 0; line < lines; ++line) {
            if (page.GetScanLineCount() > line)
                page.SetScanLineCount(line);
            for (int p = 0; p < points; ++p)
                values[alongX ? line * points + p : p * lines + line] = frame * 1000 + line;
            page.SetScanLineCount(line + 1);
        }
    }
    done.store(true);
}

TEST(ImagePagePublishedLines, ACopyHoldsWholePublishedLinesAndZerosWhileAnotherThreadFillsThePage)
{
    struct Case {
        const char* pszName;
        int nScan;
    };
    for (const Case& c : {Case{"lines along x", 1}, Case{"lines along y", 2}}) {
        SCOPED_TRACE(c.pszName);
        auto image = w::MakeImage(24, 16);
        image->SetScan(c.nScan);
        std::fill_n(image->GetPageData(), 24 * 16, 0);
        // Starts with nothing published; otherwise a copy made before the first line is written
        // would show zeros in lines that count as filled.
        image->SetScanLineCount(0);
        const bool alongX = image->GetScanDirection() == 0;
        const int points = image->GetPointsPerLine();
        const int lines = image->GetLinesPerFrame();
        std::atomic<bool> done{false};
        std::jthread converter([&] { FillFrames(*image, 2000, done); });

        int torn = 0;
        int unpublished = 0;
        int copies = 0;
        do {
            const std::unique_ptr<CKyvPage> copy = image->CopyPublishedLines();
            ASSERT_NE(copy, nullptr);
            const auto* copied = dynamic_cast<const CImagePage*>(copy.get());
            ASSERT_NE(copied, nullptr);
            // Taken from the copy and not from the page, whose count may have moved on since the
            // copy was made.
            const int published = copied->GetScanLineCount();
            ASSERT_LE(published, lines);
            const int32_t* values = copy->GetPageData();
            for (int line = 0; line < lines; ++line) {
                const int32_t first = values[alongX ? line * points : line];
                for (int p = 0; p < points; ++p) {
                    const int32_t v = values[alongX ? line * points + p : p * lines + line];
                    if (line >= published)
                        unpublished += v != 0 ? 1 : 0;
                    else
                        torn += v != first || v % 1000 != line || v < 1000 ? 1 : 0;
                }
            }
            ++copies;
        } while (!done.load());
        converter.join();
        EXPECT_EQ(torn, 0) << "a published line mixed frames or was not filled";
        EXPECT_EQ(unpublished, 0) << "a line not published was copied";
        EXPECT_GT(copies, 0);

        // With the converter joined, the last frame stands complete, so every line is published
        // and the last one starts with 2000 * 1000 + lines - 1, which is 2000015 for 16 lines.
        const std::unique_ptr<CKyvPage> last = image->CopyPublishedLines();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetCompletedLineCount(), lines);
        EXPECT_EQ(last->GetPageData()[alongX ? (lines - 1) * points : lines - 1], 2000 * 1000 + lines - 1);
    }
}

// What the acquisition writes into a page it shares (comment, history record; on saving its path
// and value range) while the user interface copies it.
TEST(PageHeader, IsWrittenOnAnotherThreadWhileTheUserInterfaceCopiesIt)
{
    auto image = w::MakeImage(8, 8);
    // Long enough that a text is never kept in place inside the string.
    const std::wstring sessions[] = {L"first comment of the scan, long enough to live on the heap",
                                     L"second comment of the scan, longer still, also on the heap"};
    const std::wstring paths[] = {L"/home/user/Lumo/Data/2026-12-18/first_scan_0001.wz4",
                                  L"/home/user/Lumo/Data/2026-12-18/a/deeper/folder/second_scan_0002.wz4"};
    // An empty text is accepted because a copy may be made before the saver's first write.
    // Anything else must equal one of the two texts in full, so a mixture of both counts as a
    // failure.
    const auto oneOf = [](const std::wstring& text, const std::wstring (&texts)[2]) {
        return text.empty() || text == texts[0] || text == texts[1];
    };
    std::atomic<bool> done{false};
    std::jthread saver([&] {
        // The last pass has i = 1999, which is odd, so the page ends with the second of each pair;
        // the checks after the join rely on that.
        for (int i = 0; i < 2000; ++i) {
            image->SetSessionText(sessions[i % 2]);
            image->SetPath(paths[i % 2]);
            image->SetLabel(i % 2 == 0 ? L"Topography" : L"Current");
            image->MaxMin();
            image->UpdateHistoryInfo(i % 2 == 0 ? L"/home/user/Lumo/History/first" : L"/home/user/Lumo/History/second");
        }
        done.store(true);
    });
    int rounds = 0;
    bool failed = false;
    do {
        tagSPage header;
        image->GetPage(header);
        // Each text is judged by itself: the saver sets them in separate calls, so a header may
        // rightly hold the first comment with the second path.
        failed = failed || !oneOf(header.strSessionText, sessions) || !oneOf(header.strPath, paths);
        std::wstring text;
        image->GetPath(text);
        failed = failed || !oneOf(text, paths);
        // Emptied so that the path read above cannot be mistaken for the result of the next call.
        text.clear();
        image->GetPixel2TimeFile(text);
        failed = failed || !(text.empty() || text.ends_with(L".pixelindex"));
        if (++rounds % 16 == 0) {
            std::unique_ptr<CImageDataPage> copy(image->GetCopy(CKyvPage::kCopySameIdentity | CKyvPage::kCopyHeaderOnly));
            ASSERT_NE(copy, nullptr);
            copy->GetSessionText(text);
            failed = failed || !oneOf(text, sessions);
            failed = failed || image->PageMatch(copy.get()) != 1;
            // The minimum is 0 until the saver's first MaxMin and -100 from then on; any other
            // value would be a range caught half written.
            failed = failed || (copy->GetMinZValue() != 0 && copy->GetMinZValue() != -100);
        }
    } while (!done.load());
    saver.join();
    EXPECT_FALSE(failed) << "a copied text or range was none of those written";
    std::wstring text;
    image->GetSessionText(text);
    EXPECT_EQ(text, sessions[1]);
    EXPECT_EQ(image->GetMinZValue(), -100);
    // The 8 by 8 page has 64 values, and 63 * 3 - 100 puts the highest at 89.
    EXPECT_EQ(image->GetMaxZValue(), 63 * 3 - 100);
    const std::optional<tagSHistoryInfo> history = image->GetHistoryInfo();
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(history->strHistoryPath, L"/home/user/Lumo/History/second");
}

}  // namespace
