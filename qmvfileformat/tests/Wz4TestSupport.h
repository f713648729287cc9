#pragma once
// Pages, files and readers shared by the WZ4 tests.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessorEx.h"

namespace wz4test {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    fs::path File(const std::string& name) const { return m_folder / name; }

private:
    lumo_test::TestFolder m_folder{"wz4test"};
};

inline std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    const auto bytes = platform::ReadFileBytes(path);
    return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>{};
}

// Test fixtures are written plainly: no rename, no flush to disk.
inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <typename T>
void Put(std::vector<uint8_t>& bytes, std::size_t offset, const T& value)
{
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

inline tagSKyvObject ObjectAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return At<tagSKyvObject>(bytes, offset);
}

// An image page of width x height values value(i) = i * step + offset.
inline std::unique_ptr<CImageDataPage> MakeImage(int width, int height, int step = 3, int offset = -100)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, width, height});
    page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
    page->AllocPageData(static_cast<uint64_t>(width) * height);
    for (int i = 0; i < width * height; ++i)
        page->GetPageData()[i] = i * step + offset;
    return page;
}

// A line page of points x curves float values.
inline std::unique_ptr<CLineDataPage> MakeFloatLine(int points, int curves, int lineType = 1, int source = 1)
{
    auto page = std::make_unique<CLineDataPage>(tagPlotType{lineType}, tagDataSource{source});
    page->SetPageRect({0, 0, points, curves});
    page->SetPageDataSize(static_cast<uint32_t>(points * curves * 4));
    page->AllocFloatData(static_cast<uint64_t>(points) * curves);
    for (int i = 0; i < points * curves; ++i)
        page->m_pFloatData[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>(i) - 7.5f;
    return page;
}

// A page list that owns its pages.
struct PageList {
    std::list<CKyvPage*> pages;
    std::vector<std::unique_ptr<CKyvPage>> owned;

    template <typename Page>
    Page* Add(std::unique_ptr<Page> page)
    {
        Page* raw = page.get();
        pages.push_back(raw);
        owned.push_back(std::move(page));
        return raw;
    }
};

inline int WriteList(const fs::path& path, PageList& list, int makeThumbnails = 1)
{
    CKyvFileProcessorEx processor;
    const std::wstring name = path.wstring();
    return processor.PutImageFile(name.c_str(), &list.pages, makeThumbnails);
}

// A file read with its pages into groups of its own.
struct FileRead {
    TGroupList groups;
    CKyvFileProcessorEx processor;
    int fd = -1;
    int headerResult = 0;
    int pagesResult = 0;

    // keepOpen: only the headers are read and the descriptor stays for single-page requests.
    explicit FileRead(const fs::path& path, int preview = 0, bool keepOpen = false)
    {
        processor.SetGroupList(&groups);
        const std::wstring name = path.wstring();
        processor.SetFileName(name.c_str());
        fd = ::open(path.c_str(), O_RDONLY);
        headerResult = processor.ReadFile(fd);
        if (headerResult == 1 && !keepOpen)
            pagesResult = processor.ReadPages(preview);
    }
    ~FileRead()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileRead(const FileRead&) = delete;
    FileRead& operator=(const FileRead&) = delete;

    // The overall result: the headers' when they failed, else the pages'.
    int Result() const { return headerResult != 1 ? headerResult : pagesResult; }

    std::vector<CKyvPage*> Pages() const
    {
        std::vector<CKyvPage*> all;
        for (const auto& group : groups)
            all.insert(all.end(), group->lstPages.begin(), group->lstPages.end());
        return all;
    }
    CKyvPage* Find(const GUID& id) const
    {
        for (CKyvPage* page : Pages()) {
            if (page->m_sPage.PageId == id)
                return page;
        }
        return nullptr;
    }
};

// Same stored bytes: the fixed part and every text.
template <typename Record>
bool SameRecord(const Record& a, const Record& b)
{
    return a.GetData() == b.GetData();
}

}  // namespace wz4test
