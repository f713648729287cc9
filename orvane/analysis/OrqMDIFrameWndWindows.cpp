// The analysis frame's windows: opening pages by kind, titles and icons, the modeless dialogs and
// the operations of two windows.

#include <algorithm>
#include <list>
#include <utility>

#include <QDialog>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/analysis/TwoWindowDlgs.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"

namespace orq_frame_windows {

constexpr const wchar_t* kNoGraph = L"No Graph Present in this File.";
constexpr const wchar_t* kMaskSizes = L"Both Mask data and Image data must have the same XY pixel dimensions";
constexpr const wchar_t* kCrossGraphUnits = L"Cross Graph of pages with different x axis is not possible";
constexpr const wchar_t* kAddPlotXUnits = L"Pages with different x units cannot be combined";
constexpr const wchar_t* kAddPlotYUnits = L"Pages with different Y units cannot be combined";
// CanUnload puts the operation's name straight after this text, so the trailing space has to stay.
constexpr const wchar_t* kCanUnload = L"This window will not be closed now,\nsince it is selected for ";
constexpr const wchar_t* kCaption = L"Lumo";
constexpr const wchar_t* kCrossGraphTitle = L"Cross Graph Window";
constexpr const wchar_t* kXYGraphTitle = L"XY Graph Window";
constexpr const wchar_t* kDual3DTitle = L" 3DView Window ";

// The page source of Fourier data.
constexpr int kFourierSource = 6;

// The page sources of spectra, shown in a spectrum window.
constexpr int kSpectraSources[] = {16, 10, 36, 37, 38, 39};

// Gives a string resource as a wide string, the form in which MessageBox and
// SetStatusBarMessageString are called here.
std::wstring CatalogueText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Strips spaces at both ends but leaves tabs and line breaks alone. Text made up of spaces alone
// becomes empty, which lets the title builders test for a missing voltage with empty().
std::wstring Trimmed(std::wstring text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    // A non-space was found above, so this search cannot fail. For "  Z1 " first is 2 and last is
    // 3, and substr(2, 2) gives "Z1".
    const size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

// The file name of the page's path, with or without its extension (either separator).
std::wstring FileName(const CKyvPage& page, bool withExtension)
{
    std::wstring path;
    page.GetPath(path);
    std::wstring name = platform::StoredFileName(path);
    if (!withExtension) {
        // Just the last extension goes: "a.b.stm" becomes "a.b". A name whose sole dot is its
        // first character is kept whole, as cutting there would leave nothing.
        const size_t dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos && dot > 0)
            name.erase(dot);
    }
    return name;
}

std::wstring Label(const CKyvPage& page)
{
    std::wstring label;
    page.GetLabel(label);
    return Trimmed(label);
}

// The result is empty when the page yields no voltage text or blanks alone; the titles then leave
// out their parentheses.
std::wstring SlicedVoltage(const CKyvPage& page)
{
    std::wstring voltage;
    page.GetSlicedVoltage(voltage);
    return Trimmed(voltage);
}

// The units come back untrimmed and the callers compare them exactly, so a difference in case or
// in a trailing space counts as different units.
std::wstring XUnits(const CKyvPage& page)
{
    std::wstring units;
    page.GetXUnits(units);
    return units;
}

std::wstring YUnits(const CKyvPage& page)
{
    std::wstring units;
    page.GetYUnits(units);
    return units;
}

// Both width and height must match. Scales and units play no part, so two pages covering different
// areas still pass if their counts agree.
bool SamePixelCounts(const CKyvPage& a, const CKyvPage& b)
{
    tagRECT_SIZE ra;
    tagRECT_SIZE rb;
    a.GetPageRect(ra);
    b.GetPageRect(rb);
    return ra.width == rb.width && ra.height == rb.height;
}

// Line data and sequence data count as graphs. OnOpenWindow and OpenAllGraph both decide by this
// test, so a new graph type has to be added here for either to open it.
bool IsGraphPage(const CKyvPage& page)
{
    const tagOutputDataTypes type = page.GetPageDataType();
    return type == OUTPUT_LINE_DATA || type == OUTPUT_SEQ_DATA;
}

// Takes ownership of a copy made without the same-identity flag. The result may be null, so
// callers test it before putting it into a request.
std::unique_ptr<CKyvPage> CopyOf(const CKyvPage& page)
{
    return std::unique_ptr<CKyvPage>(page.GetCopy(0));
}

// A copy that keeps the page's identity, for a window whose session names the page: the name is
// then one its file holds, and the session file opens the window on that page again.
std::unique_ptr<CKyvPage> NamedCopyOf(const CKyvPage& page)
{
    return std::unique_ptr<CKyvPage>(page.GetCopy(CKyvPage::kCopySameIdentity));
}

// Accepts null, so the result of a window lookup can be passed in directly.
bool IsImageLike(const IOrqChildWindow* window)
{
    return window != nullptr &&
           (window->GetOrqChildKind() == EOrqChildKind::ImageWindow || window->GetOrqChildKind() == EOrqChildKind::View3D);
}

// The colours new image windows start with: the display parameters' and the default contrast.
SOrqDisplayColors DefaultColors()
{
    SOrqDisplayColors colors;
    colors.contrast = CAppPrefPersistence::GetInstance().GetDefaultContrast();
    colors.hsvStart = fotrix::CDisplayParams::m_HSVStart;
    colors.hsvEnd = fotrix::CDisplayParams::m_HSVEnd;
    colors.nColorCount = fotrix::CDisplayParams::m_nNoOfColors;
    colors.nColorDirection = fotrix::CDisplayParams::m_nColorDirection;
    return colors;
}

// What the operations are called when a selected window is asked to close.
const wchar_t* OperationName(COrqMDIFrameWnd::EOperation operation)
{
    using Op = COrqMDIFrameWnd::EOperation;
    switch (operation) {
    case Op::DualMask:
        return L"Dual Mask Image Mode";
    case Op::ImageDifference:
        return L"Image Difference Analyse";
    case Op::ImageSum:
        return L"Image Scaled sum Analyse";
    case Op::Histogram2D:
        return L"Histogram Analyse";
    case Op::Dual3D:
        return L"3-D Dual Mode";
    case Op::CrossGraph:
        return L"Cross Graph";
    // None and AddPlot have no name here. CanUnload takes the null as a sign that no operation
    // holds the window.
    default:
        return nullptr;
    }
}

// Gives the private message that switches an operation's mode on (wParam 1) or off (wParam 0) in
// the child windows. Sum and difference share one message, so a child cannot tell them apart by
// it; APlusCBImage does so from m_eOperation. Zero means there is nothing to send.
UINT ModeMessage(COrqMDIFrameWnd::EOperation operation)
{
    using Op = COrqMDIFrameWnd::EOperation;
    switch (operation) {
    case Op::DualMask:
        return COrqMDIFrameWnd::WM_DUAL_MASK_MODE;
    case Op::ImageSum:
    case Op::ImageDifference:
        return COrqMDIFrameWnd::WM_IMAGE_SUM_MODE;
    case Op::Histogram2D:
        return COrqMDIFrameWnd::WM_HISTOGRAM_2D_MODE;
    case Op::Dual3D:
        return COrqMDIFrameWnd::WM_DUAL_3D_MODE;
    case Op::CrossGraph:
        return COrqMDIFrameWnd::WM_CROSS_GRAPH_MODE;
    case Op::AddPlot:
        return COrqMDIFrameWnd::WM_ADD_PLOT_MODE;
    default:
        return 0;
    }
}

// The scan-file preferences' fields by what they hold: the scan save drive ("C:") and folder
// ("\\spmdata"), and the automatic-save folder.
void SetScanSaveDrive(tagStmFile& record, const std::wstring& drive)
{
    // The three setters change a record in memory; nothing is stored until the caller hands the
    // record back with SetStmFile.
    record.strField1 = drive;
}

void SetScanSaveFolder(tagStmFile& record, const std::wstring& folder)
{
    record.strField2 = folder;
}

void SetOmbrixFolder(tagStmFile& record, const std::wstring& folder)
{
    record.strField23 = folder;
}

}  // namespace orq_frame_windows

using namespace orq_frame_windows;

// ---- titles and icons ----

UINT COrqMDIFrameWnd::ImageIconId(int scanCode, float xScale, float yScale)
{
    // The table holds a pair of icons per scan code: the even index for scales of like sign, the
    // odd one for opposite signs. Scan code 1 with scales -1 and 1 gives 2 * 1 + 1 = 3, hence
    // 0x2521. Two negative scales cancel out, and a zero scale counts as not negative.
    static constexpr UINT kIcons[] = {0x2522, 0x2523, 0x2520, 0x2521, 0x2526, 0x2527, 0x2524, 0x2525};
    const bool opposite = (xScale < 0.0f) != (yScale < 0.0f);
    const long index = 2L * scanCode + (opposite ? 1 : 0);
    // A scan code outside 0 to 3 would index past the table, so it falls back to the first icon.
    return index >= 0 && index < 8 ? kIcons[index] : 0x2522;
}

// The icons match the even entries of ImageIconId's table, as the signs of the scales are not
// considered here. A change to one set probably needs the same change in the other.
UINT COrqMDIFrameWnd::View3DIconId(int scanCode)
{
    switch (scanCode) {
    case 1:
        return 0x2520;
    case 3:
        return 0x2524;
    case 2:
        return 0x2526;
    default:
        return 0x2522;
    }
}

// For page 3 of "a.stm" with label "Z" and voltage "1 V" the title is "a/3 Z (1 V)"; without a
// voltage it ends after the label.
std::wstring COrqMDIFrameWnd::ImageWindowTitle(const CKyvPage& page)
{
    std::wstring title = FileName(page, false) + L"/" + std::to_wstring(page.GetPageNum()) + L" " + Label(page);
    if (const std::wstring voltage = SlicedVoltage(page); !voltage.empty())
        title += L" (" + voltage + L")";
    return title;
}

// Built like the image title but without the page number: "a Z (1 V)".
std::wstring COrqMDIFrameWnd::View3DWindowTitle(const CKyvPage& page)
{
    std::wstring title = FileName(page, false) + L" " + Label(page);
    if (const std::wstring voltage = SlicedVoltage(page); !voltage.empty())
        title += L" (" + voltage + L")";
    return title;
}

// ---- the child list ----

QWidget* COrqMDIFrameWnd::OpenChild(SOrqChildRequest& request)
{
    // The one route by which this code makes child windows and dialogs. Callers fill in the kind,
    // title and pages first; the frame is set here. A null result means nothing was created, and
    // it is up to the caller to tell the user.
    request.pFrame = this;
    std::unique_ptr<QWidget> made = CreateOrqChild(request);
    if (!made)
        return nullptr;
    QWidget* window = made.release();   // the MDI client's or the frame's from here
    window->setWindowTitle(QString::fromStdWString(request.strTitle));
    // An icon id of 0 leaves the window's default icon. The file name uses the id in decimal, so
    // 0x2522 loads Images/9506.png from the program folder.
    if (request.nIconId != 0) {
        const auto file = GetProgramFolder() / "Images" / (std::to_string(request.nIconId) + ".png");
        window->setWindowIcon(QIcon(QString::fromStdString(file.string())));
    }
    // MDI windows go to the client area and are shown at once. Anything else becomes a dialog
    // owned by the frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
        GetMDIClient()->addSubWindow(sub);
        if (request.bMaximized != FALSE)
            sub->showMaximized();
        else
            sub->show();
    } else {
        // Qt hides a widget when its parent changes, so the dialog stays invisible until the
        // caller runs it or calls setVisible.
        window->setParent(this, Qt::Dialog);
    }
    // Dialogs are recorded here too, not just MDI windows.
    m_pLastNewWindow = window;
    return window;
}

// Returns the child's position, which is the list size after adding: the first child gets 1.
// RemoveChildWndFromList empties a slot without shrinking the list, so a new child does not take
// over the number of an earlier one.
int COrqMDIFrameWnd::AppendChild(QWidget* child)
{
    // From 1: a message's position 0 names no window.
    m_childList.emplace_back(child);
    const int position = static_cast<int>(m_childList.size());
    // A widget without the child interface still takes up a slot but is not told its number.
    if (IOrqChildWindow* window = OrqChildOf(child))
        window->SetListPosition(position);
    return position;
}

// Turns a position back into a window. The result is null for 0, for a number out of range, for a
// removed child and for one already destroyed, so callers have to test it.
QWidget* COrqMDIFrameWnd::GetChild(int position) const
{
    if (position < 1 || position > static_cast<int>(m_childList.size()))
        return nullptr;
    return m_childList[static_cast<size_t>(position - 1)].data();
}

void COrqMDIFrameWnd::RemoveChildWndFromList(int position)
{
    // A slot that is already empty needs no work, which makes a second call for the same position
    // harmless.
    QWidget* child = GetChild(position);
    if (child == nullptr)
        return;
    // Positions are names: the others keep theirs.
    m_childList[static_cast<size_t>(position - 1)] = nullptr;
    // Each entry that points to the child goes, whatever page id it is stored under. erase returns
    // the next valid iterator, and the loop has no step of its own because the erased one must not
    // be advanced.
    for (auto it = m_imageMap.begin(); it != m_imageMap.end();)
        it = it->second.data() == child ? m_imageMap.erase(it) : std::next(it);
}

IOrqChildWindow* COrqMDIFrameWnd::ActiveOrqChild() const
{
    return OrqChildOf(GetMDIClient()->activeSubWindow());
}

void COrqMDIFrameWnd::SendToChildren(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The loop runs over a copy because a child may open or remove windows while handling the
    // message, which would invalidate iterators into m_childList. The guarded pointers in the copy
    // turn null if a child is destroyed on the way, and such children are skipped.
    const std::vector<QPointer<QWidget>> children = m_childList;
    for (const QPointer<QWidget>& child : children)
        if (!child.isNull())
            SendPrivateMessage(child.data(), message, wParam, lParam);
}

// Lets a window opened in the middle of an operation join it, as StartOperation reached just the
// children that existed then. With no operation running, ModeMessage gives 0 and nothing is sent.
void COrqMDIFrameWnd::SendPendingModes(QWidget* child)
{
    const UINT message = ModeMessage(m_eOperation);
    if (message != 0)
        SendPrivateMessage(child, message, 1, 0);
}

// ---- opening pages ----

BOOL COrqMDIFrameWnd::OnOpenWindow(std::unique_ptr<CKyvPage> page, int sourcePosition)
{
    // Images get a window of their own and graph pages go to a graph frame. A null page or another
    // data type falls through with opened still FALSE and ends in the message at the bottom.
    BOOL opened = FALSE;
    if (page && page->IsImage()) {
        SOrqChildRequest request;
        request.kind = EOrqChildKind::ImageWindow;
        QMdiSubWindow* active = GetMDIClient()->activeSubWindow();
        // The new window follows the active one: it starts maximized if that one is maximized.
        request.bMaximized = active != nullptr && active->isMaximized() ? TRUE : FALSE;
        request.colors = DefaultColors();
        // Position 0 means the page does not come from a child window, so there is no source to
        // take colours from.
        IOrqChildWindow* source = sourcePosition != 0 ? OrqChildOf(GetChild(sourcePosition)) : nullptr;
        // The chain stops at the first failed test, so GetDisplayColors is asked of image windows
        // alone. When it succeeds, the source's colours stand in place of the defaults set above.
        const bool fromImage = source != nullptr && source->GetOrqChildKind() == EOrqChildKind::ImageWindow &&
                               source->GetDisplayColors(request.colors) != FALSE;
        // A Fourier page shown in the default colours gives the scale its own Z unit; its map mode
        // from the Fourier preferences the image window sets when it shows the page.
        if (static_cast<int>(page->GetSource()) == kFourierSource && !fromImage) {
            std::wstring units;
            page->GetZUnits(units);
            request.colors.contrast.strSpare = units;
        }
        request.strTitle = ImageWindowTitle(*page);
        request.nIconId = ImageIconId(page->GetScan(), page->GetXScale(), page->GetYScale());
        // The id, like the title and icon, must be read before the page moves into the request;
        // afterwards page is null.
        GUID id;
        page->GetPageId(id);
        request.pages.push_back(std::move(page));
        if (QWidget* window = OpenChild(request)) {
            // Registering comes before the messages, so the window already knows its list position
            // when it handles them.
            AppendChild(window);
            // Keyed by page id: opening the same page again makes the entry point to the newer
            // window, while the older one stays in the child list.
            m_imageMap[platform::GuidToString(id)] = window;
            m_pLastImageWindow = window;
            SendPendingModes(window);
            // A value of 0 in m_nLoadImageL means no load is pending.
            if (m_nLoadImageL != 0)
                SendPrivateMessage(window, WM_LOAD_IMAGE_NW, static_cast<WPARAM>(m_nLoadImageW), m_nLoadImageL);
            // Sent last, once the pending mode and any load message have been delivered.
            SendPrivateMessage(window, WM_INIT_CHILD, 1, 1);
            opened = TRUE;
        }
    } else if (page && IsGraphPage(*page)) {
        // Without a source window the whole file is opened, and the page serves just to name the
        // file and the page to select. With one, a copy of this single page is shown.
        if (sourcePosition == 0) {
            std::wstring path;
            page->GetPath(path);
            GUID id;
            page->GetPageId(id);
            // A file without graphs is told as such: only a failed window is told below.
            opened = OpenAllGraph(path, id);
        } else {
            opened = OpenGraphPage(*page);
        }
    }
    if (opened == FALSE)
        ShowCannotOpen();
    return opened;
}

// The file is read here just to find out whether it holds a graph. The request then carries the
// path and the selected page id, not the pages.
BOOL COrqMDIFrameWnd::OpenAllGraph(const std::wstring& path, const GUID& selectedPage)
{
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    // Null entries in the list are passed over before their type is looked at.
    const auto graph = std::find_if(pages.begin(), pages.end(), [](const CKyvPage* page) { return page != nullptr && IsGraphPage(*page); });
    if (graph == pages.end()) {
        MessageBox(kNoGraph, CatalogueText(IDS_NO_GRAPH_CAPTION), MB_OK | MB_ICONINFORMATION);
        return TRUE;   // told; nothing to open
    }
    SOrqChildRequest request;
    request.kind = EOrqChildKind::GraphFrame;
    request.strPath = path;
    request.selectedPage = selectedPage;
    request.strTitle = platform::StoredFileName(path);
    QWidget* window = OpenChild(request);
    if (window == nullptr)
        return FALSE;
    AppendChild(window);
    return TRUE;
}

BOOL COrqMDIFrameWnd::OpenGraphPage(const CKyvPage& page)
{
    // The cast is there because the list holds non-const pointers; OpenGraphPages reads and copies
    // the pages without changing them.
    const std::vector<CKyvPage*> pages{const_cast<CKyvPage*>(&page)};
    return OpenGraphPages(pages, {}, {});
}

// Opens a graph frame on copies, so the caller keeps its own pages. The first page must exist
// because it names the window. Curve flags are optional: when none is set, the request keeps its
// initial curve range.
BOOL COrqMDIFrameWnd::OpenGraphPages(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& averaged,
                                     const std::vector<int>& curveFlags)
{
    if (pages.empty() || pages.front() == nullptr)
        return FALSE;
    SOrqChildRequest request;
    request.kind = EOrqChildKind::GraphFrame;
    request.strTitle = FileName(*pages.front(), true);
    // The flags shrink to a range from the first to the last nonzero one. With {0, 1, 0, 1, 0} the
    // first is 1; the reverse search stops at index 3, where rend - last is 4, and subtracting 1
    // gives 3. The unset flag between them falls inside the range.
    const auto first = std::find_if(curveFlags.begin(), curveFlags.end(), [](int flag) { return flag != 0; });
    if (first != curveFlags.end()) {
        request.nCurveFirst = static_cast<int>(first - curveFlags.begin());
        const auto last = std::find_if(curveFlags.rbegin(), curveFlags.rend(), [](int flag) { return flag != 0; });
        request.nCurveLast = static_cast<int>(curveFlags.rend() - last) - 1;
    }
    // Plain pages go in before averaged ones, each list in its own order. Null entries and copies
    // that fail are left out.
    for (const std::vector<CKyvPage*>* list : {&pages, &averaged})
        for (const CKyvPage* page : *list)
            if (page != nullptr)
                if (auto copy = CopyOf(*page))
                    request.pages.push_back(std::move(copy));
    QWidget* window = OpenChild(request);
    if (window == nullptr)
        return FALSE;
    AppendChild(window);
    return TRUE;
}

// The page's source picks the kind of window: a source listed in kSpectraSources gets a spectrum
// window, others a static graph. The window shows a copy, so the caller's page is left as it is.
BOOL COrqMDIFrameWnd::CreateGraphWindow(const CKyvPage& page)
{
    SOrqChildRequest request;
    const int source = page.GetSource();
    const bool spectra = std::find(std::begin(kSpectraSources), std::end(kSpectraSources), source) != std::end(kSpectraSources);
    request.kind = spectra ? EOrqChildKind::SpectrumWindow : EOrqChildKind::StaticGraph;
    request.bSpectrumWindow = spectra ? TRUE : FALSE;
    request.strTitle = FileName(page, false) + L"/" + std::to_wstring(page.GetPageNum()) + L" " + Label(page);
    if (auto copy = NamedCopyOf(page))
        request.pages.push_back(std::move(copy));
    QWidget* window = OpenChild(request);
    if (window == nullptr) {
        ShowCannotOpen();
        return FALSE;
    }
    AppendChild(window);
    // Cross graph and add plot are the modes that work on graphs, so a new graph window is not
    // told of the image modes.
    if (m_eOperation == EOperation::CrossGraph || m_eOperation == EOperation::AddPlot)
        SendPendingModes(window);
    return TRUE;
}

// Takes over the page. The title is built before the page moves into the request, since the
// pointer is null from then on.
BOOL COrqMDIFrameWnd::OpenSliceWindow(std::unique_ptr<CKyvPage> page)
{
    if (!page)
        return FALSE;
    SOrqChildRequest request;
    request.kind = EOrqChildKind::SliceWindow;
    request.strTitle = L"Slicing " + Label(*page);
    request.pages.push_back(std::move(page));
    // A window not made has told why.
    QWidget* window = OpenChild(request);
    if (window == nullptr)
        return FALSE;
    AppendChild(window);
    return TRUE;
}

// Shows the page in a spectrum window whatever its source, unlike CreateGraphWindow, and passes on
// the caller's line flags.
BOOL COrqMDIFrameWnd::OnOpenGraphSpectra(const SOrqGraphSpectra& spectra)
{
    if (spectra.pPage == nullptr)
        return FALSE;
    SOrqChildRequest request;
    request.kind = EOrqChildKind::SpectrumWindow;
    request.bSpectrumWindow = TRUE;
    request.strTitle = Label(*spectra.pPage);
    request.lineFlags = spectra.lineFlags;
    if (auto copy = NamedCopyOf(*spectra.pPage))
        request.pages.push_back(std::move(copy));
    QWidget* window = OpenChild(request);
    if (window == nullptr) {
        ShowCannotOpen();
        return FALSE;
    }
    AppendChild(window);
    return TRUE;
}

BOOL COrqMDIFrameWnd::OnOpenTracel()
{
    SOrqChildRequest request;
    request.kind = EOrqChildKind::XYGraphWindow;
    request.strTitle = kXYGraphTitle;
    QWidget* window = OpenChild(request);
    if (window == nullptr) {
        ShowCannotOpen();
        return FALSE;
    }
    // Resizing comes after OpenChild, because adding and showing an MDI window can set its size.
    window->resize(500, 250);
    AppendChild(window);
    return TRUE;
}

// Returns 1 when the window opened and 0 otherwise; the 1 is not a list position. Units are
// checked before any copy is made.
int COrqMDIFrameWnd::OpenCrossGraphWindow(CKyvPage* xPage, CKyvPage* yPage)
{
    if (xPage == nullptr || yPage == nullptr)
        return 0;
    if (XUnits(*xPage) != XUnits(*yPage)) {
        MessageBox(kCrossGraphUnits, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SOrqChildRequest request;
    request.kind = EOrqChildKind::GraphFrameCrossGraph;
    request.strTitle = kCrossGraphTitle;
    for (const CKyvPage* page : {xPage, yPage})
        if (auto copy = NamedCopyOf(*page))
            request.pages.push_back(std::move(copy));
    // A cross graph needs both pages. If either copy failed, no window is tried and the user gets
    // the usual message.
    QWidget* window = request.pages.size() == 2 ? OpenChild(request) : nullptr;
    if (window == nullptr) {
        ShowCannotOpen();
        return 0;
    }
    AppendChild(window);
    return 1;
}

BOOL COrqMDIFrameWnd::OpenNew3DView(BOOL interactive)
{
    IOrqChildWindow* source = ActiveOrqChild();
    // With no image or 3D view active, or one without a page, the call ends quietly with FALSE.
    if (!IsImageLike(source) || source->GetPage() == nullptr)
        return FALSE;
    const CKyvPage& page = *source->GetPage();
    SOrqChildRequest request;
    request.kind = EOrqChildKind::View3D;
    // Defaults go in first, then the source window may put its own colours over them so that the
    // view looks like its source.
    request.colors = DefaultColors();
    source->GetDisplayColors(request.colors);
    request.bInteractive = interactive;
    request.nIconId = View3DIconId(page.GetScan());
    request.strTitle = View3DWindowTitle(page);
    // The view shows the page of its file: its session names that page, found there again.
    if (auto copy = NamedCopyOf(page))
        request.pages.push_back(std::move(copy));
    QWidget* window = OpenChild(request);
    if (window == nullptr) {
        ShowCannotOpen();
        return FALSE;
    }
    AppendChild(window);
    return TRUE;
}

BOOL COrqMDIFrameWnd::OnDrawChartPlot()
{
    // The active window must be fetched before OpenChild, as showing the plot can make the plot
    // the active one; the move below needs the source.
    QMdiSubWindow* active = GetMDIClient()->activeSubWindow();
    IOrqChildWindow* source = OrqChildOf(active);
    if (!IsImageLike(source) || source->GetPage() == nullptr)
        return FALSE;
    const CKyvPage& page = *source->GetPage();
    SOrqChildRequest request;
    request.kind = EOrqChildKind::ChartPlot;
    request.strTitle = FileName(page, false) + L" " + Label(page);
    if (auto copy = CopyOf(page))
        request.pages.push_back(std::move(copy));
    QWidget* window = OpenChild(request);
    if (window == nullptr) {
        ShowCannotOpen();
        return FALSE;
    }
    // A square of 32 << the plot size code, with the caption and frame around it, beside the source.
    const tagSPlotSet* plot = CAppPrefPersistence::GetInstance().GetPlotSet();
    // The cap keeps the shift in range: code 2 gives 32 << 2 = 128, and codes of 6 or more give
    // 2048. Without a plot set the side is 32.
    const DWORD code = plot != nullptr ? std::min<DWORD>(plot->dwFields[1], 6) : 0;
    const int side = 32 << code;
    const int frame = window->frameGeometry().width() - window->geometry().width();
    const int caption = window->frameGeometry().height() - window->geometry().height();
    window->resize(side + frame, side + caption + frame);
    // Shifted by 40 pixels each way so that the source window stays partly visible behind the
    // plot.
    if (active != nullptr)
        window->move(active->pos() + QPoint(40, 40));
    AppendChild(window);
    return TRUE;
}

// ---- the modeless dialogs ----

BOOL COrqMDIFrameWnd::CreateCursorModeFourierModelessDlg()
{
    // There is one Fourier dialog at a time, and a second call succeeds without making another.
    // The guarded pointer turns null once the dialog is destroyed, so a later call creates a new
    // one.
    if (!m_pFourierDlg.isNull())
        return TRUE;
    SOrqChildRequest request;
    request.kind = EOrqChildKind::FourierParamsDlg;
    m_pFourierDlg = OpenChild(request);
    if (m_pFourierDlg.isNull()) {
        MessageBox(CatalogueText(IDS_FOURIER_DLG_FAILED), CatalogueText(IDR_ORQ_MAIN), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void COrqMDIFrameWnd::ShowHideCursorModeFourierModelessDlg(BOOL show)
{
    if (!m_pFourierDlg.isNull())
        m_pFourierDlg->setVisible(show != FALSE);
}

void COrqMDIFrameWnd::DestroyCursorModeFourierDlgModeless()
{
    // Deleting null does nothing, and the guarded pointer clears itself, so this may be called
    // with no dialog open.
    delete m_pFourierDlg.data();
}

// One dialog serves all owners. It is created on the first call and reused later, and each
// successful call makes its caller the owner that may destroy it.
BOOL COrqMDIFrameWnd::CreateAutoCorrelateModelessDlg(QWidget* owner)
{
    if (m_pAutoCorrelateDlg.isNull()) {
        SOrqChildRequest request;
        request.kind = EOrqChildKind::AutoCorrelateDlg;
        m_pAutoCorrelateDlg = OpenChild(request);
    }
    if (m_pAutoCorrelateDlg.isNull()) {
        MessageBox(CatalogueText(IDS_AUTOCORRELATE_DLG_FAILED), CatalogueText(IDR_ORQ_MAIN), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pAutoCorrelateOwner = owner;
    return TRUE;
}

void COrqMDIFrameWnd::ShowHideAutoCorrelateModelessDlg(BOOL show)
{
    if (!m_pAutoCorrelateDlg.isNull())
        m_pAutoCorrelateDlg->setVisible(show != FALSE);
}

void COrqMDIFrameWnd::DestroyAutoCorrelateModelessDlg(QWidget* owner)
{
    // An owner that has been replaced cannot close the dialog: if A creates it and B then asks for
    // it, A's call does nothing and B's closes it. A null owner closes it regardless.
    if (owner != nullptr && owner != m_pAutoCorrelateOwner.data())
        return;
    delete m_pAutoCorrelateDlg.data();
    m_pAutoCorrelateOwner = nullptr;
}

// ---- the operations of two windows ----

void COrqMDIFrameWnd::StartOperation(EOperation operation)
{
    // The running operation ends first, so its windows get their mode-off message before the new
    // mode is announced.
    if (m_eOperation != EOperation::None)
        EndOperation();
    COrqTwoWindowSelection::GetInstance().Clear();
    // Set before the children are told, because OnSelection rejects a selection whose operation
    // differs from m_eOperation.
    m_eOperation = operation;
    SendToChildren(ModeMessage(operation), 1, 0);
    const UINT prompt = operation == EOperation::DualMask ? IDS_PROMPT_MASK_FIRST
                        : operation == EOperation::Dual3D ? IDS_PROMPT_3D_FIRST
                                                          : IDS_PROMPT_FIRST;
    SetStatusBarMessageString(CatalogueText(prompt));
}

void COrqMDIFrameWnd::CancelOperation()
{
    if (m_eOperation != EOperation::None)
        EndOperation();
}

// Returns the frame to its idle state: children out of the mode, selection empty, status text
// blank. RunOperation, CancelOperation and StartOperation all finish an operation through here.
void COrqMDIFrameWnd::EndOperation()
{
    // The message must be looked up before the reset, as None has none. The reset comes before
    // sending, so a child that calls back meanwhile finds no operation running.
    const UINT message = ModeMessage(m_eOperation);
    m_eOperation = EOperation::None;
    if (message != 0)
        SendToChildren(message, 0, 0);
    COrqTwoWindowSelection::GetInstance().Clear();
    SetStatusBarMessageString(std::wstring());
}

// Sum and difference arrive by the same call, so the running operation tells which is meant. If
// neither is running, ImageSum is passed and OnSelection drops it.
void COrqMDIFrameWnd::APlusCBImage(int position)
{
    OnSelection(m_eOperation == EOperation::ImageDifference ? EOperation::ImageDifference : EOperation::ImageSum, position);
}

void COrqMDIFrameWnd::Histogram2D(int position)
{
    OnSelection(EOperation::Histogram2D, position);
}

void COrqMDIFrameWnd::SetDualMaskImage(int position)
{
    OnSelection(EOperation::DualMask, position);
}

void COrqMDIFrameWnd::Dual3D(int position, int /*callerKind*/)
{
    OnSelection(EOperation::Dual3D, position);
}

void COrqMDIFrameWnd::CrossGraph(int position)
{
    OnSelection(EOperation::CrossGraph, position);
}

void COrqMDIFrameWnd::AddGraphPlot(int position)
{
    OnSelection(EOperation::AddPlot, position);
}

// Collects the two windows of an operation. The first accepted one changes the prompt, the second
// starts the work. Selections for an operation that is not running, or for a position without a
// window, are ignored.
void COrqMDIFrameWnd::OnSelection(EOperation operation, int position)
{
    QWidget* window = GetChild(position);
    COrqTwoWindowSelection& selection = COrqTwoWindowSelection::GetInstance();
    // Add comes last in the chain because it changes the selection; the earlier tests keep
    // unsuitable windows out of it.
    if (m_eOperation != operation || window == nullptr || OrqChildOf(window) == nullptr || !selection.Add(window))
        return;
    if (selection.GetCount() < 2) {
        UINT prompt = operation == EOperation::DualMask ? IDS_PROMPT_MASK_SECOND : IDS_PROMPT_SECOND;
        // For the 3D operation the second prompt depends on what was picked first: an image window
        // gets the 3D text, a 3D view the general one.
        if (operation == EOperation::Dual3D && OrqChildOf(window)->GetOrqChildKind() == EOrqChildKind::ImageWindow)
            prompt = IDS_PROMPT_3D_SECOND;
        SetStatusBarMessageString(CatalogueText(prompt));
        return;
    }
    RunOperation();
}

// Runs the dialog modally and leaves deleting it to the caller.
void COrqMDIFrameWnd::AcceptOperationDialog(QWidget* dialog)
{
    // OK runs the operation when Calculate has not.
    if (DoDlgModal(qobject_cast<QDialog*>(dialog)) == IDOK)
        if (auto* operation = dynamic_cast<CTwoWindowOperationDlg*>(dialog))
            operation->OnAccepted();
}

// Carries out the operation on the two selected windows. Most paths leave the switch by break and
// reach EndOperation; m_eOperation and the selection stay set until then because the dialogs and
// the Perform methods rely on them.
void COrqMDIFrameWnd::RunOperation()
{
    COrqTwoWindowSelection& selection = COrqTwoWindowSelection::GetInstance();
    IOrqChildWindow* first = OrqChildOf(selection.GetWindow(0));
    IOrqChildWindow* second = OrqChildOf(selection.GetWindow(1));
    CKyvPage* pageA = first != nullptr ? first->GetPage() : nullptr;
    CKyvPage* pageB = second != nullptr ? second->GetPage() : nullptr;
    // A window or page may be missing by now, so the operation ends without a message instead of
    // working on null.
    if (pageA == nullptr || pageB == nullptr) {
        EndOperation();
        return;
    }
    switch (m_eOperation) {
    case EOperation::ImageSum:
    case EOperation::ImageDifference: {
        SOrqChildRequest request;
        request.kind = EOrqChildKind::ScaledSumDlg;
        // The flag tells the sum dialog whether it is opened for a difference (TRUE) or a sum
        // (FALSE).
        request.bSpectrumWindow = m_eOperation == EOperation::ImageDifference ? TRUE : FALSE;
        // The dialog, once it exists, asks for the factor and runs the sum; until then it runs now.
        if (HasOrqChildCreator(EOrqChildKind::ScaledSumDlg)) {
            if (QWidget* dialog = OpenChild(request)) {
                AcceptOperationDialog(dialog);
                // The dialog belongs to the frame and would otherwise live as long as the frame
                // does.
                delete dialog;
            }
        } else {
            PerformImageScaledSum(nullptr);
        }
        break;
    }
    case EOperation::Histogram2D:
        // As with the sum, the dialog runs the histogram if one is registered; otherwise it is
        // calculated at once.
        if (HasOrqChildCreator(EOrqChildKind::Histogram2DDlg)) {
            SOrqChildRequest request;
            request.kind = EOrqChildKind::Histogram2DDlg;
            if (QWidget* dialog = OpenChild(request)) {
                AcceptOperationDialog(dialog);
                delete dialog;
            }
        } else {
            Perform2DHistogram(nullptr);
        }
        break;
    case EOperation::DualMask:
        if (!SamePixelCounts(*pageA, *pageB)) {
            MessageBox(kMaskSizes, kCaption, MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        // The order of selection matters: the first window supplies the mask and the second is the
        // image it is applied to. If the mask cannot be made, the second window is left alone.
        if (first->CreateMask() != FALSE)
            second->DualMaskImage(*first);
        break;
    case EOperation::Dual3D: {
        if (!SamePixelCounts(*pageA, *pageB))
            MessageBox(CatalogueText(IDS_3D_DUAL_SIZES), kCaption, MB_OK | MB_ICONEXCLAMATION);
        SOrqChildRequest request;
        request.kind = EOrqChildKind::Dual3DView;
        request.strTitle = kDual3DTitle;
        request.colors = DefaultColors();
        // The colours come from the second window, while the icon below follows the first page's
        // scan code.
        second->GetDisplayColors(request.colors);
        request.nIconId = View3DIconId(pageA->GetScan());
        for (const CKyvPage* page : {pageA, pageB})
            if (auto copy = CopyOf(*page))
                request.pages.push_back(std::move(copy));
        if (QWidget* window = OpenChild(request)) {
            window->resize(250, 250);
            AppendChild(window);
        } else {
            ShowCannotOpen();
        }
        break;
    }
    case EOperation::CrossGraph: {
        // Checked before anything is opened. Unlike a failed window below, differing units end the
        // operation.
        if (XUnits(*pageA) != XUnits(*pageB)) {
            MessageBox(kCrossGraphUnits, kCaption, MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        SOrqChildRequest request;
        request.kind = EOrqChildKind::CrossGraph;
        request.strTitle = selection.GetWindow(0)->windowTitle().toStdWString();
        for (const CKyvPage* page : {pageA, pageB})
            if (auto copy = NamedCopyOf(*page))
                request.pages.push_back(std::move(copy));
        QWidget* window = OpenChild(request);
        if (window == nullptr) {
            // The user may pick another second window.
            selection.DropSecond();
            SetStatusBarMessageString(CatalogueText(IDS_PROMPT_SECOND));
            ShowCannotOpen();
            // Returning skips EndOperation, so the mode stays on with the first window still
            // selected.
            return;
        }
        AppendChild(window);
        break;
    }
    case EOperation::AddPlot:
        if (XUnits(*pageA) != XUnits(*pageB)) {
            MessageBox(kAddPlotXUnits, kCaption, MB_OK | MB_ICONEXCLAMATION);
        } else if (YUnits(*pageA) != YUnits(*pageB)) {
            MessageBox(kAddPlotYUnits, kCaption, MB_OK | MB_ICONEXCLAMATION);
        } else if (first == second) {
            // A window picked twice passes both unit tests, having the same page on each side, and
            // is caught here.
            MessageBox(CatalogueText(IDS_SAME_WINDOW), kCaption, MB_OK | MB_ICONEXCLAMATION);
        } else {
            // The second window's pages are added to the first. The two are different windows at
            // this point, so the loop does not add to the window it is reading from.
            for (CKyvPage* page : second->GetPages())
                first->AddGraphPage(page);
        }
        break;
    case EOperation::None:
        break;
    }
    EndOperation();
}

BOOL COrqMDIFrameWnd::PerformImageScaledSum(QWidget* dialog)
{
    COrqTwoWindowSelection& selection = COrqTwoWindowSelection::GetInstance();
    IOrqChildWindow* first = OrqChildOf(selection.GetWindow(0));
    IOrqChildWindow* second = OrqChildOf(selection.GetWindow(1));
    // The windows are looked up again because this may be called apart from RunOperation, when the
    // selection might no longer be complete.
    if (first == nullptr || second == nullptr)
        return FALSE;
    // The dialog's factor carries the difference's sign; without it the difference is A - B.
    const int mode = m_eOperation == EOperation::ImageDifference && dialog == nullptr ? 1 : 0;
    std::unique_ptr<CKyvPage> result =
        fotrix::CAnalyze::ImageAPluscB(first->GetPage(), second->GetPage(), mode, static_cast<CWnd*>(this));
    if (!result)
        return FALSE;
    // Position 0 says the result has no source window, so it opens in the default colours.
    return OnOpenWindow(std::move(result), 0);
}

// The dialog argument is not used. The result is a page of its own, opened like any other by
// OnOpenWindow.
BOOL COrqMDIFrameWnd::Perform2DHistogram(QWidget*)
{
    COrqTwoWindowSelection& selection = COrqTwoWindowSelection::GetInstance();
    IOrqChildWindow* first = OrqChildOf(selection.GetWindow(0));
    IOrqChildWindow* second = OrqChildOf(selection.GetWindow(1));
    if (first == nullptr || second == nullptr)
        return FALSE;
    std::unique_ptr<CKyvPage> result =
        fotrix::CAnalyze::Histogram2D(first->GetPage(), second->GetPage(), static_cast<CWnd*>(this));
    if (!result)
        return FALSE;
    return OnOpenWindow(std::move(result), 0);
}

// Returns 0 and fills in the message when the window is selected for a named operation; otherwise
// returns 1 and empties the message. While a histogram is being set up, the text ends in "selected
// for Histogram Analyse".
int COrqMDIFrameWnd::CanUnload(int position, std::wstring& message) const
{
    const wchar_t* name = OperationName(m_eOperation);
    if (name != nullptr && COrqTwoWindowSelection::GetInstance().Holds(GetChild(position))) {
        message = std::wstring(kCanUnload) + name;
        return 0;
    }
    message.clear();
    return 1;
}

// ---- preferences ----

void COrqMDIFrameWnd::SetSavePath(const std::wstring& samplePath)
{
    // For "C:\spmdata\a.stm" the last separator is at 10, so the folder is "C:\spmdata", then
    // split into drive "C:" and folder "\spmdata". A path without a separator stores both as
    // empty, and one without a drive letter keeps its whole folder with an empty drive.
    const size_t cut = samplePath.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : samplePath.substr(0, cut);
    std::wstring drive;
    if (folder.size() >= 2 && folder[1] == L':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagStmFile record;
    // The record is read whole before two fields are changed, so that writing it back keeps the
    // other preferences.
    prefs.GetStmFile(record);
    SetScanSaveDrive(record, drive);
    SetScanSaveFolder(record, folder);
    prefs.SetStmFile(record);
}

// Stores the folder as given, with no split into drive and folder, by the same read, change and
// write back as SetSavePath.
void COrqMDIFrameWnd::SetOmbrixPath(const std::wstring& folder)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagStmFile record;
    prefs.GetStmFile(record);
    SetOmbrixFolder(record, folder);
    prefs.SetStmFile(record);
}
