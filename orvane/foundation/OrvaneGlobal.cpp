/*
 * Holds the display library's process-wide state and its shared helpers: start-up, program and
 * help paths, dialog controls, window lookup, folder clearing and memory figures. InitOrvane
 * creates the single global object, which records the default curve colours, the application path
 * and the process's memory figures, and then installs the message hook that the object's
 * destructor removes. The largest part builds an image from a grid of spectra: GetImagePage checks
 * the grid's counts, borrows the header of the image the grid belongs to, computes one value per
 * grid point and stores the values as scaled integers.
 */
#include "orvane/foundation/OrvaneGlobal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include <QAbstractButton>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>

#include "fotrix/Messages.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"
#include "zam/TWin.h"

SProcessMemoryInfo COrvaneGlobal::ms_sProcessMem;

namespace {
namespace orvane_global {

constexpr unsigned int kOrqHelpFileId = 16563;
constexpr unsigned int kQuonHelpFileId = 16566;
constexpr int kAverageSpectra = 1;
constexpr int kPhysicalIntegralMode = 4;
constexpr double kLargestScaledValue = 65535.0;

// The application path: the program's folder, or the test's in its place.
std::wstring g_strAppPath;
std::filesystem::path g_programFolder;   // set by a test; empty for the program's own

// Shows the image library's texts and questions through the dialogs in place; owner is the CWnd*
// the caller passed.
class COrvaneMessageHook final : public fotrix::IMessageHook {
public:
    // The cast back from void* is valid only if the caller's pointer was a CWnd* when it became
    // void*; a pointer to another type would not be adjusted.
    void ShowMessage(unsigned int, const std::wstring& text, const std::wstring& caption, void* owner) override
    {
        GetUserDialogs().MessageBox(static_cast<CWnd*>(owner), text, caption, MB_OK | MB_ICONEXCLAMATION);
    }
    // Closing the question or any answer other than Yes counts as no.
    bool AskYesNo(const std::wstring& text, void* owner) override
    {
        return GetUserDialogs().MessageBox(static_cast<CWnd*>(owner), text, L"", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
};

COrvaneMessageHook g_messageHook;

// Tool bars take icons from the desktop's theme, and from Adwaita where it has none. Without a
// desktop (no platform theme) Qt looks only in its resources: the themes' folders of the
// freedesktop data folders are added, and the base theme stands in for the desktop's.
void UseDesktopIconThemes()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << folder + QStringLiteral("/icons");
    // Folders already on the search path are not added twice, so a repeated call leaves the list
    // as it was.
    paths.removeDuplicates();
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}
bool g_bHookInstalled = false;

// A file that cannot be read gives an empty text, from which the parsers below make 0.
std::string ReadProcText(const char* path)
{
    // procfs files report size 0: read until the end.
    return platform::ReadFileBytes(path).value_or(std::string());
}

// Reads the digits at the start of text and ignores what follows, so "12ab" in base 10 gives 12.
// Empty text, a leading blank or sign, and a number too large for 64 bits all give 0.
uint64_t ParseUnsigned(std::string_view text, int base)
{
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() ? value : 0;
}

template <class Each>
void ForEachLine(std::string_view text, Each each)
{
    // A last line without a newline is still passed on, while a newline at the very end adds no
    // empty line: "a\nb\n" gives a and b. A return inside the callback ends only that line, not
    // the loop.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

bool IsIn(int value, std::span<const int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Searches all descendants of dialog, but not dialog itself, for the first whose controlId
// property equals id.
QWidget* FindControl(QWidget* dialog, int id)
{
    if (dialog == nullptr)
        return nullptr;
    const auto widgets = dialog->findChildren<QWidget*>();
    const auto found = std::find_if(widgets.begin(), widgets.end(), [id](const QWidget* widget) {
        bool ok = false;
        // A widget without the property converts to 0 with ok false; without that test, id 0 would
        // match it.
        return widget->property("controlId").toInt(&ok) == id && ok;
    });
    return found != widgets.end() ? *found : nullptr;
}

// The ids up to the first 0, in order.
std::vector<int> IdList(std::initializer_list<int> ids)
{
    std::vector<int> list;
    for (const int id : ids) {
        if (id == 0)
            break;
        list.push_back(id);
    }
    return list;
}

// The largest power of ten from 1 on that keeps |factor × m| within 65535 (1 for m = 0).
double ScaleFactor(double m)
{
    double factor = 1.0;
    // For m = 3.2 the products 32, 320, 3200 and 32000 pass and 320000 does not, which leaves a
    // factor of 10000. An m above 6553.5 in magnitude gets 1, as values are never scaled down. The
    // test for 0 is needed because the loop would otherwise not end.
    while (m != 0.0 && std::fabs(10.0 * factor * m) <= kLargestScaledValue)
        factor *= 10.0;
    return factor;
}

int32_t Truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamped before the cast, since converting a double outside the integer range is undefined.
    // Both limits are exact in a double. The cast rounds toward zero, so -2.9 gives -2.
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace orvane_global
}  // namespace

// ---- the global ----

COrvaneGlobal* COrvaneGlobal::GetInstance()
{
    static COrvaneGlobal instance;
    return &instance;
}

COrvaneGlobal::COrvaneGlobal()
{
    // Entry i is the default colour of curve i; the loop sets only the colour and leaves the other
    // curve attributes as they were constructed.
    static constexpr COLORREF kColours[tagCurveAttribList::kCount] = {
        RGB(165, 42, 0),    RGB(0, 255, 0),     RGB(0, 0, 139),     RGB(0, 0, 255),     RGB(255, 104, 32),
        RGB(0, 147, 0),     RGB(255, 255, 0),   RGB(255, 0, 0),     RGB(255, 173, 91),  RGB(50, 205, 50),
        RGB(127, 0, 213),   RGB(128, 0, 128),   RGB(127, 127, 127), RGB(255, 192, 203), RGB(0, 0, 0),
        RGB(139, 0, 0),     RGB(192, 255, 255), RGB(72, 0, 72),     RGB(255, 255, 224), RGB(104, 131, 139),
    };
    for (int i = 0; i < tagCurveAttribList::kCount; ++i)
        m_sDefaultCurveAttrib.sCurveAttrib[i].crColor = kColours[i];

    orvane_global::g_strAppPath = GetProgramFolder().wstring();

    ms_sProcessMem = {};
    // Both figures are a snapshot taken when the global is created; nothing here refreshes them.
    ms_sProcessMem.ullHighestAddress = orvane::HighestMappingEnd(orvane_global::ReadProcText("/proc/self/maps"));
    ms_sProcessMem.ullPageFileUsage = orvane::VirtualSizeBytes(orvane_global::ReadProcText("/proc/self/status"));
}

COrvaneGlobal::~COrvaneGlobal()
{
    // The hook goes with the global: the image library falls back to its own.
    if (orvane_global::g_bHookInstalled)
        fotrix::SetMessageHook(nullptr);
}

const std::wstring& COrvaneGlobal::GetApplicationPath() const
{
    // Refers to the shared string, which SetProgramFolder rewrites; a caller that needs the old
    // value must copy it.
    return orvane_global::g_strAppPath;
}

// Reopens the file that page came from and looks up the image page belonging to it. Returns 1 with
// a header copy the caller must delete, 2 when the file was read but has no groups, and 0 for
// everything else, exceptions included. The header is null for every result but 1.
int COrvaneGlobal::GetImagePageHeader(CKyvPage* page, CKyvPage*& header)
{
    header = nullptr;
    try {
        if (page == nullptr)
            return 0;
        std::wstring path;
        page->GetPath(path);
        if (path.empty())
            return 0;
        CKyvFileProcessor processor(path.c_str(), false, true, true);
        if (processor.GetLastResult() != CKyvFileProcessor::kResultRead)
            return 0;
        if (processor.GetGroupCount() == 0)
            return 2;
        const CKyvPage* image = processor.GetImagePageHeader(page);
        if (image == nullptr)
            return 0;
        // A copy is handed out because the processor ends with this function, while the header
        // goes on to the caller.
        header = image->GetCopy(CKyvPage::kCopyHeaderOnly);
        return header != nullptr ? 1 : 0;
    } catch (...) {
        delete header;
        header = nullptr;
        return 0;
    }
}

// Turns a page of spectra measured on a grid into an image page with one pixel per grid point.
// With averaging, a pixel is the mean of one sample over the point's spectra; otherwise it is
// computed from the single spectrum lineIndex by the data mode. Both indices count from 1. The
// caller owns the result; nullptr means that the grid, an index, its data or its image header did
// not fit.
CKyvPage* COrvaneGlobal::GetImagePage(CKyvPage* gridPage, int lineIndex, int sampleIndex, int averagingMode, int dataMode,
                                      int dataModeParam, float floatParam)
{
    using orvane_global::IsIn;
    if (gridPage == nullptr)
        return nullptr;
    tagSPage grid;
    gridPage->GetPage(grid);

    // The counts come from a file: they must describe the data the page holds.
    const int64_t gridX = grid.nGridXSize;
    const int64_t gridY = grid.nGridYSize;
    const int64_t samples = grid.rcPage.width;   // N, per spectrum
    const int64_t lines = grid.rcPage.height;
    if (gridX <= 0 || gridY <= 0 || samples <= 0 || lines <= 0)
        return nullptr;
    const int64_t points = gridX * gridY;
    // With no more points than lines, the division below gives at least 1, which the averaging
    // relies on as a divisor.
    if (static_cast<uint64_t>(points) > CKyvPage::kMaxPageValues || points > lines)
        return nullptr;
    // For example, a 4 × 3 grid with 26 lines has 12 points and 2 spectra per point; the 2 lines
    // left over are not used.
    const int64_t spectra = lines / points;   // R, per grid point
    if (sampleIndex < 1 || sampleIndex > samples)
        return nullptr;
    // Averaging takes all spectra of a point, so lineIndex is neither used nor checked there.
    if (averagingMode != orvane_global::kAverageSpectra && (lineIndex < 1 || lineIndex > spectra))
        return nullptr;
    const bool integers = IsIn(grid.nSource, COrvaneGlobal::kIntegerGridSources);
    const bool floats = IsIn(grid.nSource, COrvaneGlobal::kFloatGridSources);
    // Float data has one extra row of N values in front, the shared X values. With 12 points, 2
    // spectra each and 100 samples, 2400 integers or 2500 floats must be present.
    const uint64_t needed = static_cast<uint64_t>(points * spectra + (floats ? 1 : 0)) * static_cast<uint64_t>(samples);
    const int32_t* intData = integers ? gridPage->GetPageData() : nullptr;
    const float* floatData = nullptr;
    std::vector<int32_t> fromFloats;
    if (integers && (intData == nullptr || gridPage->GetPageDataHeld() < needed)) {
        // A file keeps the values of some line types as floats: they are the same numbers.
        auto* line = dynamic_cast<CLineDataPage*>(gridPage);
        if (line == nullptr || line->m_pFloatData.size() < needed)
            return nullptr;
        fromFloats.resize(static_cast<size_t>(needed));
        // Rounded first, since the conversion truncates: a stored 2.9999 must become 3, not 2. The
        // copy lives in fromFloats, which has to stay in scope as long as intData points into it.
        std::transform(line->m_pFloatData.begin(), line->m_pFloatData.begin() + static_cast<std::ptrdiff_t>(needed),
                       fromFloats.begin(), [](float v) { return orvane_global::Truncated(std::round(static_cast<double>(v))); });
        intData = fromFloats.data();
    }
    if (floats) {
        auto* line = dynamic_cast<CLineDataPage*>(gridPage);
        if (line == nullptr || line->m_pFloatData.size() < needed)
            return nullptr;
        floatData = line->m_pFloatData.data() + samples;   // after the X values
    }

    CKyvPage* headerPage = nullptr;
    // Here a file without groups (2) is a failure too, because the image page cannot be built
    // without a header to start from.
    if (GetImagePageHeader(gridPage, headerPage) != 1 || headerPage == nullptr)
        return nullptr;
    std::unique_ptr<CKyvPage> imageHeader(headerPage);

    tagSPage header;
    imageHeader->GetPage(header);
    // Kept before the sizes are overwritten, because the new scales need the old ones. An image
    // 512 wide with scale 2 spans 1024; on a grid 16 wide the scale becomes 64 and the span is the
    // same.
    const float oldWidth = static_cast<float>(header.rcPage.width);
    const float oldHeight = static_cast<float>(header.rcPage.height);
    header.rcPage.width = static_cast<int32_t>(gridX);
    header.rcPage.height = static_cast<int32_t>(gridY);
    header.fXScale = oldWidth * header.fXScale / static_cast<float>(gridX);   // the extent is kept
    header.fYScale = oldHeight * header.fYScale / static_cast<float>(gridY);
    header.nPageDataSize = static_cast<int32_t>(4 * points);
    header.strLabel = grid.strLabel;
    header.strZUnits = grid.strZUnits;
    auto page = std::make_unique<CImageDataPage>();
    page->SetPage(&header);
    if (!page->AllocPageData(static_cast<uint64_t>(points)))
        return nullptr;
    // A source in neither list still gets a page with header and allocated data, but no values are
    // computed for it.
    if (!integers && !floats)
        return page.release();

    // One value per grid point, the spectra of point p being p × R to p × R + R - 1.
    CUtility utility;
    const size_t n = static_cast<size_t>(samples);
    const size_t s = static_cast<size_t>(sampleIndex - 1);
    std::vector<float> spectrum(n);
    std::vector<double> values(static_cast<size_t>(points));
    for (int64_t p = 0; p < points; ++p) {
        // Index of the point's first value: with 2 spectra of 100 samples per point, point 5
        // starts at 1000, and its second spectrum at 1100.
        const size_t first = static_cast<size_t>(p * spectra) * n;
        if (averagingMode == orvane_global::kAverageSpectra) {
            if (integers) {
                // Summed in 64 bits, as a few large 32-bit values would already overflow an
                // int32_t. The division is an integer one: 7 over 2 spectra gives 3, where the
                // float branch below gives 3.5.
                int64_t sum = 0;
                for (int64_t r = 0; r < spectra; ++r)
                    sum += intData[first + static_cast<size_t>(r) * n + s];
                values[static_cast<size_t>(p)] = static_cast<double>(sum / spectra);   // truncated
            } else {
                double sum = 0.0;
                for (int64_t r = 0; r < spectra; ++r)
                    sum += floatData[first + static_cast<size_t>(r) * n + s];
                values[static_cast<size_t>(p)] = sum / static_cast<double>(spectra);
            }
            // An average is used as it is; neither the data mode nor the grid's Z scale is applied
            // to it.
            continue;
        }
        const size_t at = first + static_cast<size_t>(lineIndex - 1) * n;
        if (integers) {
            // Only this mode gets values converted with the grid's Z scale and offset; the other
            // modes work on the raw numbers.
            const bool physical = dataMode == orvane_global::kPhysicalIntegralMode;
            for (size_t i = 0; i < n; ++i) {
                const auto raw = static_cast<float>(intData[at + i]);
                spectrum[i] = physical ? raw * grid.fZScale + grid.fZOffset : raw;
            }
        } else {
            // The shared buffer is refilled for each point, so changes made to it do not reach the
            // page's own data or the next point.
            std::copy_n(floatData + at, n, spectrum.begin());   // the integral mode rewrites it
        }
        values[static_cast<size_t>(p)] = utility.CalculateDataMode(spectrum.data(), dataMode, dataModeParam,
                                                                   static_cast<int>(samples), grid, static_cast<int>(s),
                                                                   1, gridPage, floatParam);
    }

    // Scaled by a power of ten so that the largest magnitude stays within 65535.
    double m = 0.0;
    // Finds the value of largest magnitude. Infinities and NaNs are passed over, so one bad point
    // does not decide the scale of the whole image; such points are stored as 0 below.
    for (const double v : values) {
        if (std::isfinite(v) && std::fabs(v) > std::fabs(m))
            m = v;
    }
    const double factor = orvane_global::ScaleFactor(m);
    // The inverse of the factor, so that stored value times Z scale gives the computed value back:
    // 3.2 is stored as 32000 with a scale of 0.0001.
    page->SetZScale(static_cast<float>(1.0 / factor));
    int32_t* out = page->GetPageData();
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = orvane_global::Truncated(factor * values[i]);
    return page.release();
}

// ---- the library ----

void InitOrvane()
{
    // Created first, so that the object whose destructor takes the hook out again exists before
    // the hook is installed.
    COrvaneGlobal::GetInstance();
    fotrix::SetMessageHook(&orvane_global::g_messageHook);
    orvane_global::g_bHookInstalled = true;
    orvane_global::UseDesktopIconThemes();
}

std::filesystem::path GetProgramFolder()
{
    return orvane_global::g_programFolder.empty() ? platform::ProgramFolder() : orvane_global::g_programFolder;
}

void SetProgramFolder(const std::filesystem::path& folder)
{
    // Set before the next line, which reads it through GetProgramFolder. An empty folder brings
    // back the program's own. If the global does not exist yet, its constructor picks up the same
    // folder.
    orvane_global::g_programFolder = folder;
    orvane_global::g_strAppPath = GetProgramFolder().wstring();
}

// Asks the global for the folder, which creates it if needed, so the path is set even before
// InitOrvane. The file name comes from the string resources; whether the file exists is not
// checked.
void GetOrqHelpPath(std::wstring& path)
{
    const std::filesystem::path folder(COrvaneGlobal::GetInstance()->GetApplicationPath());
    path = (folder / CLoadString(orvane_global::kOrqHelpFileId).GetResourceString()).wstring();
}

void GetQuonHelpPath(std::wstring& path)
{
    const std::filesystem::path folder(COrvaneGlobal::GetInstance()->GetApplicationPath());
    path = (folder / CLoadString(orvane_global::kQuonHelpFileId).GetResourceString()).wstring();
}

// Picks the largest unit that fits, in steps of 1024: 1536 gives "1.50 KB". The KB and TB tests
// are strict, so exactly 1024 bytes stay in Bytes and exactly 1024 GB stay in GB, while exactly 1
// MB or 1 GB already uses its own unit.
void GetMemoryFormatText(uint64_t bytes, std::wstring& text)
{
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * 1024;
    constexpr uint64_t kGiB = kMiB * 1024;
    const wchar_t* unit = L"Bytes";
    double value = static_cast<double>(bytes);
    if (bytes >= kGiB) {
        value /= static_cast<double>(kGiB);
        unit = L"GB";
        if (value > 1024.0) {
            value /= 1024.0;
            unit = L"TB";
        }
    } else if (bytes >= kMiB) {
        value /= static_cast<double>(kMiB);
        unit = L"MB";
    } else if (bytes > kKiB) {
        value /= static_cast<double>(kKiB);
        unit = L"KB";
    }
    text = platform::Format(L"%.2f %s", value, unit);
}

BOOL IsXPThemeActive(CWnd*)
{
    return FALSE;
}

// Walks up from the parent of window, so window itself is never the answer. Main windows whose
// central widget is not an MDI area are passed over, which lets the search leave a child frame
// that is a main window too.
CTWin* GetMDIParentFrame(const QWidget* window)
{
    if (window == nullptr)
        return nullptr;
    for (const QWidget* above = window->parentWidget(); above != nullptr; above = above->parentWidget()) {
        // Goes straight from a child window to the area that manages it; the walk then continues
        // from the area's parent.
        if (const auto* child = qobject_cast<const QMdiSubWindow*>(above); child != nullptr && child->mdiArea() != nullptr)
            above = child->mdiArea();
        const auto* main = qobject_cast<const QMainWindow*>(above);
        if (main == nullptr || qobject_cast<const QMdiArea*>(main->centralWidget()) == nullptr)
            continue;
        CTWin* frame = CTWin::FromWidget(main);
        // The wrapper found must belong to this very main window. If it does not, the search ends
        // with nullptr instead of going further up.
        return frame != nullptr && frame->GetWidget() == main ? frame : nullptr;
    }
    return nullptr;
}

CTWin* GetMDIParentFrame(CWnd* window)
{
    const auto* win = dynamic_cast<CTWin*>(window);
    return win != nullptr ? GetMDIParentFrame(win->GetWidget()) : nullptr;
}

void EmptyDirectory(const std::filesystem::path& folder)
{
    // Not followed if folder is itself a link, so the contents of a linked folder are left alone.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return;
    // Listed completely before anything is removed, because an iterator need not give reliable
    // results while its folder changes.
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) {
        // symlink_status: a link is an entry of its own, whatever it points to.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, error)))
            EmptyDirectory(entry);
        // A subfolder has been emptied by now, as remove takes only empty folders. A failure is
        // ignored and the next entry is tried, so some entries may remain.
        std::filesystem::remove(entry, error);
    }
}

// Checks the button at position index in ids and unchecks the others. An index outside the list
// unchecks all of them. An id without a button is skipped but still counts as a position.
void CheckRadioButtonAtIndex(QWidget* dialog, int index, std::initializer_list<int> ids)
{
    const std::vector<int> list = orvane_global::IdList(ids);
    for (size_t i = 0; i < list.size(); ++i) {
        auto* button = qobject_cast<QAbstractButton*>(orvane_global::FindControl(dialog, list[i]));
        if (button == nullptr)
            continue;
        // Radio buttons uncheck one another; here each is set on its own.
        const bool exclusive = button->autoExclusive();
        // Qt refuses to uncheck the checked button of an auto-exclusive group, so the flag is
        // taken off for the change and then put back.
        button->setAutoExclusive(false);
        button->setChecked(static_cast<int>(i) == index);
        button->setAutoExclusive(exclusive);
    }
}

// Returns the position in ids of the first checked button, counted as in CheckRadioButtonAtIndex,
// or -1 when none is checked.
int GetCheckRadioButtonValue(QWidget* dialog, std::initializer_list<int> ids)
{
    const std::vector<int> list = orvane_global::IdList(ids);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto* button = qobject_cast<QAbstractButton*>(orvane_global::FindControl(dialog, list[i]));
        if (button != nullptr && button->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void EnableWindows(QWidget* dialog, BOOL enable, std::initializer_list<int> ids)
{
    for (const int id : orvane_global::IdList(ids)) {
        if (QWidget* control = orvane_global::FindControl(dialog, id))
            control->setEnabled(enable != FALSE);
    }
}

std::optional<QRegion> BitmapRegion(const QImage* bitmap, COLORREF colour, BOOL exclude)
{
    return CreateDragWndBitmapRegion(bitmap, colour, exclude);
}

// Holds the section for the lifetime of the object: entered here and left in the destructor, also
// when an exception ends the scope. A null section locks nothing. The section must outlive the
// object.
CLockCriticalSection::CLockCriticalSection(platform::CriticalSection* section) : m_pSection(section)
{
    if (m_pSection != nullptr)
        m_pSection->Enter();
}

CLockCriticalSection::~CLockCriticalSection()
{
    if (m_pSection != nullptr)
        m_pSection->Leave();
}

namespace orvane {

// Takes the largest end address of all lines, so their order does not matter. A line starting
// "7ffd1000-7ffd3000 rw-p" contributes 0x7ffd3000; a line without a dash is skipped, and text
// without mappings gives 0.
uint64_t HighestMappingEnd(std::string_view maps)
{
    uint64_t highest = 0;
    orvane_global::ForEachLine(maps, [&highest](std::string_view line) {
        // "start-end perms offset device inode path"
        const size_t dash = line.find('-');
        if (dash == std::string_view::npos)
            return;
        const std::string_view rest = line.substr(dash + 1);
        highest = std::max(highest, orvane_global::ParseUnsigned(rest.substr(0, rest.find(' ')), 16));
    });
    return highest;
}

// Finds the VmSize line and converts its kilobytes: "VmSize:    2048 kB" gives 2097152. Without
// such a line, or without a number in it, the result is 0.
uint64_t VirtualSizeBytes(std::string_view status)
{
    constexpr std::string_view kKey = "VmSize:";
    uint64_t bytes = 0;
    orvane_global::ForEachLine(status, [&bytes, kKey](std::string_view line) {
        if (!line.starts_with(kKey))
            return;
        line.remove_prefix(kKey.size());
        const size_t digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos)
            return;
        line.remove_prefix(digits);
        const uint64_t kilobytes = orvane_global::ParseUnsigned(line.substr(0, line.find_first_not_of("0123456789")), 10);
        // The limit keeps the multiplication from wrapping round; a larger figure counts as
        // unknown and gives 0.
        bytes = kilobytes <= UINT64_MAX / 1024 ? kilobytes * 1024 : 0;
    });
    return bytes;
}

}  // namespace orvane
