#pragma once
// Writes data pages as a WZ3 file in the 004.002 page-record layout, the old format that callers
// may still ask for. The whole file is written through an atomic rewrite: on any failure the
// file that was there stays byte for byte.

#include <list>
#include <string>

#include "platform/Files.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Wz3Format.h"

namespace qmv::wz3 {

// Writes the pages in order (each followed by its raw page) to the file strFileName names; every
// page written takes strFileName as its path. Backup pages are left out with their raw pages.
// 1 written; 0 not written, the file as it was.
int PutImageAsWz3File(const std::wstring& strFileName, const std::list<CKyvPage*>& pages);

// One page record and its raw page's record at the file's position. 1 written; 0 for a null or
// backup page (nothing written) and when a write failed (the file is then marked failed).
int WriteToFile(platform::AtomicFile& file, CKyvPage* pPage, const std::wstring& strFileName);

}  // namespace qmv::wz3
