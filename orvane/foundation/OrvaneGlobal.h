#pragma once
// The display library's process-wide helpers: the global object (program folder, process memory
// figures, default curve attributes, the pending add-plot source, the image of a grid of spectra),
// the library's initialisation, and free functions for help paths, memory texts, the MDI main
// window of a window, emptying folders, radio groups of dialogs, bitmap regions and a scoped lock.
// User-interface thread only, except CLockCriticalSection.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "orvane/foundation/CurveAttrib.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CKyvGraphChart;
class CKyvPage;
class CTWin;
class CWnd;

struct SProcessMemoryInfo {
    uint64_t ullHighestAddress = 0;   // the end of the process's highest mapping
    uint64_t ullMemoryInUse = 0;
    uint64_t ullPageFileUsage = 0;    // the process's virtual size at start-up
    BOOL bLimitExceeded = FALSE;
};

class COrvaneGlobal {
public:
    // The data sources of grid pages with 32-bit integer values and with float values (whose
    // first spectrum holds the X values).
    static constexpr int kIntegerGridSources[] = {10, 16, 38};
    static constexpr int kFloatGridSources[] = {36, 37, 39};

    static COrvaneGlobal* GetInstance();

    COrvaneGlobal(const COrvaneGlobal&) = delete;
    COrvaneGlobal& operator=(const COrvaneGlobal&) = delete;
    virtual ~COrvaneGlobal();

    // The image page of the data file a spectrum page came from, as a header-only copy that the
    // caller owns: 1 with the copy; 2, header null, when the file holds no page groups; 0 when
    // the page is null, has no path, or the file cannot be read or holds no such image.
    int GetImagePageHeader(CKyvPage* page, CKyvPage*& header);
    // A new image page (the caller's) of one value per point of a grid of spectra: the sample at
    // sampleIndex (from 1) of spectrum lineIndex (from 1) of each point under the data mode, or
    // with averagingMode 1 the mean of that sample over the point's spectra; scaled to integers
    // by a power of ten. Null for a null page, a page whose counts do not fit its data or an
    // index outside its spectra, and without the file's image header.
    CKyvPage* GetImagePage(CKyvPage* gridPage, int lineIndex, int sampleIndex, int averagingMode, int dataMode,
                           int dataModeParam, float floatParam);

    // The program's folder (GetProgramFolder).
    const std::wstring& GetApplicationPath() const;

    BOOL m_bSelectParameter = FALSE;                  // the image view shows the select-parameter cursor
    QPointer<QWidget> m_pAddPlotSourceWnd;            // the window that started adding a plot, if any
    CKyvGraphChart* m_pAddPlotSourceChart = nullptr;  // its chart; not owned
    tagCurveAttribList m_sDefaultCurveAttrib;         // copied by graph windows into new curves
    int m_nDefaultCurveAttrib = 0;                    // the default curve attribute in use

    static SProcessMemoryInfo ms_sProcessMem;   // filled once, when the global is made

private:
    COrvaneGlobal();
};

// Creates the global and shows the image library's messages and questions through the dialogs
// in place (IUserDialogs). The owner an Orvane caller passes to the image library is its CWnd*.
// Icons missing from the desktop's theme come from Adwaita.
void InitOrvane();

// The folder of the running program, where its help files, skins and tool-bar bitmaps lie,
// wherever the user's shell stood when it started; the folder a test set in its place, if any.
std::filesystem::path GetProgramFolder();
// For tests: folder stands in for the program's folder; an empty path puts the program's back.
void SetProgramFolder(const std::filesystem::path& folder);

// The help files: the application path joined with the catalogue's file names.
void GetOrqHelpPath(std::wstring& path);
void GetQuonHelpPath(std::wstring& path);

// A byte count as "%.2f %s": "GB" from 2^30 bytes ("TB" above 1024 GB), "MB" from 2^20, "KB"
// above 1024 bytes, else "Bytes".
void GetMemoryFormatText(uint64_t bytes, std::wstring& text);

// Visual styles of the desktop have no counterpart here.
BOOL IsXPThemeActive(CWnd* window);

// The CTWin of the nearest main window above the window whose central widget is an MDI area
// (through the area of an MDI child); null when there is none.
CTWin* GetMDIParentFrame(const QWidget* window);
CTWin* GetMDIParentFrame(CWnd* window);

// Deletes everything inside the folder, depth first; the folder stays. A symbolic link is removed
// itself, never what it points to. Failures are ignored.
void EmptyDirectory(const std::filesystem::path& folder);

// Radio groups and controls of a dialog, found among its widgets by their "controlId" property;
// ids without a control are skipped, and a 0 ends the list.
void CheckRadioButtonAtIndex(QWidget* dialog, int index, std::initializer_list<int> ids);
// The list index of the first checked control; -1 when none is.
int GetCheckRadioButtonValue(QWidget* dialog, std::initializer_list<int> ids);
void EnableWindows(QWidget* dialog, BOOL enable, std::initializer_list<int> ids);

// The region of the bitmap's pixels without (exclude set) or with (exclude clear) the colour.
std::optional<QRegion> BitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude);

// Holds the critical section while it lives.
class CLockCriticalSection {
public:
    explicit CLockCriticalSection(platform::CriticalSection* section);
    ~CLockCriticalSection();
    CLockCriticalSection(const CLockCriticalSection&) = delete;
    CLockCriticalSection& operator=(const CLockCriticalSection&) = delete;

private:
    platform::CriticalSection* m_pSection;   // not owned; null locks nothing
};

namespace orvane {

// The process figures from the kernel's texts; 0 when the text holds none.
// The end of the highest mapping listed in /proc/self/maps.
uint64_t HighestMappingEnd(std::string_view maps);
// "VmSize" of /proc/self/status, in bytes.
uint64_t VirtualSizeBytes(std::string_view status);

}  // namespace orvane
