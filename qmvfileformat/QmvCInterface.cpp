/*
 * Offers the pages of a data file through plain C calls that return error codes and fill records
 * owned by the caller. A handle is a CKyvFileProcessor pointer under an opaque type: qmv_openfile
 * creates the object, the reading calls cast the handle back, and qmv_closefile deletes it, after
 * which the handle must not be used. A caller usually asks for the page count, then for the array
 * of ids, and with an id for a header or the values. Lists and headers come from pages this code
 * does not free, while values are read into a page freed before the call returns.
 */
#include "qmvfileformat/QmvCInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "platform/Files.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"

// These checks pin the binary layout that C callers compile against: a field moved, resized or
// padded differently stops the build instead of shifting data silently. Here 16 bytes of id and
// 1024 units of 2 bytes make 2064.
static_assert(sizeof(kyv_page) == 2064);
static_assert(offsetof(kyv_page, label) == 16);
static_assert(offsetof(kyv_pagedata, size) == 0);
static_assert(sizeof(kyv_pageheader) == 34988);
static_assert(offsetof(kyv_pageheader, pagedatatype) == 0x10);
static_assert(offsetof(kyv_pageheader, source) == 0x14);
static_assert(offsetof(kyv_pageheader, linetype) == 0x18);
static_assert(offsetof(kyv_pageheader, rect) == 0x1C);
static_assert(offsetof(kyv_pageheader, pagedatasize) == 0x2C);
static_assert(offsetof(kyv_pageheader, xscale) == 0x30);
static_assert(offsetof(kyv_pageheader, angle) == 0x58);
static_assert(offsetof(kyv_pageheader, scanmode) == 0x5C);
static_assert(offsetof(kyv_pageheader, colorinfocount) == 0x60);
static_assert(offsetof(kyv_pageheader, gridxsize) == 0x64);
static_assert(offsetof(kyv_pageheader, gridysize) == 0x68);
static_assert(offsetof(kyv_pageheader, spare) == 0x6C);
static_assert(offsetof(kyv_pageheader, spare2) == 0x70);
static_assert(offsetof(kyv_pageheader, minorversion) == 0x74);
static_assert(offsetof(kyv_pageheader, is32bitdata) == 0x78);
// One flag byte and one named padding byte follow 0x78, which puts the first text on an even
// offset.
static_assert(offsetof(kyv_pageheader, label) == 0x7A);
static_assert(offsetof(kyv_pageheader, systemtext) == 0x87A);
static_assert(offsetof(kyv_pageheader, sessiontext) == 0x187A);
static_assert(offsetof(kyv_pageheader, usertext) == 0x287A);
static_assert(offsetof(kyv_pageheader, path) == 0x387A);
static_assert(offsetof(kyv_pageheader, date) == 0x407A);
static_assert(offsetof(kyv_pageheader, time) == 0x487A);
static_assert(offsetof(kyv_pageheader, xunits) == 0x507A);
static_assert(offsetof(kyv_pageheader, yunits) == 0x587A);
static_assert(offsetof(kyv_pageheader, zunits) == 0x607A);
static_assert(offsetof(kyv_pageheader, xlabel) == 0x687A);
static_assert(offsetof(kyv_pageheader, ylabel) == 0x707A);
static_assert(offsetof(kyv_pageheader, statuschanneltext) == 0x787A);
static_assert(offsetof(kyv_pageheader, completedlinecount) == 0x807A);
static_assert(offsetof(kyv_pageheader, oversamplingcount) == 0x808A);
static_assert(offsetof(kyv_pageheader, slicedvoltage) == 0x809A);
static_assert(offsetof(kyv_pageheader, controllerstatus) == 0x80AA);
static_assert(offsetof(kyv_pageheader, padding2) == 0x88AA);

namespace {

// The reverse of the cast in qmv_openfile; nothing checks the handle here, so callers test for
// null before using the result.
CKyvFileProcessor* ProcessorOf(qmv_handle handle) { return reinterpret_cast<CKyvFileProcessor*>(handle); }

// The text cut to the field with its terminator, never splitting a surrogate pair.
template <std::size_t N>
void CopyText(char16_t (&field)[N], const std::wstring& text)
{
    // N - 1 leaves one unit for the terminator: a field of 8 takes at most 7 units of text.
    const std::u16string units = platform::ToUtf16Cut(text, N - 1);
    // Clearing the whole field both terminates the text and removes what an earlier use of the
    // record left behind it.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy(units.begin(), units.end(), field);
}

// Maps errno to the codes of the interface. A path with a file where a folder should be, or one
// that is too long, counts as not found.
int OpenErrorCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return QMV_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return QMV_ACCESS_DENIED;
    default:
        return QMV_OPEN_FAILED;
    }
}

// Copies the page's header into the flat record, numbers directly and texts through CopyText,
// which cuts those too long for their field.
void FillHeader(const CKyvPage& page, kyv_pageheader& out)
{
    tagSPage header;
    page.GetPage(header);
    // Zeroes the whole record first, so the named padding bytes, which no line below sets, hold no
    // leftovers from the caller's memory.
    out = kyv_pageheader{};
    out.id = header.PageId;
    out.pagedatatype = header.nPageDataType;
    out.source = header.nSource;
    out.linetype = header.nLineType;
    out.rect = {header.rcPage.x, header.rcPage.y, header.rcPage.width, header.rcPage.height};
    out.pagedatasize = header.nPageDataSize;
    out.xscale = header.fXScale;
    out.yscale = header.fYScale;
    out.zscale = header.fZScale;
    out.xyscale = header.fXYScale;
    out.xoffset = header.fXOffset;
    out.yoffset = header.fYOffset;
    out.zoffset = header.fZOffset;
    out.period = header.fPeriod;
    out.bias = header.fBias;
    out.current = header.fCurrent;
    out.angle = header.fAngle;
    out.scanmode = header.nScan;
    out.colorinfocount = header.nColorInfoCount;
    out.gridxsize = header.nGridXSize;
    out.gridysize = header.nGridYSize;
    out.spare = header.nSpare;
    out.spare2 = header.nSpare;
    out.minorversion = header.nMinorVersion;
    out.is32bitdata = header.b32BitData;
    CopyText(out.label, header.strLabel);
    CopyText(out.systemtext, header.strSystemText);
    CopyText(out.sessiontext, header.strSessionText);
    CopyText(out.usertext, header.strUserText);
    CopyText(out.path, header.strPath);
    CopyText(out.date, header.strDate);
    CopyText(out.time, header.strTime);
    CopyText(out.xunits, header.strXUnits);
    CopyText(out.yunits, header.strYUnits);
    CopyText(out.zunits, header.strZUnits);
    CopyText(out.xlabel, header.strXLabel);
    CopyText(out.ylabel, header.strYLabel);
    CopyText(out.statuschanneltext, header.strStatusChannelText);
    CopyText(out.completedlinecount, header.strCompletedLineCount);
    CopyText(out.oversamplingcount, header.strOverSamplingCount);
    CopyText(out.slicedvoltage, header.strSlicedVoltage);
    CopyText(out.controllerstatus, header.strVintorStatus);
}

}  // namespace

extern "C" {

int qmv_openfile(const wchar_t* filename, qmv_handle* handle)
{
    if (filename == nullptr || handle == nullptr)
        return QMV_NULL_ARGUMENT;
    // A probe tells a missing file from a forbidden one before the processor reads it.
    const std::filesystem::path path = platform::FromStoredPath(filename);
    int fd = -1;
    // A signal can interrupt open before it finishes; that is no failure of the file, so the call
    // is repeated.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return OpenErrorCode(errno);
    struct stat st {};
    // Opening a directory for reading succeeds, so the descriptor must also be checked to be a
    // regular file.
    const bool isFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!isFile)
        return QMV_OPEN_FAILED;
    // An exception of the constructor must not pass into C code, so it becomes an error code. The
    // handle is assigned only after construction succeeds, which is why it keeps its value on
    // failure.
    try {
        *handle = reinterpret_cast<qmv_handle>(new CKyvFileProcessor(filename, true, false, true));
    } catch (...) {
        return QMV_OPEN_FAILED;
    }
    return QMV_OK;
}

int qmv_closefile(qmv_handle handle)
{
    // Deleting null does nothing, so this call needs no null test, unlike the others.
    delete ProcessorOf(handle);
    return QMV_OK;
}

int qmv_getpagecount(qmv_handle handle, int* count)
{
    if (handle == nullptr)
        return QMV_NULL_HANDLE;
    if (count == nullptr)
        return QMV_NULL_ARGUMENT;
    // The list only borrows its pointers: the pages are not freed here.
    std::list<CKyvPage*> pages;
    ProcessorOf(handle)->GetPageList(&pages);
    *count = static_cast<int>(pages.size());
    return QMV_OK;
}

int qmv_getpageinfoarray(qmv_handle handle, kyv_page* pages)
{
    if (handle == nullptr)
        return QMV_NULL_HANDLE;
    if (pages == nullptr)
        return QMV_NULL_ARGUMENT;
    std::list<CKyvPage*> list;
    ProcessorOf(handle)->GetPageList(&list);
    // The capacity of the array is unknown here, so the loop writes as many records as there are
    // pages. The list comes from the same call that qmv_getpagecount counts.
    kyv_page* out = pages;
    for (const CKyvPage* page : list) {
        std::wstring label;
        page->GetPageId(out->id);
        page->GetLabel(label);
        CopyText(out->label, label);
        ++out;
    }
    return QMV_OK;
}

int qmv_getpageheader(qmv_handle handle, const GUID* id, kyv_pageheader* header)
{
    if (handle == nullptr)
        return QMV_NULL_HANDLE;
    if (id == nullptr || header == nullptr)
        return QMV_NULL_ARGUMENT;
    // The page is borrowed from the processor and must not be deleted, in contrast to the one from
    // GetPage2 in qmv_getpagedata.
    const CKyvPage* page = ProcessorOf(handle)->GetPage(*id, false);
    if (page == nullptr)
        return QMV_PAGE_NOT_FOUND;
    FillHeader(*page, *header);
    return QMV_OK;
}

// Meant for two calls: one with a null buffer returns QMV_BUFFER_TOO_SMALL and the size needed,
// the next copies into a buffer of that size. Each call reads the page again.
int qmv_getpagedata(qmv_handle handle, const GUID* id, kyv_pagedata* data)
{
    if (handle == nullptr)
        return QMV_NULL_HANDLE;
    if (id == nullptr || data == nullptr)
        return QMV_NULL_ARGUMENT;
    // Read from the file with its values; the page read is ours.
    std::unique_ptr<CKyvPage> page(ProcessorOf(handle)->GetPage2(*id, false));
    if (!page)
        return QMV_PAGE_NOT_FOUND;

    const void* values = nullptr;
    std::size_t held = 0;
    // The page's own data comes first; a line page without it may still hold its values as floats.
    // In both cases held counts values of 4 bytes, not bytes.
    if (page->GetPageData() != nullptr) {
        values = page->GetPageData();
        held = page->GetPageDataHeld();
    } else if (auto* line = dynamic_cast<CLineDataPage*>(page.get()); line && !line->m_pFloatData.empty()) {
        values = line->m_pFloatData.data();
        held = line->m_pFloatData.size();
    }
    if (values == nullptr)
        return QMV_NO_DATA;
    // The page data size, but never more than the values the page holds.
    const std::size_t bytes = std::min<std::size_t>(4 * held, 4 * (page->GetPageDataSize() / 4));
    // With a page data size of 4096 but only 1000 values held, 4000 bytes are needed; a size of
    // 1026 with enough values is rounded down to 1024.
    if (data->buffer == nullptr || data->size < bytes) {
        data->size = static_cast<uint32_t>(bytes);
        return QMV_BUFFER_TOO_SMALL;
    }
    // The values must be copied out, because their memory goes with the page when the function
    // returns.
    std::memcpy(data->buffer, values, bytes);
    data->size = static_cast<uint32_t>(bytes);
    return QMV_OK;
}

}  // extern "C"
