/*
 * Fills a browser pane with one entry per stored page or recording and shows the entries either as
 * thumbnails or as a table. ShowPage walks the selected entries, reads each file's pages, and
 * DrawThumbnail turns each page into a record in m_items plus one item in both widgets. A widget
 * row is therefore also an index into m_items, and clearing, adding and sorting must keep all
 * three in step. Records hold texts and pixmaps but no page, so clicks and redraws read the page
 * from its file again through ReadPage. Loading pumps events, so other methods can run in the
 * middle of it.
 */
#include "orvane/analysis/BrowserListView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <filesystem>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeWidget>

#include "fotrix/Analyze.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/BrowseChildWnd.h"
#include "orvane/analysis/BrowserPrefDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/TextProgressCtrl.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace fs = std::filesystem;

namespace orq_browser_list {

constexpr int kPaletteColors = 255;   // index 255 is the white background
constexpr const wchar_t* kLoading = L"Loading images, Press 'Esc' key to cancel...";
constexpr int kGraphWeight = 1;

// Strips spaces, tabs and NUL characters from the end only. A label L"Scan 1 \0" becomes L"Scan
// 1", leading blanks stay, and a text of nothing but blanks becomes empty.
std::wstring TrimRight(std::wstring text)
{
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\0'))
        text.pop_back();
    return text;
}

// The small type icons; the theme stands in for the bitmaps of the list.
QIcon TypeIcon(int pageDataType)
{
    switch (pageDataType) {
    case 0:
        return QIcon::fromTheme(QStringLiteral("image-x-generic"));
    case 1:
    case 2:
    case 6:
        return QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"));
    default:
        return QIcon::fromTheme(QStringLiteral("text-x-generic"));
    }
}

// Types 1, 2 and 6 are drawn as curves by DrawGraph. Type 0 goes to DrawImage, and the remaining
// types get a type icon, so a type added here must hold data that DrawGraph can plot.
bool IsGraphType(int pageDataType)
{
    return pageDataType == 1 || pageDataType == 2 || pageDataType == 6;
}

// Centres the drawing on a white square: 90 pixels wide on a side of 128 starts at (128 - 90) / 2
// = 19. A drawing larger than the square gets a negative offset and is cropped at its edges.
QPixmap OnWhite(const QImage& drawing, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.drawImage(QPoint((side - drawing.width()) / 2, (side - drawing.height()) / 2), drawing);
    return pixmap;
}

// The values are read at each call, so a page sent on a click goes out with the colour settings of
// that moment.
SOrqDisplayColors DefaultDisplayColors()
{
    SOrqDisplayColors colors;
    colors.contrast = CAppPrefPersistence::GetInstance().GetDefaultContrast();
    colors.hsvStart = fotrix::CDisplayParams::m_HSVStart;
    colors.hsvEnd = fotrix::CDisplayParams::m_HSVEnd;
    colors.nColorCount = fotrix::CDisplayParams::m_nNoOfColors;
    colors.nColorDirection = fotrix::CDisplayParams::m_nColorDirection;
    return colors;
}

}  // namespace orq_browser_list

using namespace orq_browser_list;

// Side in pixels of the drawing itself. Settings 0 to 4 pick from the table, and a value outside
// that range gives 100.
int CBrowserListView::ThumbnailSize(int setting)
{
    static constexpr std::array<int, 5> kSizes = {32, 46, 64, 90, 128};
    return setting >= 0 && setting < 5 ? kSizes[static_cast<size_t>(setting)] : 100;
}

// Side of the square the drawing is centred in. For settings 0 to 4 it equals the drawing, so
// there is no border; otherwise a drawing of 100 sits in 128 with 14 pixels of white on each side.
int CBrowserListView::ImageListSize(int setting)
{
    return setting >= 0 && setting < 5 ? ThumbnailSize(setting) : 128;
}

// Whole kilobytes, rounded down: 1023 gives "1023 bytes", 1024 and 1536 both give "1 KB". Sorting
// uses the number in nSize, not this text.
std::wstring CBrowserListView::SizeText(uint32_t bytes)
{
    if (bytes >= 1024)
        return platform::Format(L"%ld KB", static_cast<long>(bytes / 1024));
    return platform::Format(L"%ld bytes", static_cast<long>(bytes));
}

std::wstring CBrowserListView::TypeText(int pageDataType)
{
    static constexpr std::array<const wchar_t*, 7> kTypes = {L"Image Data",  L"Line Data",     L"XY Data",      L"Line Annotate",
                                                             L"Text Data",   L"Text Annotate", L"Sequence Data"};
    return pageDataType >= 0 && pageDataType < 7 ? kTypes[static_cast<size_t>(pageDataType)] : L"";
}

// Images have no direction text, whatever their scan code. For other types codes 0 and 2 read
// "Reverse ", 1 and 3 "Forward ", 4 "All ", each with its trailing blank; other codes give an
// empty text.
std::wstring CBrowserListView::ScanDirectionText(int pageDataType, int scanCode)
{
    static constexpr std::array<const wchar_t*, 5> kDirections = {L"Reverse ", L"Forward ", L"Reverse ", L"Forward ", L"All "};
    if (pageDataType == 0 || scanCode < 0 || scanCode > 4)
        return {};
    return kDirections[static_cast<size_t>(scanCode)];
}

std::wstring CBrowserListView::ShortTypeText(int pageDataType)
{
    switch (pageDataType) {
    case 0:
        return L"Image";
    case 1:
    case 2:
    case 6:
        return L"Line";
    case 3:
        return L"Line Annotate";
    case 4:
        return L"Text";
    case 5:
        return L"Text Annotate";
    default:
        return {};
    }
}

// A text of exactly kToolTipLimit characters is returned whole. A longer one is cut there and gets
// the four characters " ..." on top, so the result can exceed the limit by four.
std::wstring CBrowserListView::ToolTipText(const std::wstring& info)
{
    if (info.size() <= kToolTipLimit)
        return info;
    return info.substr(0, kToolTipLimit) + L" ...";
}

// A strict "less than" as std::stable_sort requires: equal items must give false both ways. Size
// and resolution compare as numbers, so 900 bytes comes before 2 KB, and 256 X 512 before 512 X
// 100 because the height only decides between equal widths. An unknown column makes all items
// equal.
bool CBrowserListView::ColumnLess(int column, const SPageListItemData& a, const SPageListItemData& b)
{
    switch (column) {
    case 0:
        return a.strName < b.strName;
    case 1:
        return a.nSize < b.nSize;
    case 2:
        return a.strType < b.strType;
    case 3:
        return a.nWidth != b.nWidth ? a.nWidth < b.nWidth : a.nHeight < b.nHeight;
    case 4:
        return a.strScanDirection < b.strScanDirection;
    case 5:
        return a.strDate < b.strDate;
    default:
        return false;
    }
}

CBrowserListView::CBrowserListView(CBrowseChildWnd* child, QWidget* parent)
    : QStackedWidget(parent), CTWin(this), m_pChild(child)
{
    m_pIcons = new QListWidget(this);
    m_pIcons->setViewMode(QListView::IconMode);
    m_pIcons->setResizeMode(QListView::Adjust);
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setWordWrap(true);
    m_pIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pDetails = new QTreeWidget(this);
    m_pDetails->setRootIsDecorated(false);
    m_pDetails->setColumnCount(kColumnCount);
    m_pDetails->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                                 QStringLiteral("Resolution"), QStringLiteral("Scan Direction"), QStringLiteral("Date")});
    static constexpr std::array<int, kColumnCount> kWidths = {100, 100, 100, 100, 100, 200};
    for (int column = 0; column < kColumnCount; ++column)
        m_pDetails->setColumnWidth(column, kWidths[static_cast<size_t>(column)]);
    m_pDetails->header()->setSectionsClickable(true);
    m_pDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addWidget(m_pIcons);
    addWidget(m_pDetails);
    setCurrentWidget(m_pIcons);

    // Both widgets report the item clicked; it is turned into its row so that one pair of handlers
    // serves the two views.
    connect(m_pIcons, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemClicked(IndexOfIcon(item)); });
    connect(m_pIcons, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnItemDoubleClicked(IndexOfIcon(item)); });
    connect(m_pDetails, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnItemClicked(IndexOfDetail(item)); });
    connect(m_pDetails, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnItemDoubleClicked(IndexOfDetail(item)); });
    connect(m_pDetails->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    CreateThumbNailList();
}

CBrowserListView::~CBrowserListView()
{
    if (m_pHistory)
        m_pHistory->ResetInterfacePtr();
    if (m_bLoading)
        QCoreApplication::instance()->removeEventFilter(this);
}

// A null item gives -1, which the click handlers reject along with every other index outside
// m_items.
int CBrowserListView::IndexOfIcon(const QListWidgetItem* item) const
{
    return item != nullptr ? m_pIcons->row(item) : -1;
}

int CBrowserListView::IndexOfDetail(const QTreeWidgetItem* item) const
{
    // Qt's lookup takes a non-const pointer although it only searches for the item.
    return item != nullptr ? m_pDetails->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// Takes over the size settings without redrawing: thumbnails already made keep their old size
// until ReloadThumbnails draws the pages again with the new m_nThumbnail and m_nImageList.
void CBrowserListView::CreateThumbNailList()
{
    const SBrowserListSettings settings = CBrowserPrefDlg::GetBrowserListSettings();
    m_nThumbnail = ThumbnailSize(settings.nThumbnailSize);
    m_nImageList = ImageListSize(settings.nThumbnailSize);
    m_pIcons->setIconSize(QSize(m_nImageList, m_nImageList));
    // The cell leaves room for the label below the picture and is never narrower than 90: a side
    // of 32 gives 90 by 72, a side of 128 gives 152 by 168.
    m_pIcons->setGridSize(QSize(std::max(m_nImageList + 24, 90), m_nImageList + 40));
    m_pDetails->setIconSize(QSize(16, 16));
}

// Records and both widgets are emptied together, because a row left over in one of them would
// point at the wrong record. The last clicked index goes too, as it refers to the old list.
void CBrowserListView::InitializeThumbnailImageList()
{
    m_items.clear();
    m_pIcons->clear();
    m_pDetails->clear();
    m_nLastClicked = -1;
}

// Only the visible widget changes. Both are kept filled at all times, so nothing needs to be
// loaded on a switch.
void CBrowserListView::SetDetails(BOOL details)
{
    m_bDetails = details;
    setCurrentWidget(details != FALSE ? static_cast<QWidget*>(m_pDetails) : static_cast<QWidget*>(m_pIcons));
}

// With both values non-zero, a click on a page also sends that page to the child window whose id
// is lParam. A zero in either one switches this off.
void CBrowserListView::SetLoadImageRequest(WPARAM wParam, LPARAM lParam)
{
    m_nLoadImageW = wParam;
    m_nLoadImageL = lParam;
}

// Installed on the application object while loading, so Escape is caught whichever widget has the
// focus. It only sets a flag, which ShowPage tests between pages, and the key press goes no
// further.
bool CBrowserListView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bLoading && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_bCancelled = TRUE;
        return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}

// Can be entered again from its own processEvents calls. The inner call must not touch the lists
// the outer one is filling, so it just stores the new selection and raises the cancel flag; the
// outer call lists it once its loop has ended. Of several selections made meanwhile, the last one
// is kept.
void CBrowserListView::ShowPage(const std::vector<tagListViewWZ3Info>& entries)
{
    if (m_bLoading) {
        // A new selection while loading: the loading under way stops and this one follows.
        m_bCancelled = TRUE;
        m_entries = entries;
        return;
    }
    InitializeThumbnailImageList();
    m_entries = entries;
    m_bCancelled = FALSE;
    m_bLoading = true;
    CCustomStatusBar* bar = m_pChild != nullptr ? m_pChild->GetCustomStatusBar() : nullptr;
    // A text progress bar over the first pane, one step per entry.
    std::unique_ptr<CTextProgressCtrl> progress;
    if (RECT pane{}; bar != nullptr && bar->GetPaneVisible(0) && bar->GetItemRect(0, pane)) {
        progress = std::make_unique<CTextProgressCtrl>(bar);
        // RECT's right and bottom lie one past the pane while QRect's corners are inside it, hence
        // the minus one. A pane from 0 to 100 becomes 0 to 99, then 1 to 98 after the inset.
        progress->setGeometry(QRect(QPoint(pane.left, pane.top), QPoint(pane.right - 1, pane.bottom - 1)).adjusted(1, 1, -1, -1));
        // An empty selection still gets the range 0 to 1, so the bar never has a range of zero
        // length.
        progress->SetRange(0, std::max<int>(1, static_cast<int>(entries.size())));
        progress->SetStep(1);
        progress->SetShowText(TRUE);
        progress->SetWindowText(kLoading);
        progress->show();
    }
    QCoreApplication::instance()->installEventFilter(this);
    int drawn = 0;
    // The loop needs its own copy, because a selection made during processEvents overwrites
    // m_entries and would invalidate the iteration. The copy also shows afterwards whether the
    // selection has changed.
    const std::vector<tagListViewWZ3Info> walked = m_entries;
    for (const tagListViewWZ3Info& entry : walked) {
        QCoreApplication::processEvents();
        if (m_bCancelled != FALSE)
            break;
        if (progress)
            progress->StepIt();
        if (entry.nKind == CBrowseTreeView::kHistory) {
            AddRecording(entry.strPath);
            ++drawn;
            if (m_onDrawn)
                m_onDrawn(drawn);
            continue;
        }
        CKyvFileProcessor reader(entry.strPath.c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (CKyvPage* page : pages) {
            // A page entry shows just the page with its id. An entry of any other kind that gets
            // here shows all pages of its file.
            if (entry.nKind == CBrowseTreeView::kPage) {
                GUID id;
                page->GetPageId(id);
                if (id != entry.pageId)
                    continue;
            }
            // Events are pumped for each page too, so that a file with many pages can be
            // interrupted. The break leaves this file only; the test at the top of the outer loop
            // then ends the walk.
            QCoreApplication::processEvents();
            if (m_bCancelled != FALSE)
                break;
            DrawThumbnail(*page, entry.strPath);
            ++drawn;
            if (m_onDrawn)
                m_onDrawn(drawn);
        }
    }
    // The filter and the loading flag are undone before the possible call of ShowPage below, which
    // would otherwise take itself for a nested call and list nothing.
    QCoreApplication::instance()->removeEventFilter(this);
    m_bLoading = false;
    progress.reset();
    if (m_pChild != nullptr)
        m_pChild->UpdatePageCount();
    // A selection made while loading is listed now.
    if (m_bCancelled != FALSE && m_entries != walked) {
        const std::vector<tagListViewWZ3Info> next = m_entries;
        ShowPage(next);
    }
}

// Fills everything of the record except the thumbnail, which is the caller's task once the page
// type is known. Numbers are stored beside their texts because ColumnLess sorts sizes and
// resolutions by value.
void CBrowserListView::FillRecord(tagLVItemInfo& item, CKyvPage& page, const std::wstring& path)
{
    item.nKind = CBrowseTreeView::kPage;
    item.strPath = path;
    page.GetPageId(item.pageId);
    const int type = static_cast<int>(page.GetPageDataType());
    item.nPageDataType = type;
    std::wstring label;
    page.GetLabel(label);
    SPageListItemData& data = item.data;
    data.strName = TrimRight(label);
    data.nSize = page.GetPageDataSize();
    data.strSize = SizeText(data.nSize);
    data.strType = TypeText(type);
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    data.nWidth = rect.width;
    data.nHeight = rect.height;
    data.strResolution = platform::Format(L"%d X %d", rect.width, rect.height);
    data.strScanDirection = ScanDirectionText(type, page.GetScan());
    std::wstring date;
    std::wstring time;
    page.GetDate(date);
    page.GetTime(time);
    data.strDate = platform::Format(L"%s %s", date.c_str(), time.c_str());
    std::wstring info;
    fotrix::CAnalyze().PageInfo(&page, info);
    item.strPageInfo = ToolTipText(info);
    // At most one colour entry means the image follows the common colour table; ReloadThumbnails
    // uses this to choose what to redraw when that table changes.
    item.bSingleColorLayer = page.GetClrInfoListCnt() <= 1 ? TRUE : FALSE;
}

void CBrowserListView::DrawThumbnail(CKyvPage& page, const std::wstring& path)
{
    tagLVItemInfo item;
    FillRecord(item, page, path);
    if (item.nPageDataType == 0)
        item.thumbnail = DrawImage(page);
    else if (IsGraphType(item.nPageDataType))
        item.thumbnail = DrawGraph(page);
    // Reached for types without a drawing and for images that DrawImage could not render. The icon
    // is at most 48 pixels wide even in a larger tile, and if the theme has no such icon the tile
    // stays white.
    if (item.thumbnail.isNull())
        item.thumbnail = OnWhite(TypeIcon(item.nPageDataType).pixmap(std::min(m_nThumbnail, 48)).toImage(), m_nImageList);
    // The record is moved into the list first, so the widgets must be made from m_items.back() and
    // not from the emptied local.
    m_items.push_back(std::move(item));
    AppendWidgets(m_items.back());
}

QPixmap CBrowserListView::DrawImage(CKyvPage& page) const
{
    const SBrowserListSettings settings = CBrowserPrefDlg::GetBrowserListSettings();
    // A page scanned only in part is drawn from the lines it holds.
    std::unique_ptr<CKyvPage> partial;
    CKyvPage* drawn = &page;
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const int completed = page.GetCompletedLineCount();
    // A count of zero or of the full height draws the page as it is. With 120 of 400 lines done, a
    // copy is cut to height 120 and its count set to "0120", leaving the caller's page unchanged.
    // If no copy can be made, the whole page is drawn.
    if (completed > 0 && completed < rect.height) {
        partial.reset(page.GetCopy(CKyvPage::kCopySameIdentity));
        if (partial) {
            partial->SetPageRect({rect.x, rect.y, rect.width, completed});
            partial->SetYScale(page.GetYScale());
            partial->SetCompletedLineCount(platform::Format(L"%04d", completed));
            drawn = partial.get();
        }
    }
    // At most 255 colours, so that indices 0 to 254 serve the image and 255 remains free for the
    // background.
    const int colours = std::min<int>(fotrix::CDisplayParams::m_nNoOfColors, kPaletteColors);
    std::unique_ptr<fotrix::SPixMap> map = fotrix::CImageDisplayProcessor::CreatePixmap(
        drawn, SIZE{m_nThumbnail, m_nThumbnail}, settings.nColorMode, settings.nMapMode, colours);
    if (!map || map->pPixels == nullptr)
        return {};
    std::array<RGBQUAD, 256> table{};
    fotrix::CImageDisplayProcessor::CreateColorTable(table.data(), map.get(), colours, TRUE);
    // Must follow CreateColorTable, so that whatever it put in this slot is replaced by white.
    table[kPaletteColors] = {255, 255, 255, 0};
    QImage picture(m_nThumbnail, m_nThumbnail, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (const RGBQUAD& c : table)
        palette.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    picture.setColorTable(palette);
    // Starts all white, because the image rectangle may cover only a part of the square.
    picture.fill(kPaletteColors);
    const tagRECT_SIZE& image = map->rcImage;
    // Source rows are padded to a multiple of four values, counted in 16-bit elements and not in
    // bytes: a width of 90 gives a stride of 92. Stepping by the bare width would shear the
    // picture.
    const size_t stride = (static_cast<size_t>(std::max(0, image.width)) + 3) & ~size_t{3};
    for (int r = 0; r < image.height; ++r) {
        // With y = 10 and height = 50 the first source row lands on row 59 and the last on row 10.
        // Rows and columns outside the picture are skipped, which keeps the writes inside its
        // buffer.
        const int row = image.y + image.height - 1 - r;   // bitmap rows run bottom-up
        if (row < 0 || row >= picture.height())
            continue;
        const uint16_t* source = map->pPixels.get() + static_cast<size_t>(r) * stride;
        uchar* target = picture.scanLine(row);
        for (int x = 0; x < image.width; ++x) {
            const int column = image.x + x;
            if (column >= 0 && column < picture.width())
                target[column] = static_cast<uchar>(std::min<int>(source[x] & 0xFF, kPaletteColors));
        }
    }
    // The map is given up only after the last read of its pixels; picture holds its own copy by
    // now.
    fotrix::CImageDisplayProcessor::PixmapDelete(std::move(map));
    return OnWhite(picture.convertToFormat(QImage::Format_RGB32), m_nImageList);
}

// All curves share one vertical scale, taken from the lines actually drawn, so their heights can
// be compared within a thumbnail. The result is never a null pixmap: a page without a full line of
// values gives an empty grey tile.
QPixmap CBrowserListView::DrawGraph(CKyvPage& page) const
{
    // The curves of the page, at most 32 of them, on the graph thumbnails' grey.
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    // Graph pages read from a file hold their values as floats; pages made here as integers.
    std::vector<double> values;
    // The count comes from the page and may be negative, which is treated as zero. For integers it
    // is also limited to the values really held, so the copy does not run past them.
    const int count = page.GetPageDataCount();
    if (const float* floats = page.GetFloatDataPtr(); floats != nullptr)
        values.assign(floats, floats + std::max(0, count));
    else if (const int32_t* integers = page.GetPageData(); integers != nullptr)
        values.assign(integers, integers + std::min<size_t>(static_cast<size_t>(std::max(0, count)), page.GetPageDataHeld()));
    int lines = rect.height;
    const int completed = page.GetCompletedLineCount();
    if (completed > 0 && completed < lines)
        lines = completed;   // a page acquired in part: the lines it holds
    lines = std::min(lines, kGraphCurves);
    QImage picture(m_nThumbnail, m_nThumbnail, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(kGraphBackground), GetGValue(kGraphBackground), GetBValue(kGraphBackground)));
    if (rect.width < 1 || lines < 1 || values.size() < static_cast<size_t>(rect.width))
        return OnWhite(picture, m_nImageList);
    // Only complete lines are drawn: 1000 values at a width of 300 allow 3 lines, whatever the
    // height says. This bound keeps the index arithmetic below inside values.
    lines = std::min(lines, static_cast<int>(values.size() / static_cast<size_t>(rect.width)));
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < static_cast<size_t>(lines) * static_cast<size_t>(rect.width); ++i) {
        if (!std::isfinite(values[i]))
            continue;
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    if (!(low <= high)) {
        low = 0.0;   // no finite value: flat lines
        high = 1.0;
    }
    // Equal values would give a division by zero. With a span of 1 they all map to the bottom edge
    // as a flat line.
    const double span = high > low && std::isfinite(high - low) ? high - low : 1.0;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    static constexpr std::array<QRgb, 6> kColours = {0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF00FF00, 0xFFFFFFFF, 0xFFFF8000};
    const int margin = 2;
    const double w = m_nThumbnail - 2 * margin;
    const double h = m_nThumbnail - 2 * margin;
    for (int line = 0; line < lines; ++line) {
        QPainterPath curve;
        for (int x = 0; x < rect.width; ++x) {
            // For a thumbnail of 64, w and h are 60: x runs from 2 to 62, the highest value lies
            // at y = 2 and the lowest at 62. A single column is centred, which also avoids
            // dividing by rect.width - 1 = 0. Values that are not finite are drawn at the lowest
            // level so the curve has no gaps.
            const double px = margin + (rect.width > 1 ? w * x / (rect.width - 1) : w / 2);
            const double value = values[static_cast<size_t>(line) * static_cast<size_t>(rect.width) + static_cast<size_t>(x)];
            const double py = margin + h - h * ((std::isfinite(value) ? value : low) - low) / span;
            if (x == 0)
                curve.moveTo(px, py);
            else
                curve.lineTo(px, py);
        }
        painter.setPen(QPen(QColor::fromRgb(kColours[static_cast<size_t>(line) % kColours.size()]), kGraphWeight));
        painter.drawPath(curve);
    }
    // Painting on picture has to end before OnWhite reads it.
    painter.end();
    return OnWhite(picture, m_nImageList);
}

QPixmap CBrowserListView::DrawRecording() const
{
    QPixmap pixmap(m_nImageList, m_nImageList);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    const QRect area((m_nImageList - m_nThumbnail) / 2, (m_nImageList - m_nThumbnail) / 2, m_nThumbnail, m_nThumbnail);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("document-open-recent"));
    painter.drawPixmap(area, icon.pixmap(m_nThumbnail, m_nThumbnail));
    painter.setPen(QPen(Qt::red, 1));
    // A rectangle drawn with a one-pixel pen covers one pixel more than its size in each
    // direction; shrinking it by one keeps the right and bottom edges inside the area.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    return pixmap;
}

// A recording has no page, so its type is -1 and its size and resolution stay unset. Methods that
// read or redraw pages test nKind and pass over it.
void CBrowserListView::AddRecording(const std::wstring& folder)
{
    tagLVItemInfo item;
    item.nKind = CBrowseTreeView::kHistory;
    item.strPath = folder;
    item.data.strName = fs::path(folder).filename().wstring();
    item.strPageInfo = folder;
    item.thumbnail = DrawRecording();
    item.nPageDataType = -1;
    m_items.push_back(std::move(item));
    AppendWidgets(m_items.back());
}

// Adds one item at the end of each widget, so the record must have the same position in m_items:
// either just pushed to the back, or reached in order by RebuildWidgets.
void CBrowserListView::AppendWidgets(const tagLVItemInfo& item)
{
    auto* icon = new QListWidgetItem(QIcon(item.thumbnail), QString::fromStdWString(item.data.strName));   // the list's
    icon->setToolTip(QString::fromStdWString(item.strPageInfo));
    m_pIcons->addItem(icon);
    auto* row = new QTreeWidgetItem;   // the table's
    row->setText(0, QString::fromStdWString(item.data.strName));
    row->setIcon(0, item.nKind == CBrowseTreeView::kHistory ? QIcon::fromTheme(QStringLiteral("document-open-recent"))
                                                            : TypeIcon(item.nPageDataType));
    row->setText(1, QString::fromStdWString(item.nKind == CBrowseTreeView::kHistory ? std::wstring() : item.data.strSize));
    row->setText(2, QString::fromStdWString(item.data.strType));
    row->setText(3, QString::fromStdWString(item.nKind == CBrowseTreeView::kHistory ? std::wstring() : item.data.strResolution));
    row->setText(4, QString::fromStdWString(item.data.strScanDirection));
    row->setText(5, QString::fromStdWString(item.data.strDate));
    row->setToolTip(0, QString::fromStdWString(item.strPageInfo));
    m_pDetails->addTopLevelItem(row);
    // The newest stays in sight while the list is short or its end is shown.
    if (QScrollBar* bar = m_pIcons->verticalScrollBar();
        m_pIcons->isVisible() && (bar->maximum() < 1000 || bar->value() > bar->maximum() / 2))
        m_pIcons->scrollToItem(icon);
}

// Builds both widgets anew in the order of m_items. The stored thumbnails are reused, so no file
// is read.
void CBrowserListView::RebuildWidgets()
{
    m_pIcons->clear();
    m_pDetails->clear();
    for (const tagLVItemInfo& item : m_items)
        AppendWidgets(item);
}

// Only the icon view carries the thumbnail. The table shows the type icon and needs no change.
void CBrowserListView::SetWidgetIcon(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    if (QListWidgetItem* icon = m_pIcons->item(index))
        icon->setIcon(QIcon(m_items[static_cast<size_t>(index)].thumbnail));
}

void CBrowserListView::SortByColumn(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    // A click on another column starts ascending, and a further click on the same column reverses
    // it.
    m_bSortAscending = column == m_nSortColumn ? !m_bSortAscending : true;
    m_nSortColumn = column;
    const bool ascending = m_bSortAscending;
    // Descending swaps the arguments instead of negating the result, since a negated "less" would
    // be true for equal items and break the ordering the sort relies on. Equal items keep their
    // present order in both directions.
    std::stable_sort(m_items.begin(), m_items.end(), [column, ascending](const tagLVItemInfo& a, const tagLVItemInfo& b) {
        return ascending ? ColumnLess(column, a.data, b.data) : ColumnLess(column, b.data, a.data);
    });
    RebuildWidgets();
}

// Reads the whole page list of the file and picks the page by its id. The result is null for a
// recording or when the file no longer yields that page, so callers have to test it.
std::unique_ptr<CKyvPage> CBrowserListView::ReadPage(const tagLVItemInfo& item) const
{
    if (item.nKind != CBrowseTreeView::kPage)
        return nullptr;
    CKyvFileProcessor reader(item.strPath.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (CKyvPage* page : pages) {
        GUID id;
        page->GetPageId(id);
        // The copy belongs to the caller and can outlive reader, which ends with this function.
        if (id == item.pageId)
            return std::unique_ptr<CKyvPage>(page->GetCopy(CKyvPage::kCopySameIdentity));
    }
    return nullptr;
}

// With FALSE all pages are redrawn, as after a change of size. A page that can't be read keeps its
// old thumbnail, as do the types shown by an icon.
void CBrowserListView::ReloadThumbnails(BOOL colorTable)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        tagLVItemInfo& item = m_items[static_cast<size_t>(i)];
        if (item.nKind != CBrowseTreeView::kPage)
            continue;
        // A new colour table changes only the images drawn in one colour set.
        if (colorTable != FALSE && (item.nPageDataType != 0 || item.bSingleColorLayer == FALSE))
            continue;
        std::unique_ptr<CKyvPage> page = ReadPage(item);
        if (!page)
            continue;
        item.thumbnail = item.nPageDataType == 0 ? DrawImage(*page) : IsGraphType(item.nPageDataType) ? DrawGraph(*page) : item.thumbnail;
        SetWidgetIcon(i);
    }
}

// Matches by page id alone, so the same page listed under several files is refreshed in each
// place, and every record keeps its own path. The page is only read here and stays the caller's.
void CBrowserListView::UpdateThumbnail(CKyvPage* page)
{
    if (page == nullptr)
        return;
    GUID id;
    page->GetPageId(id);
    for (int i = 0; i < GetItemCount(); ++i) {
        tagLVItemInfo& item = m_items[static_cast<size_t>(i)];
        if (item.nKind != CBrowseTreeView::kPage || item.pageId != id)
            continue;
        // FillRecord writes item.strPath from a reference, so it gets a separate string rather
        // than the very field it assigns.
        const std::wstring path = item.strPath;
        const QPixmap before = item.thumbnail;
        FillRecord(item, *page, path);
        item.thumbnail = item.nPageDataType == 0 ? DrawImage(*page) : IsGraphType(item.nPageDataType) ? DrawGraph(*page) : before;
        SetWidgetIcon(i);
    }
}

// Shares the update path, so appending a file that is already listed refreshes its pages instead
// of listing them twice.
void CBrowserListView::AppendImageToView(const std::wstring& path)
{
    UpdateImageToView(path);
}

void CBrowserListView::UpdateImageToView(const std::wstring& path)
{
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    for (CKyvPage* page : pages) {
        GUID id;
        page->GetPageId(id);
        // Id and path must both match here: a page known only from another file is still added as
        // an entry of this one.
        const bool listed = std::any_of(m_items.begin(), m_items.end(), [&](const tagLVItemInfo& item) {
            return item.nKind == CBrowseTreeView::kPage && item.pageId == id && item.strPath == path;
        });
        if (listed)
            UpdateThumbnail(page);
        else
            DrawThumbnail(*page, path);
    }
    if (m_pChild != nullptr)
        m_pChild->UpdatePageCount();
}

// Remembers the index for every valid click, then delivers the page only if a request is set and
// its window still exists.
void CBrowserListView::OnItemClicked(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_nLastClicked = index;
    if (m_nLoadImageW == 0 || m_nLoadImageL == 0 || m_pChild == nullptr || m_pChild->GetOrqFrame() == nullptr)
        return;
    QWidget* requester = m_pChild->GetOrqFrame()->GetChild(static_cast<int>(m_nLoadImageL));
    std::unique_ptr<CKyvPage> page = ReadPage(m_items[static_cast<size_t>(index)]);
    if (requester == nullptr || !page)
        return;
    // The record and the page it points to live only until this function returns, so the receiver
    // must copy what it wants to keep. The second message, with zero in place of the record,
    // follows the delivery.
    SBrowserLoadImage record;
    record.pPage = page.get();
    record.colors = DefaultDisplayColors();
    SendPrivateMessage(requester, WM_LOAD_IMAGE, reinterpret_cast<WPARAM>(&record), 0);
    SendPrivateMessage(requester, WM_LOAD_IMAGE, 0, 0);
}

void CBrowserListView::OnItemDoubleClicked(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    const tagLVItemInfo& item = m_items[static_cast<size_t>(index)];
    if (item.nKind == CBrowseTreeView::kHistory) {
        // Created on the first double click on a recording and reused for later ones.
        if (!m_pHistory)
            m_pHistory = std::make_unique<CHistory>();
        m_pHistory->ShowHistory(item.strPath, this);
        return;
    }
    COrqMDIFrameWnd* frame = m_pChild != nullptr ? m_pChild->GetOrqFrame() : nullptr;
    // Held by a unique_ptr until the frame is known to exist, so the page is freed on the early
    // return. Only the release below gives it away.
    std::unique_ptr<CKyvPage> page = ReadPage(item);
    if (frame == nullptr || !page)
        return;
    SendPrivateMessage(frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), 0);   // the frame's
}

// Takes ownership of every pointer in the list, so each must come from new and appear only once.
// Null entries are dropped, and the result is 0 when nothing can be shown.
int CBrowserListView::OnOpenZommPage(std::list<CKyvPage*> pages)
{
    // Handed over: ours to free, whatever the frame does with them.
    std::vector<std::unique_ptr<CKyvPage>> owned;
    std::vector<CKyvPage*> shown;
    for (CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        // Ownership is taken before the test for a frame, so the pages are freed on the early
        // return as well. On success they live until OpenGraphPages has returned.
        owned.emplace_back(page);
        shown.push_back(page);
    }
    COrqMDIFrameWnd* frame = m_pChild != nullptr ? m_pChild->GetOrqFrame() : nullptr;
    if (shown.empty() || frame == nullptr)
        return 0;
    return frame->OpenGraphPages(shown, {}, {});
}
