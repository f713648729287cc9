#pragma once
// The page identities a WZ4 file's index lists, read the way the file processor reads them.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "qmvfileformat/KyvFileProcessorEx.h"

namespace fuzz {

// At most limit identities, in index order; none when the headers do not read.
inline std::vector<GUID> IndexedPageIds(const std::filesystem::path& path, std::size_t limit = 16)
{
    std::vector<GUID> ids;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ids;
    CKyvFileProcessorEx processor;
    if (processor.ReadFile(fd) == 1) {
        for (const tagSKyvPageIndex& entry : processor.GetPageIndexList()) {
            if (ids.size() == limit)
                break;
            ids.push_back(entry.PageId);
        }
    }
    ::close(fd);
    return ids;
}

}  // namespace fuzz
