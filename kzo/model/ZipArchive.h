#pragma once
// ZIP archives: history archives of an experiment file and the support-file archive. Archives are
// written to a temporary file beside the target and renamed over it when closed, so a failed
// archive never replaces an older one. Entry names are stored with '/'.

#include <cstdint>
#include <string>

// An open archive, for writing (TLCreateZip) or reading (TLOpenZip).
struct STLZipArchive;
using HTLZIP = STLZipArchive*;

// Results of the archive calls: 0 on success, else one of these.
enum ETLZipResult : int32_t {
    TLZIP_OK = 0,
    TLZIP_E_HANDLE = 1,   // null, closed or of the other kind (reading versus writing)
    TLZIP_E_OPEN = 2,     // the archive or a source file cannot be opened
    TLZIP_E_READ = 3,     // reading failed, or an entry's data do not match its checksum or size
    TLZIP_E_WRITE = 4,    // writing the archive or a target file failed
    TLZIP_E_INDEX = 5,    // no entry of that index
    TLZIP_E_NAME = 6,     // an entry name that is empty, absolute, drive-qualified or holds ".."
};

// One entry of an archive being read.
struct STLZipEntry {
    int32_t index = -1;
    std::wstring name;   // as stored, '/' separated; folders end with '/'
    uint64_t uncompressedSize = 0;
};

// Writing. A password is not supported: a non-null one gives a null handle.
HTLZIP TLCreateZip(const wchar_t* path, const char* password);
// Adds the source file under the name (either separator). A failure while the entry's data are
// written spoils the archive: later adds fail and TLCloseZipZ keeps the older archive.
int TLZipAdd(HTLZIP handle, const wchar_t* nameInArchive, const wchar_t* sourceFile);
// Adds a folder entry ("Log\" and "Log" both give "Log/").
int TLZipAddFolder(HTLZIP handle, const wchar_t* folderName);
// Completes the archive and puts it in place; the handle is freed whatever the result.
int TLCloseZipZ(HTLZIP handle);

// Reading. A password is not supported: a non-null one gives a null handle.
HTLZIP TLOpenZip(const wchar_t* path, const char* password);
// The entry of that index; index -1 gives the number of entries in entry.index.
int TLGetZipItem(HTLZIP handle, int32_t index, STLZipEntry& entry);
// Unpacks the entry into exactly the target the caller names (a folder entry creates that folder);
// a target is only put in place once its data are complete and checked.
int TLUnzipItem(HTLZIP handle, int32_t index, const wchar_t* targetPath);
// Frees the handle.
int CloseZipU(HTLZIP handle);
