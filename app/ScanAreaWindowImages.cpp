// The scan-area window's images (the live image and the reference images), the image channel
// display it follows, its persistence and its spectroscopy point-list files.

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "app/ScanAreaPageInterface.h"
#include "app/ScanAreaWindow.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace App {

namespace {

// While LastRunProcType() equals this text, OnImageChannelDisplayItemNotify keeps new pages and
// line updates out of the inbox, so the live image stays as it was.
constexpr const wchar_t* kSpecAlongALine = L"Spec Along a Line";

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The image converter's page codes, which the image data item passes on.
bool IsPageMessage(int nMessage)
{
    return nMessage == KZO_PAGE_CREATED || nMessage == KZO_PAGE_LINE_COMPLETE || nMessage == KZO_PAGE_COMPLETE;
}

}  // namespace

// ---- page images ----

void CKzoScanAreaWindow::PreparePageImage(CKyvRtPageImage& image)
{
    // AddImage also runs this on a current image it is about to reuse, so a reused image starts
    // from the same settings as a new one.
    image.SetPageSource(0);
    image.SetNodeName(L"CKyvRtPageImage");
    image.SetWindow(this);
    image.SetVertReverse(0);
}

CKyvRtPageImage* CKzoScanAreaWindow::NewPageImage()
{
    // m_pageImages owns the object and the caller gets a borrowed pointer, good until
    // ReleasePageImage or DeletePageImages erases the entry. The image is not in m_RangeGrp yet;
    // InsertPageImage puts it there.
    auto image = std::make_unique<CKyvRtPageImage>();
    PreparePageImage(*image);
    CKyvRtPageImage* raw = image.get();
    m_pageImages.push_back(std::move(image));
    return raw;
}

// Places the image directly before the scan region. Detaching it first lets the same call move an
// image that is already in the tree. With A and B present, inserting C gives A, B, C, scan region,
// and RemoveExtraRefImage relies on this order when it takes the front image as the oldest.
void CKzoScanAreaWindow::InsertPageImage(CKyvRtPageImage* pImage)
{
    if (CEventNode* parent = pImage->GetParentNode())
        parent->RemoveChild(pImage);
    m_RangeGrp.InsertBefore(pImage, m_prrrgnScan.get());
}

// Walks the children of m_RangeGrp in order, so an image that is owned but not inserted is missing
// from the result. The vector is a snapshot, which lets callers release images while looping over
// it.
std::vector<CKyvRtPageImage*> CKzoScanAreaWindow::GetPageImages() const
{
    std::vector<CKyvRtPageImage*> images;
    for (CEventNode* node = m_RangeGrp.GetFirst(); node != nullptr; node = node->GetNext())
        if (auto* image = dynamic_cast<CKyvRtPageImage*>(node))
            images.push_back(image);
    return images;
}

std::vector<CKyvRtPageImage*> CKzoScanAreaWindow::GetRefImages() const
{
    // A reference image holds a page and is not the one being acquired.
    std::vector<CKyvRtPageImage*> refs = GetPageImages();
    // The current image passes this test too once its m_bBusy is 0 and it has a page, so a
    // finished scan counts towards the reference limit.
    std::erase_if(refs, [](CKyvRtPageImage* image) { return image->m_bBusy != 0 || image->GetPage() == nullptr; });
    return refs;
}

int CKzoScanAreaWindow::GetRefImageCount() const
{
    return static_cast<int>(GetRefImages().size());
}

void CKzoScanAreaWindow::FillPageImage(CKyvRtPageImage* pImage, CKyvPage* pPage, bool bLoaded)
{
    pImage->SetLoadedImage(bLoaded);
    // Busy means still being acquired. A page from a file is not busy, nor is one that arrives
    // while no imaging procedure runs; both count as references at once.
    pImage->m_bBusy = !bLoaded && IsImagingProcedureRunning() ? 1 : 0;
    // UpdateImageSettings later passes this pixel array to m_pScanPage.
    pImage->SetSavePixMapArray(true);
    if (m_pScanPage != nullptr) {
        pImage->SetColorList(m_pScanPage->GetColorList());
        pImage->SetContrast(m_pScanPage->GetContrast());
    }
    pImage->SetPage(pPage, false, false);
}

// Shows a page in an image of its own and returns 1, or 0 for a null page. A page that is not
// loaded from a file becomes the live image, and the previous live image is kept as a reference.
int CKzoScanAreaWindow::AddImage(CKyvPage* pPage, bool bLoaded)
{
    if (pPage == nullptr)
        return 0;
    CKyvRtPageImage* target = nullptr;
    // An empty current image is filled in place rather than joined by a second one. This applies
    // to loaded pages as well; the next live page then finds the current image occupied and gets a
    // new image.
    if (m_pCurPageImage != nullptr && m_pCurPageImage->GetPage() == nullptr) {
        PreparePageImage(*m_pCurPageImage);
        InsertPageImage(m_pCurPageImage);
        target = m_pCurPageImage;
    } else {
        target = NewPageImage();
        InsertPageImage(target);
        // A loaded page leaves m_pCurPageImage alone, so a running scan keeps updating its own
        // image.
        if (!bLoaded) {
            if (CKyvRtPageImage* old = m_pCurPageImage) {
                // Clearing the flag turns the old live image into a reference. Its bitmap and
                // settings are rebuilt if DownSizePage reports a change; otherwise the bitmap
                // alone is rebuilt, and just when lines arrived since the last one.
                old->m_bBusy = 0;
                if (old->DownSizePage() != 0) {
                    old->GenerateBitmapData();
                    UpdateImageSettings(old);
                } else if (old->HasNewLines()) {
                    old->GenerateBitmapData();
                }
            }
            m_pCurPageImage = target;
        }
    }
    FillPageImage(target, pPage, bLoaded);
    UpdateImageSettings(target);
    // Trimming comes after the insertion, so a new image that is not busy is counted but, being
    // last in order, is the last to go. The size of the new page alone picks the limit; a page of
    // exactly kLargePageBytes still gets kMaxRefImages.
    RemoveExtraRefImage(pPage->GetPageDataSize() > kLargePageBytes ? kMaxLargeRefImages : kMaxRefImages);
    return 1;
}

void CKzoScanAreaWindow::RemoveExtraRefImage(int nLimit)
{
    // The oldest go first, as many as it takes: a lower limit can leave several too many.
    for (;;) {
        // The list is rebuilt each round because a release changes it. With five references and a
        // limit of 2, the three oldest go. The empty test protects front() when the limit is
        // negative.
        const std::vector<CKyvRtPageImage*> refs = GetRefImages();
        if (static_cast<int>(refs.size()) <= nLimit || refs.empty())
            return;
        ReleasePageImage(refs.front());
    }
}

void CKzoScanAreaWindow::ReleasePageImage(CKyvRtPageImage* pImage)
{
    if (pImage == nullptr)
        return;
    // The selection is dropped first so that the selection tool does not keep pointing at an image
    // that is emptied or destroyed below.
    if (m_SelectionTool.GetActiveObject() == pImage || pImage->GetSelection() != 0)
        m_SelectionTool.DeSelectAll();
    // The current image is emptied but not destroyed, so m_pCurPageImage stays valid and AddImage
    // can fill it again. Setting m_bBusy takes it off the reference list, which also lets the loop
    // in RemoveExtraRefImage move on to the next image.
    if (pImage == m_pCurPageImage) {
        pImage->ResetContent();
        pImage->m_bBusy = 1;
        return;
    }
    // The tree holds a plain pointer, so the node has to leave it before the owner list destroys
    // the object. pImage is dangling once remove_if has run.
    if (CEventNode* parent = pImage->GetParentNode())
        parent->RemoveChild(pImage);
    m_pageImages.remove_if([pImage](const std::unique_ptr<CKyvRtPageImage>& owned) { return owned.get() == pImage; });
}

void CKzoScanAreaWindow::RemovePageImage(CKyvRtPageImage* pImage)
{
    // Callers that release several images use ReleasePageImage directly and refresh the display
    // once at the end.
    ReleasePageImage(pImage);
    UpdateDisplay();
}

void CKzoScanAreaWindow::ClearAllRefImages()
{
    m_SelectionTool.DeSelectAll();
    // Busy images are not in this list, so an image being acquired survives. A finished current
    // image is in it and is emptied rather than destroyed.
    for (CKyvRtPageImage* image : GetRefImages())
        ReleasePageImage(image);
    UpdateDisplay();
}

void CKzoScanAreaWindow::ClearSelectedRefImage()
{
    // Collected before DeSelectAll, because the choice depends on the selection state that call
    // removes.
    std::vector<CKyvRtPageImage*> selected;
    for (CKyvRtPageImage* image : GetPageImages())
        if (image->m_bBusy == 0 && image->GetSelection() != 0)
            selected.push_back(image);
    m_SelectionTool.DeSelectAll();
    for (CKyvRtPageImage* image : selected)
        ReleasePageImage(image);
    UpdateDisplay();
}

void CKzoScanAreaWindow::DeletePageImages()
{
    // Unlike ReleasePageImage, this destroys the current image as well. The nodes leave the tree
    // and m_pCurPageImage is nulled before the owner list is cleared, so neither is left pointing
    // at a destroyed image.
    m_SelectionTool.DeSelectAll();
    for (const std::unique_ptr<CKyvRtPageImage>& image : m_pageImages)
        if (CEventNode* parent = image->GetParentNode())
            parent->RemoveChild(image.get());
    m_pCurPageImage = nullptr;
    m_pageImages.clear();
}

int CKzoScanAreaWindow::GetPageWidth()
{
    // -1 means there is no live page to measure.
    if (m_pCurPageImage == nullptr || m_pCurPageImage->GetPage() == nullptr)
        return -1;
    tagRECT_SIZE rc{};
    m_pCurPageImage->GetPage()->GetPageRect(rc);
    return rc.width;
}

int CKzoScanAreaWindow::GetPageHeight()
{
    if (m_pCurPageImage == nullptr || m_pCurPageImage->GetPage() == nullptr)
        return -1;
    tagRECT_SIZE rc{};
    m_pCurPageImage->GetPage()->GetPageRect(rc);
    return rc.height;
}

void CKzoScanAreaWindow::UpdateImageSettings(CKyvRtPageImage* pImage)
{
    // Hands m_pScanPage the page, the part of it that holds scanned lines and the pixel array. A
    // page that is not a CImagePage is passed with its full rectangle.
    if (pImage == nullptr || m_pScanPage == nullptr || pImage->GetPage() == nullptr)
        return;
    CKyvPage* page = pImage->GetPage();
    std::unique_ptr<CKyvPage> published;
    tagRECT_SIZE rc{};
    page->GetPageRect(rc);
    if (auto* image = dynamic_cast<CImagePage*>(page)) {
        int lines = 0;
        if (pImage->IsPageBeingFilled()) {
            // The acquisition may still be filling the page: the histogram reads a copy of the
            // lines it published (none while there are none), never the page itself.
            published = image->CopyPublishedLines();
            lines = published != nullptr ? published->GetCompletedLineCount() : 0;
            // With no published lines the scan page gets a null page and a rectangle with no
            // lines. Otherwise page points into published, which must therefore live until SetPage
            // has returned.
            page = lines > 0 ? published.get() : nullptr;
        } else {
            // The lines scanned so far and the one filling.
            lines = std::max(image->GetScanLineCount(), 0) + 1;
        }
        // Never more than the page holds.
        if (image->GetScanDirection() == 0)
            rc.height = std::min(rc.height, lines);
        else
            rc.width = std::min(rc.width, lines);
    }
    const std::vector<uint16_t>& pixels = pImage->GetPixMapArray();
    m_pScanPage->SetPage(page, rc, pixels.empty() ? nullptr : &pixels);
}

void CKzoScanAreaWindow::SetImagePage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return;
    // This reference belongs to the inbox entry, which adopts it. The caller can release its own
    // as soon as the method returns, as SelectImageChannelDisplay does.
    pPage->AddRef();
    const bool post = m_inbox.Put([pPage](SScanAreaImageMail& waiting) {
        waiting.pages.push_back(CCountedRef<CKyvPage>::Adopt(pPage));
    });
    // The message carries no page; the page waits in the inbox until TakeInbox collects it. Put's
    // result decides whether a message is posted.
    if (post)
        PostPrivateMessage(this, WM_PAGE_PTR_CHANGE, 0, 0);
}

void CKzoScanAreaWindow::UpdateLineCount()
{
    // A flag, not a count: several lines finished before the inbox is emptied lead to one
    // OnUpdateLineCount.
    if (m_inbox.Put([](SScanAreaImageMail& waiting) { waiting.bLines = true; }))
        PostPrivateMessage(this, WM_UPDATE_LINE_COUNT, 0, 0);
}

void CKzoScanAreaWindow::OnPagePtrChange(CKyvPage* pPage)
{
    // Takes over the caller's reference and gives it up when the method returns.
    const CCountedRef<CKyvPage> owned = CCountedRef<CKyvPage>::Adopt(pPage);
    AddImage(pPage, false);
}

void CKzoScanAreaWindow::TakeInbox()
{
    // Pages go in by order of arrival and the line update follows, so it applies to the newest
    // page. The display is refreshed once for the whole batch.
    SScanAreaImageMail mail = m_inbox.Take();
    for (CCountedRef<CKyvPage>& page : mail.pages)
        AddImage(page.Get(), false);
    if (mail.bLines)
        OnUpdateLineCount();
    UpdateDisplay();
}

void CKzoScanAreaWindow::OnUpdateLineCount()
{
    CKyvRtPageImage* image = m_pCurPageImage;
    if (image == nullptr)
        return;
    // The live image has to sit directly before the scan region. A reference loaded during the
    // scan is inserted between the two, and this moves the live image back behind it.
    if (image->GetNext() != m_prrrgnScan.get() || image->GetParentNode() != &m_RangeGrp) {
        InsertPageImage(image);
        image->m_bBusy = 1;
    }
    if (image->HasNewLines()) {
        image->GenerateBitmapData();
        UpdateImageSettings(image);
    }
}

void CKzoScanAreaWindow::OnScanImageCompleted()
{
    CKyvRtPageImage* image = m_pCurPageImage;
    if (image == nullptr)
        return;
    // With deliveries still waiting in the inbox, the bitmap is not built here but marked as
    // pending.
    image->SetUpdatePending(m_inbox.GetPendingDeliveries() != 0);
    if (!image->IsUpdatePending())
        image->GenerateBitmapData();
    UpdateImageSettings(image);
    // From here on GetRefImages counts the image as a reference.
    image->m_bBusy = 0;
    UpdateDisplay();
}

void CKzoScanAreaWindow::LoadImageFromOrq(const std::wstring& strPath, const GUID& pageId)
{
    CKyvFileProcessor processor(strPath.c_str());
    if (processor.GetLastResult() != CKyvFileProcessor::kResultRead)
        return;
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    if (pages.empty())
        return;
    // The last page in the file is the fallback when none has the requested id.
    CKyvPage* chosen = pages.back();
    for (CKyvPage* page : pages) {
        GUID id{};
        page->GetPageId(id);
        if (SameGuid(id, pageId)) {
            chosen = page;
            break;
        }
    }
    // The processor destroys its pages: the window keeps a copy of its own.
    std::unique_ptr<CKyvPage> copy(chosen->GetCopy(0));
    if (copy == nullptr)
        return;
    // On success the unique_ptr must let go, or it would destroy a page that is on display; on
    // failure it still deletes the copy.
    if (AddImage(copy.get(), true) != 0)
        static_cast<void>(copy.release());   // the page image holds it now
    UpdateDisplay();
}

// ---- image channel displays ----

int CKzoScanAreaWindow::SelectImageChannelDisplay(CChDispDataItem* pItem)
{
    // Returns 0 when the item is already selected and 1 when the selection changed. Passing null
    // clears the selection.
    if (pItem == m_pSelImageChDisp.Get())
        return 0;
    DeselectImageChannelDisplay();
    if (pItem == nullptr)
        return 1;
    // The counted reference is kept for as long as the window is registered as a listener of the
    // item.
    m_pSelImageChDisp = CTRefPtr<CChDispDataItem>(pItem);
    pItem->AddListener(&CKzoScanAreaWindow::ImageChannelDisplayListener, this, CTNotifier::ALL_MESSAGES, false);
    // Shows the item's current page now instead of waiting for its next page notification.
    if (auto* image = dynamic_cast<CImageChDispDataItem*>(pItem))
        if (CKyvPage* page = image->AddRefCurrentPage()) {
            // Through the inbox, which releases the page should the window go first.
            SetImagePage(page);
            // Balances AddRefCurrentPage; SetImagePage took a reference of its own.
            page->Release();
        }
    return 1;
}

void CKzoScanAreaWindow::DeselectImageChannelDisplay()
{
    // The listener is removed while the reference still holds the item, with the same function,
    // user pointer and message filter that registered it.
    if (CChDispDataItem* item = m_pSelImageChDisp.Get())
        item->RemoveListener(&CKzoScanAreaWindow::ImageChannelDisplayListener, this, CTNotifier::ALL_MESSAGES);
    m_pSelImageChDisp = CTRefPtr<CChDispDataItem>();
}

void CKzoScanAreaWindow::DeselectImageChannelDisplay(CChDispDataItem* pItem)
{
    if (pItem != nullptr && pItem == m_pSelImageChDisp.Get())
        DeselectImageChannelDisplay();
}

void CKzoScanAreaWindow::OnChannelDisplayItemRemoved(const std::vector<CChDispDataItem*>& items)
{
    if (std::find(items.begin(), items.end(), m_pSelImageChDisp.Get()) != items.end())
        DeselectImageChannelDisplay();
}

void CKzoScanAreaWindow::ImageChannelDisplayListener(void* pUser, int nMessage, va_list args)
{
    // This check must precede the va_arg calls, since the argument layout read below belongs to
    // the page messages.
    if (!IsPageMessage(nMessage))
        return;
    // The image data item's arguments: itself, a value, the page and the sender record.
    auto* item = va_arg(args, CImageChDispDataItem*);
    // Unused, but it has to be read to reach the page behind it. The order and types of these
    // reads must match what the sender passes.
    static_cast<void>(va_arg(args, int));
    auto* page = va_arg(args, CKyvPage*);
    void* sender = va_arg(args, void*);
    static_cast<CKzoScanAreaWindow*>(pUser)->OnImageChannelDisplayItemNotify(nMessage, item, page, sender);
}

void CKzoScanAreaWindow::OnImageChannelDisplayItemNotify(int nMessage, CChDispDataItem* pItem, CKyvPage* pPage,
                                                         void*)
{
    if (!IsPageMessage(nMessage))
        return;
    // This condition covers the live image alone; the connected scan-area item further down is
    // notified in either case. KZO_PAGE_COMPLETE puts nothing in the inbox and is just forwarded.
    if (LastRunProcType() != kSpecAlongALine) {
        if (nMessage == KZO_PAGE_CREATED)
            SetImagePage(pPage);
        else if (nMessage == KZO_PAGE_LINE_COMPLETE)
            UpdateLineCount();
    }
    CMeasureItem* measure = pItem != nullptr ? pItem->GetMeasureItem() : nullptr;
    CScanAreaWindowItem* saw = measure != nullptr ? measure->GetConnectedSAW() : nullptr;
    if (saw != nullptr) {
        // The window forwards its own sender record, not the one it received.
        SSenderInfo sender = Sender();
        saw->OnRefImagePageNotify(nMessage, pPage, &sender);
    }
}

// ---- persistence ----

void CKzoScanAreaWindow::Write(CTXmlWriter& writer)
{
    // Zeros stand for no selection, and SetRefImageSel ignores channel 0. Negative ids are also
    // written as 0.
    int channel = 0;
    int page = 0;
    if (CChDispDataItem* item = m_pSelImageChDisp.Get()) {
        channel = std::max(item->GetChannelTypeID(), 0);
        page = std::max(item->GetPageType(), 0);
    }
    writer.StartTag(L"ScanAreaWindow");
    writer.CloseStartTag(0);
    writer.StartTag(L"RefImage");
    writer.Attribute(L"SelChannel", platform::Format(L"%d", channel).c_str());
    writer.Attribute(L"SelPage", platform::Format(L"%d", page).c_str());
    writer.CloseStartTag(1);
    writer.EndTag();
}

void CKzoScanAreaWindow::Read(CTXmlReader& reader)
{
    // Each way out puts the reader back on this node, so the caller's position in the document is
    // unchanged.
    void* const element = reader.GetCurrentNode();
    if (element == nullptr || reader.SetFirstChild() != 1) {
        reader.SetCurrentNode(element);
        return;
    }
    bool more = true;
    // Steps over text, comments and other nodes that are not elements. The first element found is
    // the one examined, so RefImage has to come before other elements.
    while (more && reader.GetDomNodeType() != CTXmlReader::kElement)
        more = reader.Next() == 1;
    std::wstring name;
    if (more)
        reader.GetNodeName(name);
    if (more && name == L"RefImage")
        SetRefImageSel(reader.GetINTAttribute(L"SelChannel", 0), reader.GetINTAttribute(L"SelPage", 0));
    reader.SetCurrentNode(element);
}

void CKzoScanAreaWindow::SetRefImageSel(int nSelChannel, int nSelPage)
{
    // Zero is what Write stores without a selection and what Read supplies for a missing
    // attribute; the current selection then stays.
    if (nSelChannel == 0)
        return;
    CChannelDisplay* manager = CChannelDisplay::Peek();
    if (manager == nullptr)
        return;
    std::vector<CTRefPtr<CChDispUI>> displays;
    manager->GetDisplayArray(displays, CImageChDispDataItem::kKind.nChannelType);
    for (const CTRefPtr<CChDispUI>& display : displays) {
        for (CChDispDataItem* item : display->GetDataItems()) {
            if (dynamic_cast<CImageChDispDataItem*>(item) == nullptr)
                continue;
            // The page type is clamped as in Write, so an item with page type -1, saved as 0, is
            // found again. The first match wins, and without a match the selection stays as it is.
            if (item->GetChannelTypeID() == nSelChannel && std::max(item->GetPageType(), 0) == nSelPage) {
                SelectImageChannelDisplay(item);
                return;
            }
        }
    }
}

// ---- point-list files ----

std::string CKzoScanAreaWindow::FormatSpecPointList(const std::wstring& strComment, const std::wstring& strPath)
{
    // Collects the geometry of the current spectroscopy mode; the fields of the other modes keep
    // their defaults.
    SSpecPointListBody body;
    body.nMode = m_nSpecMode;
    switch (m_nSpecMode) {
    case 0: {
        tagsLithList list;
        // Mode 0 stores points relative to the scan frame, which ApplySpecPointList scales back to
        // the frame in place at loading.
        GetSpecPointsRel(list, false);
        for (const tagsLithEntry& e : list.GetEntries())
            body.relPoints.emplace_back(e.fX, e.fY);
        break;
    }
    case 1:
        body.lineFirst = m_pLineSpec->GetFirstPoint();
        body.lineLast = m_pLineSpec->GetLastPoint();
        body.nLineCount = m_pLineSpec->m_nPointCount;
        break;
    case 2:
        body.regionTopLeft = m_pRectSpec->GetTopLeft();
        body.regionSize = m_pRectSpec->GetSize();
        body.fRegionAngle = m_pRectSpec->GetAngle();
        body.nRegionSpacing = m_pRectSpec->m_nSpacing;
        break;
    case 3:
        // The flag needs a search region that is both visible and has an area, but the geometry
        // below is copied either way.
        body.bDriftShown = m_pSearchRgn->GetVisible() != 0 && m_pSearchRgn->HasArea();
        body.searchCenter = m_pSearchRgn->GetCenter();
        body.fSearchRadius = m_pSearchRgn->GetRadius();
        body.fSearchAngle = m_pSearchRgn->GetAngle();
        body.refCenter = m_pRefRgn->GetCenter();
        body.fRefRadius = m_pRefRgn->GetRadius();
        body.fRefAngle = m_pRefRgn->GetAngle();
        break;
    default: break;
    }
    // The App:: prefix is needed: inside the class the plain name finds this member instead of the
    // free function.
    return App::FormatSpecPointList(body, strComment, strPath);
}

bool CKzoScanAreaWindow::SaveSpecPoints(const std::wstring& strComment, const std::wstring& strPath)
{
    // The text is complete before the file is opened. If opening, writing or committing fails, the
    // file is abandoned and the result is false.
    const std::string text = FormatSpecPointList(strComment, strPath);
    platform::AtomicFile file{std::filesystem::path(strPath)};
    if (!file.IsOpen() || !file.Write(text) || !file.Commit()) {
        file.Abandon();
        return false;
    }
    return true;
}

void CKzoScanAreaWindow::SaveSpecPoints(const std::wstring& strComment)
{
    CFileDialogEx dialog(FALSE, L"*.lst", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         L"Relative points files (*.lst)|*.lst||", this);
    if (dialog.DoModal() != IDOK)
        return;
    if (!SaveSpecPoints(strComment, dialog.GetPathName()))
        GetUserDialogs().MessageBox(this, L"The point list could not be written to '" + dialog.GetPathName() + L"'.",
                                    L"Lumo", MB_OK | MB_ICONERROR);
}

void CKzoScanAreaWindow::LoadSpecPoints()
{
    CFileDialogEx dialog(TRUE, L"*.lst", L"", OFN_HIDEREADONLY, L"Relative point files (*.lst)|*.lst||", this);
    if (dialog.DoModal() != IDOK)
        return;
    LoadSpecPoints(dialog.GetPathName());
}

bool CKzoScanAreaWindow::LoadSpecPoints(const std::wstring& strPath)
{
    const std::filesystem::path path(strPath);
    // Read first: a file that cannot be read leaves the locations as they are.
    const std::optional<std::string> bytes = platform::ReadFileBytes(path);
    if (!bytes) {
        GetUserDialogs().MessageBox(this, L"The point list '" + strPath + L"' could not be opened.", L"Lumo",
                                    MB_OK | MB_ICONERROR);
        return false;
    }
    const SSpecPointList list = ReadSpecPointList(*bytes);
    // The old locations go as soon as the file has been read, even if the list turns out to hold
    // no points. The result is true in that case too, and the message box reports what was found.
    ClearSpecPoints();
    ApplySpecPointList(list);
    GetUserDialogs().MessageBox(this, SpecPointListMessage(list, path.filename().wstring()), L"Lumo",
                                MB_OK | MB_ICONINFORMATION);
    return true;
}

void CKzoScanAreaWindow::ApplySpecPointList(const SSpecPointList& list)
{
    // Relative coordinates are scaled to the current scan frame: with frame X 100 and width 200, a
    // relative X of 0.25 lands at 150.
    if (!list.relPoints.empty()) {
        CTRectF frame;
        m_CoordTransformer.GetRect(frame);
        for (const CTPointF& p : list.relPoints)
            m_pSpecPtGrp0->AddSpecPoint(CTPointF(p.X * frame.Width + frame.X, p.Y * frame.Height + frame.Y));
    }
    // The line, region and drift parts are applied just when the list has them; otherwise those
    // objects keep their present geometry.
    if (list.bLine) {
        m_pLineSpec->SetFirstPoint(list.lineFirst);
        m_pLineSpec->SetLastPoint(list.lineLast);
        m_pLineSpec->m_nPointCount = list.nLineCount;
    }
    if (list.bRegion) {
        // The file stores the top-left corner but the region is placed by its centre: corner (10,
        // 20) with size (40, 30) gives centre (30, 35).
        m_pRectSpec->SetCenter(CTPointF(list.regionTopLeft.X + list.regionSize.Width / 2,
                                        list.regionTopLeft.Y + list.regionSize.Height / 2));
        m_pRectSpec->SetSize(list.regionSize);
        m_pRectSpec->SetAngle(list.fRegionAngle);
        m_pRectSpec->m_nSpacing = list.nRegionSpacing;
    }
    if (list.bDrift) {
        m_pSearchRgn->SetCenter(list.searchCenter);
        m_pSearchRgn->SetRadius(list.fSearchRadius);
        m_pSearchRgn->SetAngle(list.fSearchAngle);
        m_pRefRgn->SetCenter(list.refCenter);
        m_pRefRgn->SetRadius(list.fRefRadius);
        m_pRefRgn->SetAngle(list.fRefAngle);
    }
    // A negative mode means the list names none, and the scan page keeps its own. The second
    // SetSpecLocationSpacing argument is the point count for mode 1 and the spacing for mode 2.
    if (list.nLastMode >= 0 && m_pScanPage != nullptr) {
        SSenderInfo sender = Sender();
        m_pScanPage->SetSpecMode(list.nLastMode, &sender);
        if (list.nLastMode == 1)
            m_pScanPage->SetSpecLocationSpacing(1, list.nLineCount);
        else if (list.nLastMode == 2)
            m_pScanPage->SetSpecLocationSpacing(2, list.nRegionSpacing);
    }
    UpdateDisplay();
}

}  // namespace App
