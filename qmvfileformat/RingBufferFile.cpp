/*
 * Keeps a file on disk in step with a running acquisition. WriteHeader reserves and fills a page's
 * blocks in sequence; SaveRingBufferData then looks the page up by its id and writes new values at
 * fixed offsets inside the reserved room. The writer holds the layout of each page, the stream
 * holds the open file and its failed state, and m_Progress tells how much of each page has been
 * written. Calls that write check Usable first and end in Finish, which turns a stream failure
 * into one log line and the result 0.
 */
#include "qmvfileformat/RingBufferFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/QmvLog.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// The index area is reserved once, at the first page; a file holds at most this many pages.
constexpr unsigned int kMaxPages = 1u << 16;

// Used as the name maker during creation and again for the path that is reported when creation
// fails.
std::wstring RingBufferFileName(const SYSTEMTIME& t)
{
    return platform::Format(L"RB_%s_%02d_%04d_%02d_%02d__%02d_%03d.wz4", platform::MonthAbbreviation(t.wMonth),
                            t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

GUID PageIdOf(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    return id;
}

// These two types are filled line by line; type 1 is filled curve by curve, and other types are
// refused by WriteHeader.
bool IsImageDataType(int32_t type) { return type == 0 || type == 7; }

// The bytes of nCount 32-bit values from value nFirst on.
std::span<const uint8_t> ValueBytes(const void* pValues, std::size_t nFirst, std::size_t nCount)
{
    // Integer and float values both take 4 bytes, so one offset rule serves both: value 10 starts
    // at byte 40.
    return {static_cast<const uint8_t*>(pValues) + 4 * nFirst, 4 * nCount};
}

}  // namespace

CRingBufferFile::CRingBufferFile(const std::wstring& strFolder) : CRingBufferFile(strFolder, platform::FileTimeNow()) {}

CRingBufferFile::CRingBufferFile(const std::wstring& strFolder, const FILETIME& ftCreated)
    : m_pWriter(std::make_unique<CKyvIncrementalWriter>())
{
    const std::filesystem::path folder = platform::FromStoredPath(strFolder);
    std::filesystem::path path;
    int nError = 0;
    const int fd = qmv::rb::CreateExclusive(folder, ftCreated, RingBufferFileName, path, nError);
    if (fd >= 0) {
        m_pStream = std::make_unique<CKyvRBStream>(platform::UniqueFd(fd));
        m_strFileName = path.filename().wstring();
        m_strFullPath = platform::ToStoredPath(path);
    } else {
        // Without a file the name is still built from the creation time, so that the log line and
        // GetFileFullName have a path to show.
        m_strFileName = RingBufferFileName(platform::FileTimeToLocalSystemTime(ftCreated));
        m_strFullPath = platform::ToStoredPath(folder / platform::ToUtf8(m_strFileName));
        const std::wstring reason = platform::FromUtf8(std::system_category().message(nError));
        QmvLog::Write(0, L"Ombrix Failed To Create %s : %s", m_strFullPath.c_str(), reason.c_str());
        // Keeps Usable from logging the same failed creation again on the first later call.
        m_bFailureLogged = true;
    }
    m_pWriter->SetFileName(m_strFullPath);
}

CRingBufferFile::~CRingBufferFile()
{
    // Finish comes after Close so that a stream failure not logged until now still reaches the
    // log.
    if (m_pStream) {
        m_pStream->Close();
        Finish(nullptr, true);
    }
}

// The pointer goes into m_Progress, so it must not be kept across a WriteHeader call, whose
// push_back can move the elements.
CRingBufferFile::SProgress* CRingBufferFile::FindProgress(const GUID& id)
{
    for (auto& progress : m_Progress) {
        if (progress.PageId == id)
            return &progress;
    }
    return nullptr;
}

void CRingBufferFile::Log(const CKyvPage* pPage, const std::wstring& strReason) const
{
    std::wstring label;
    std::wstring id;
    if (pPage) {
        pPage->GetLabel(label);
        id = platform::GuidToString(PageIdOf(*pPage));
    }
    QmvLog::Write(0, L"Ombrix Failed For %s %s : %s", label.c_str(), id.c_str(), strReason.c_str());
}

// A stream that has already failed is refused here without another line, as Finish does the
// logging of write failures.
bool CRingBufferFile::Usable(const CKyvPage* pPage)
{
    if (!IsOpen()) {
        if (!m_bFailureLogged) {
            Log(pPage, platform::Format(L"%s was not created", m_strFullPath.c_str()));
            m_bFailureLogged = true;
        }
        return false;
    }
    return !m_pStream->Failed();
}

// A failed stream outranks bOk and is logged once for the file. With an intact stream, a false bOk
// is logged on each call and leaves the file open to further writes.
int CRingBufferFile::Finish(const CKyvPage* pPage, bool bOk, const wchar_t* pszReason)
{
    if (m_pStream && m_pStream->Failed()) {
        if (!m_bFailureLogged) {
            Log(pPage, platform::Format(L"Writing %s failed: %s", m_strFullPath.c_str(),
                                        m_pStream->GetErrorText().c_str()));
            m_bFailureLogged = true;
        }
        return 0;
    }
    if (!bOk) {
        Log(pPage, pszReason ? std::wstring(pszReason) : std::wstring(L"A block exceeds the room planned for it"));
        return 0;
    }
    return 1;
}

int CRingBufferFile::WriteHeader(unsigned int nPageCount, CKyvPage* pPage)
{
    if (pPage == nullptr || !Usable(pPage))
        return 0;
    const int32_t type = pPage->GetPageDataType();
    // Other kinds have no data arriving line by line; laying out only their header would leave
    // an entry whose values the next page overwrites.
    if (!IsImageDataType(type) && type != 1) {
        Log(pPage, platform::Format(L"Pages of data type %d are not kept", type));
        return 0;
    }

    // A second layout of the same page would leave its first one without data.
    if (m_pWriter->GetPagePlan(PageIdOf(*pPage)) != nullptr)
        return Finish(pPage, false, L"The page is laid out already");

    CKyvRBStream& stream = *m_pStream;
    // An empty index marks the first page, the only one whose nPageCount counts: 0 becomes 1 and
    // 70000 becomes 65536.
    if (m_pWriter->GetPageIndexCount() == 0) {
        // An index for no page would leave no room for the first one.
        m_nAnnouncedPages = static_cast<int>(std::clamp(nPageCount, 1u, kMaxPages));
        m_pWriter->SkipFileHeaders(stream, m_nAnnouncedPages);
    } else if (const auto end = m_pWriter->GetAppendPosition(stream)) {
        // Line writes for earlier pages move about the file, so a further page has to find the
        // append position afresh before it is laid out.
        stream.Seek(*end);
    } else {
        stream.SetFailed(errno);
    }
    if (m_pWriter->WriteRBPageHeader(pPage, stream, m_strFullPath) == 0) {
        return Finish(pPage, false,
                      pPage->IsBackUpPage() ? L"Backup pages are not kept"
                                            : L"The page does not fit into the file's page index");
    }

    const GUID id = PageIdOf(*pPage);
    // The entry exists because WriteRBPageHeader has just succeeded. Its object 1 is the values
    // block, whose size in bytes divided by 4 gives the room in values.
    const tagSKyvPageIndex& entry = *m_pWriter->GetPageIndex(id);
    const auto dataOffset = static_cast<uint64_t>(entry.sObjects[1].nOffset);
    const auto dataSize = static_cast<uint64_t>(entry.sObjects[1].nSize);
    const std::size_t room = dataSize / 4;
    // m_nFilePos on the page mirrors the progress: element 0 is the byte position of the values,
    // element 3 the lines or curves done, element 5 the position just after the drift header.
    pPage->m_nFilePos[0] = entry.sObjects[1].nOffset;
    bool ok = true;
    if (IsImageDataType(type)) {
        // The values arrive line by line; their room stays as it is until then.
        ok = stream.Seek(dataOffset + dataSize) && m_pWriter->WriteColorInfo(pPage, stream) &&
             m_pWriter->WriteRBImageDriftHeader(stream, pPage);
        pPage->m_nFilePos[5] = static_cast<int32_t>(stream.Position());
        ok = ok && m_pWriter->WriteRBImageDrift(pPage, stream) && m_pWriter->WriteRBImageAPIInfo(stream, pPage);
    } else {
        const float* floats = pPage->GetFloatDataPtr();
        auto* line = dynamic_cast<CLineDataPage*>(pPage);
        if (floats && line) {
            // Float values go first when the page has them. Either way the count is cut to the
            // reserved room, as a longer write would run into the blocks behind it.
            const std::size_t count = std::min(line->m_pFloatData.size(), room);
            ok = stream.WriteAt(dataOffset, floats, 4 * count);
        } else if (pPage->GetPageData()) {
            const std::size_t count = std::min(pPage->GetPageDataHeld(), room);
            ok = stream.WriteAt(dataOffset, pPage->GetPageData(), 4 * count);
        }
        // The page may hold fewer values than the room, so the seek goes to the end of the room
        // rather than to the end of what was written.
        ok = ok && stream.Seek(dataOffset + dataSize);
        if (ok && qmv::wz4::IsSpectroscopyPage(type, pPage->GetSource())) {
            ok = m_pWriter->WriteRBSpecDriftHeader(stream, pPage);
            pPage->m_nFilePos[5] = static_cast<int32_t>(stream.Position());
            ok = ok && m_pWriter->WriteSpecFooter(pPage, stream, 1) &&
                 m_pWriter->WriteRBFrequencySweepData(pPage, stream);
        }
    }
    // The blocks are written one after another from the current position, and the first failure
    // skips the rest. The last index, count minus one, is that of the page just added.
    ok = ok && m_pWriter->WriteRBHistoryInfo(pPage, stream) && m_pWriter->WriteRBPiezoSensitivityInfo(pPage, stream) &&
         m_pWriter->WriteRBScanProcessorInfo(pPage, stream) && m_pWriter->WriteRBPLLInfo(pPage, stream) &&
         m_pWriter->WriteDriveInfo(pPage, stream) && m_pWriter->WriteLockinInfo(pPage, stream) &&
         m_pWriter->WritePIInfo(pPage, stream) && m_pWriter->WriteLowPassFilterInfo(pPage, stream) &&
         m_pWriter->WriteRBPRMData(stream, nullptr) &&
         m_pWriter->WriteRBThumbnail(stream, pPage, m_pWriter->GetPageIndexCount() - 1);

    // Both counters start at zero even when values were written above, so the first
    // SaveRingBufferData of a line page writes curve 0 to its place again.
    m_Progress.push_back({id, 0, 0});
    pPage->m_nFilePos[3] = 0;
    ++m_nHeadersWritten;
    // The headers are rewritten after every page, so that the file reads with the pages laid out
    // so far even when the acquisition stops before all announced pages came.
    ok = ok && m_pWriter->WriteRBHeaders(stream);
    return Finish(pPage, ok);
}

int CRingBufferFile::SaveRingBufferData(unsigned int nLineNumber, CKyvPage* pPage)
{
    // Either kind of values is enough. This check comes before Usable, so a page without values is
    // logged even when the file takes no writes.
    const bool hasValues = pPage && (pPage->GetPageData() != nullptr || pPage->GetFloatDataPtr() != nullptr);
    if (!hasValues) {
        std::wstring label;
        std::wstring id;
        if (pPage) {
            pPage->GetLabel(label);
            id = platform::GuidToString(PageIdOf(*pPage));
        }
        QmvLog::Write(0, L"Ombrix Failed For %s %s : Pagedata is empty", label.c_str(), id.c_str());
        return 0;
    }
    if (!Usable(pPage))
        return 0;
    const GUID id = PageIdOf(*pPage);
    const SKyvRBPagePlan* plan = m_pWriter->GetPagePlan(id);
    const tagSKyvPageIndex* entry = m_pWriter->GetPageIndex(id);
    SProgress* progress = FindProgress(id);
    // Progress hangs on the page id, not on the object, so another page object with the same id
    // continues where the last one stopped.
    if (plan == nullptr || entry == nullptr || progress == nullptr)
        return Finish(pPage, false, L"The page was not laid out in this file");

    int result = 1;
    const int32_t type = pPage->GetPageDataType();
    if (IsImageDataType(type))
        result = WriteImageLines(nLineNumber, *pPage, *plan, *entry, *progress);
    else if (type == 1)
        result = WriteNextCurve(*pPage, *entry, *progress);
    // A failed thumbnail write returns nothing here; Finish finds it through the state of the
    // stream.
    if (result)
        RewriteThumbnail(*pPage, *plan);
    return Finish(pPage, result != 0);
}

int CRingBufferFile::WriteImageLines(unsigned int nLineNumber, CKyvPage& page, const SKyvRBPagePlan& plan,
                                     const tagSKyvPageIndex& entry, SProgress& progress)
{
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const bool yScan = page.GetScan() >= 2;
    // For scan values of 2 and above, width and height change roles: a rectangle 256 wide and 128
    // high then has 256 lines of 128 points. Negative sizes count as 0.
    const uint64_t pointsPerLine = static_cast<uint64_t>(std::max(yScan ? rect.height : rect.width, 0));
    const uint64_t linesPerFrame = static_cast<uint64_t>(std::max(yScan ? rect.width : rect.height, 0));
    const int32_t* values = page.GetPageData();
    // Never past the values the page holds, the room the file has, or the frame.
    const uint64_t available =
        std::min<uint64_t>(page.GetPageDataHeld(), static_cast<uint64_t>(std::max(entry.sObjects[1].nSize, 0)) / 4);
    if (pointsPerLine == 0 || values == nullptr)
        return 1;
    // Only whole lines count: 1000 available values at 256 points per line allow 3 lines, whatever
    // nLineNumber asks for.
    const uint64_t lines = std::min({uint64_t{nLineNumber}, linesPerFrame, available / pointsPerLine});
    // A repeated or lower line number is a success without a write, so the completed count never
    // goes back.
    if (lines <= progress.nLinesWritten)
        return 1;

    CKyvRBStream& stream = *m_pStream;
    const auto dataOffset = static_cast<uint64_t>(entry.sObjects[1].nOffset);
    bool ok = false;
    if (yScan) {
        // Lines run across the stored rows: the whole frame is written again.
        const uint64_t count = std::min(linesPerFrame * pointsPerLine, available);
        ok = stream.WriteAt(dataOffset, values, 4 * count);
    } else {
        // Only the new lines are written. With 256 points per line, 10 lines done and 12 wanted,
        // values 2560 to 3071 go 10240 bytes into the block.
        const uint64_t first = progress.nLinesWritten * pointsPerLine;
        const uint64_t last = lines * pointsPerLine;
        const auto bytes = ValueBytes(values, first, last - first);
        ok = stream.WriteAt(dataOffset + 4 * first, bytes.data(), bytes.size());
        page.m_nFilePos[0] = static_cast<int32_t>(dataOffset + 4 * last);
    }
    // Four characters, as the room for them in the page's texts.
    const int shown = static_cast<int>(std::min<uint64_t>(lines, 9999));
    const std::u16string count = platform::ToUtf16(platform::Format(L"%04d", shown));
    // Four UTF-16 units take 8 bytes, so 7 lines are stored as "0007". The count follows the
    // values and is skipped when they fail, so it does not announce lines that were not written.
    ok = ok && stream.WriteAt(static_cast<uint64_t>(plan.nCompletedLineCountPos), count.data(), 8);
    if (!ok)
        return 0;
    // Progress moves only after both writes succeeded.
    progress.nLinesWritten = static_cast<uint32_t>(lines);
    page.m_nFilePos[3] = static_cast<int32_t>(lines);
    return 1;
}

// Each call advances by one curve at most; the line number given to SaveRingBufferData plays no
// part for these pages.
int CRingBufferFile::WriteNextCurve(CKyvPage& page, const tagSKyvPageIndex& entry, SProgress& progress)
{
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const uint64_t points = static_cast<uint64_t>(std::max(rect.width, 0));
    const uint64_t room = static_cast<uint64_t>(std::max(entry.sObjects[1].nSize, 0)) / 4;
    const uint64_t spectra = static_cast<uint64_t>(std::max(rect.height, 0));
    // Zero points per curve would divide by zero, so such a page has no curves and the call
    // succeeds without writing.
    const uint64_t curves = points == 0 ? 0 : std::min(spectra, room / points);
    if (progress.nCurvesWritten >= curves)
        return 1;

    const void* values = nullptr;
    uint64_t held = 0;
    auto* line = dynamic_cast<CLineDataPage*>(&page);
    if (line && !line->m_pFloatData.empty()) {
        values = line->m_pFloatData.data();
        held = line->m_pFloatData.size();
    } else if (page.GetPageData()) {
        values = page.GetPageData();
        held = page.GetPageDataHeld();
    }
    // Curve i always goes to its own place in the values block.
    const uint64_t first = progress.nCurvesWritten * points;
    // The last curve may be partial: with 100 points per curve and 250 values held, curve 2 starts
    // at 200 and writes 50. A curve that starts past the held values writes none but is still
    // counted.
    const uint64_t count = first < held ? std::min(points, held - first) : 0;
    CKyvRBStream& stream = *m_pStream;
    const auto dataOffset = static_cast<uint64_t>(entry.sObjects[1].nOffset);
    if (values && count > 0) {
        const auto bytes = ValueBytes(values, first, count);
        if (!stream.WriteAt(dataOffset + 4 * first, bytes.data(), bytes.size()))
            return 0;
    }
    ++progress.nCurvesWritten;
    page.m_nFilePos[3] = static_cast<int32_t>(progress.nCurvesWritten);
    page.m_nFilePos[0] = static_cast<int32_t>(dataOffset + 4 * progress.nCurvesWritten * points);
    return m_pWriter->WriteSpecFooter(&page, stream, 0) ? 1 : 0;
}

void CRingBufferFile::RewriteThumbnail(CKyvPage& page, const SKyvRBPagePlan& plan)
{
    // An offset of 0 or less means there is no thumbnail room to write to.
    if (plan.nThumbnailOffset <= 0)
        return;
    // Only the array that was reserved, and no more of it than the room holds.
    const std::vector<int32_t>& values = plan.bThumbnailAlt ? page.m_pThumbnailAlt : page.m_pThumbnail;
    // The smallest of three limits applies: the values in the array, the room reserved at layout,
    // and the page's own count, with a negative one taken as 0.
    const std::size_t count = std::min({values.size(), static_cast<std::size_t>(plan.nThumbnailCount),
                                        static_cast<std::size_t>(std::max(page.m_nThumbnailCount, 0))});
    m_pStream->WriteAt(static_cast<uint64_t>(plan.nThumbnailOffset), values.data(), 4 * count);
}

int CRingBufferFile::WriteHistoryInfo(CKyvPage* pPage)
{
    if (pPage == nullptr || !Usable(pPage))
        return 0;
    // The record is written into a block reserved by WriteHeader, so a page without a plan is
    // refused.
    if (m_pWriter->GetPagePlan(PageIdOf(*pPage)) == nullptr)
        return Finish(pPage, false, L"The page was not laid out in this file");
    return Finish(pPage, m_pWriter->WriteRBHistoryInfo(pPage, *m_pStream));
}

int CRingBufferFile::WriteProcedureResults(std::list<CKyvPage*>& pages)
{
    if (!Usable(nullptr))
        return 0;
    for (CKyvPage* pPage : pages) {
        // The cast gives null for a null entry too, and it has to come first because PageIdOf
        // dereferences the page. Pages of other kinds or without a plan here are passed over
        // without a log line.
        if (dynamic_cast<CSpectraPage*>(pPage) == nullptr || m_pWriter->GetPagePlan(PageIdOf(*pPage)) == nullptr)
            continue;
        // The first failure ends the call, so the pages after it in the list are not written.
        if (!m_pWriter->WriteRBFrequencySweepData(pPage, *m_pStream))
            return Finish(pPage, false);
    }
    return Finish(nullptr, true);
}
