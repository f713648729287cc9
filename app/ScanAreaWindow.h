#pragma once
// The interactive map of the scanner's lateral range on the scan page: the whole range, the scan
// rectangle, the reference images and the image being acquired, the spectroscopy locations, the
// tip, the drift-correction regions and the visible part of the range when zoomed. The window is
// the root of its tree of draw objects; it routes the mouse and the keys to its selection tool,
// decides which group is editable in the current mouse action and hands every edit to the scan
// page (IScanAreaPage), which pushes the model's changes back through the setters.
//
// Threads: the user-interface thread, except
//  - OnImageChannelDisplayItemNotify (the image data item's consumer thread): it leaves the page
//    with a reference and a line mark in the window's inbox, posts one delivery while none is
//    pending and calls the scan-area item's OnRefImagePageNotify; it never waits for the
//    user-interface thread nor touches a draw object;
//  - UpdateTipPosition (also the tip-drag and manipulation threads): it stores the tip under its
//    lock and goes on through the scan page.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QWidget>

#include "app/ChDispDataItem.h"
#include "app/ScanAreaObjects.h"
#include "app/SpecPointListFile.h"
#include "orvane/controls/MemDC.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/WindowMailbox.h"
#include "orvane/image/KyvPageImage.h"
#include "kzo/model/KzoItem.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "zam/TBase.h"
#include "zam/TWin.h"

class CTXmlReader;
class CTXmlWriter;

namespace App {

class CKzoItemObject;
class IScanAreaPage;

// What the image data item's consumer thread leaves for the window: the pages in order, each with
// its reference, and a mark that lines were added.
struct SScanAreaImageMail {
    std::vector<CCountedRef<CKyvPage>> pages;
    bool bLines = false;
};
using CScanAreaImageInbox = CWindowMailbox<SScanAreaImageMail>;

// Called in the window's draw before anything is drawn (tests hold the thread there).
using ScanAreaDrawHook = std::function<void()>;

class CKzoScanAreaWindow : public QWidget, public CTWin, public CKyvDrawObject, public IPrivateMessageReceiver {
public:
    static constexpr int kControlId = 1001;
    static constexpr UINT WM_UPDATE_DISPLAY = 1124;        // WM_USER + 100
    static constexpr UINT WM_UPDATE_LINE_COUNT = 1125;     // WM_USER + 101
    static constexpr UINT WM_SCAN_IMAGE_COMPLETED = 1126;  // WM_USER + 102
    static constexpr UINT WM_PAGE_PTR_CHANGE = WM_APP + 40;
    static constexpr COLORREF kBackground = 0xC8C8C8;
    static constexpr int kMaxZoomLevel = 50;
    static constexpr float kZoomStep = 1.2f;
    // Reference images kept; fewer for pages above kLargePageBytes.
    static constexpr int kMaxRefImages = 10;
    static constexpr int kMaxLargeRefImages = 2;
    static constexpr uint32_t kLargePageBytes = 0x400000;
    static constexpr int kMaxLoadedSpecPoints = 128;
    // Mouse actions.
    enum EMouseAction {
        kModifyScanArea = 0,
        kAddSpecLocation = 1,
        kMoveTip = 2,
        kModifyDriftRegion = 3,
        kAtomicManipulation = 4,
        kProcedureAtPoint = 5
    };
    // Zoom kinds.
    enum EZoom { kZoomIn = 1, kZoomOut = 2, kZoomReset = 3, kZoomToScan = 4, kZoomTrack = 5 };

    explicit CKzoScanAreaWindow(QWidget* parent = nullptr);
    ~CKzoScanAreaWindow() override;
    CKzoScanAreaWindow(const CKzoScanAreaWindow&) = delete;
    CKzoScanAreaWindow& operator=(const CKzoScanAreaWindow&) = delete;

    // --- the draw-object root ---
    void Draw(QPainter* pDC) override;
    void UpdateDisplay(CKyvDrawObject* pObj = nullptr) override;
    void UpdateCursor(CKyvDrawObject* pObj) override;
    void UpdateData(int nFromUser, CKyvDrawObject* pObj) override;
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    void GetRect(CTRectF& r) override;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- set by the scan page ---
    void SetScanPage(IScanAreaPage* pPage) { m_pScanPage = pPage; }
    IScanAreaPage* GetScanPage() const { return m_pScanPage; }
    void SetItemObject(CKzoItemObject* pObject) { m_pItemObject = pObject; }
    CKzoItemObject* GetItemObject() const { return m_pItemObject; }
    void Zoom(int nKind);
    void Pan(bool bOn);
    void MouseActionChanged(int nAction);
    void OnSpecModeChange();
    void OnDriftModeChange();

    // --- geometry of the object being edited ---
    float GetSize();
    int SetSize(float fSize);
    float GetAngle();
    int SetAngle(float fAngle);
    float GetXOffset();
    float GetYOffset();
    int SetXYOffset(float x, float y);
    int SetAspectRatio(float fRatio);
    float GetSpecLineXOffset();
    float GetSpecLineYOffset();

    // --- range and limits ---
    void UpdateSAWSize(float fWidth, float fHeight, int bFromUser);
    // {left, top, right, bottom} in physical range coordinates.
    void SetScanRgnMaxRect(const float rect[4]);

    // --- drift regions ---
    int SetDriftRegionCenter(const CTPointF& offset, bool bCheck);
    void SetSearchRgnSize(float fSize);
    void SetRefRgnSize(float fSize);
    float GetSearchRgnSize();
    float GetRefRgnSize();
    void GetRefRgnCenter(CTPointF& point);
    void SetDriftRectangle(float dx, float dy);

    // --- tip ---
    void SetTipPosition(float x, float y);
    // Any thread (see above).
    void UpdateTipPosition(const CTPointF& point, int nParam);
    CTPointF GetTipPosition() const;

    // --- spectroscopy ---
    void OnSpecModeLinePointsChanged(int nCount);
    void OnSpecModeRegionPointsChanged(int nSpacing);
    void SetScanDirection(int nDirection);
    void GetSpecPointsRel(tagsLithList& list, bool bHardware);
    void GetSpecPointsLine(tagsLithList& list);
    void GetSpecPointsRegion(tagsLithList& list);
    void ClearSpecPoints();
    // The comment form's text, then the save dialog.
    void SaveSpecPoints(const std::wstring& strComment);
    // Writes the point list of the current mode to path; false when it could not be written (the
    // file at path is then as it was).
    bool SaveSpecPoints(const std::wstring& strComment, const std::wstring& strPath);
    // The open dialog, then the load.
    void LoadSpecPoints();
    // Reads the point list at path into the current mode and tells the user; false when the file
    // could not be read (the locations stay as they were).
    bool LoadSpecPoints(const std::wstring& strPath);
    int GetSpecMode() const { return m_nSpecMode; }

    // --- images ---
    // Any thread would do through the inbox; this one is the user-interface thread's.
    void SetImagePage(CKyvPage* pPage);
    void UpdateLineCount();
    int AddImage(CKyvPage* pPage, bool bLoaded);
    void ClearAllRefImages();
    void ClearSelectedRefImage();
    void RemovePageImage(CKyvRtPageImage* pImage);
    void DeletePageImages();
    int GetPageWidth();
    int GetPageHeight();
    // The page of that 16-byte identifier, else the file's last page.
    void LoadImageFromOrq(const std::wstring& strPath, const GUID& pageId);
    CKyvRtPageImage* GetCurrentPageImage() const { return m_pCurPageImage; }
    // Hands the scan page the image's page, cut to the lines acquired so far and one more.
    void UpdateImageSettings(CKyvRtPageImage* pImage);
    // The page images in the range group, in child order.
    std::vector<CKyvRtPageImage*> GetPageImages() const;
    int GetRefImageCount() const;
    // The reference images among them, in child order.
    std::vector<CKyvRtPageImage*> GetRefImages() const;

    // --- image channel displays ---
    int SelectImageChannelDisplay(CChDispDataItem* pItem);
    void DeselectImageChannelDisplay();
    void DeselectImageChannelDisplay(CChDispDataItem* pItem);
    void OnChannelDisplayItemRemoved(const std::vector<CChDispDataItem*>& items);
    CChDispDataItem* GetSelectedImageChannelDisplay() const { return m_pSelImageChDisp.Get(); }
    // Consumer thread of the item (see above).
    void OnImageChannelDisplayItemNotify(int nMessage, CChDispDataItem* pItem, CKyvPage* pPage, void* pSenderInfo);

    // --- persistence ---
    void Write(CTXmlWriter& writer);
    // The reader stands on "ScanAreaWindow".
    void Read(CTXmlReader& reader);
    void SetRefImageSel(int nSelChannel, int nSelPage);

    // --- state, for the scan page and tests ---
    int GetMouseAction() const { return m_nMouseAction.load(); }
    int GetDriftMode() const { return m_nDriftMode; }
    int GetZoomLevel() const { return m_nZoomLevel; }
    float GetZoomFactor() const { return m_fZoomFactor; }
    float GetRangeWidth() const { return m_fRangeWidth; }
    float GetRangeHeight() const { return m_fRangeHeight; }
    // The client point lies in the range rectangle.
    bool IsPointInRange(CPoint point);
    // The dashboard's cursor kind last asked for: 1 cross, 2 arrow, 0 none yet.
    int GetDashboardCursorKind() const { return m_nDashboardCursor; }
    const CScanAreaImageInbox& GetInbox() const { return m_inbox; }
    void SetDrawHook(ScanAreaDrawHook hook) { m_drawHook = std::move(hook); }

    CRangeRectRegion& RangeRect() { return *m_prrrgnRange; }
    CScanRectRegion& ScanRect() { return *m_prrrgnScan; }
    CPanRectRegion& PanRect() { return *m_prrrgnPan; }
    CKyvRectRegion& DriftRangeRect() { return *m_prrrgnDriftRange; }
    CKyvRangeGrpObject& RangeGroup() { return m_RangeGrp; }
    CKyvCoordTranformer& CoordTransformer() { return m_CoordTransformer; }
    CKyvSelectionTool& SelectionTool() { return m_SelectionTool; }
    CKyvLineSpecObject& LineSpec() { return *m_pLineSpec; }
    CKyvRectRegionSpec& RegionSpec() { return *m_pRectSpec; }
    CSpecPtGrp& SpecPointGroup(int nType) { return nType == 1 ? *m_pSpecPtGrp1 : *m_pSpecPtGrp0; }
    CScanTipObject& ScanTip() { return *m_pScanTip; }
    CManipProcPointObject& ManipPoint() { return m_ManipProcPoint; }
    CDriftSearchRegion& SearchRegion() { return *m_pSearchRgn; }
    CDriftRefRegion& RefRegion() { return *m_pRefRgn; }
    CDriftSpecGrp& DriftSpecGroup() { return *m_pDriftSpecGrp; }

    // Whether an imaging procedure runs (the workspaces' kinds 3, 15 and 22).
    static bool IsImagingProcedureRunning();
    // The workspaces' last run procedure type; empty without workspaces.
    static std::wstring LastRunProcType();
    SSenderInfo Sender();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void OnCreate();
    void OnDestroy();
    int OnSetCursor(CPoint point, UINT message);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnSelectScanAreaObject(CKyvDrawObject* pObj);
    void UpdatePanRectRegion();
    // The drift spectroscopy group active, its search and reference regions shown.
    void ShowDriftRegions();
    // The object the geometry operations address: 1 line, 2 region, 0 the scan rectangle.
    int EditTarget() const;
    // The centre of the object being edited, in the range's frame.
    CTPointF EditedCenter();
    void ValidateScanRectangle();
    // 1 when nothing had to change.
    int ValidateScanArea(CTPointF& center, CTSizeF& size, float& angle, float aspect);
    // A spectroscopy or drift region against its own limits; a correction is redrawn and told.
    void ValidateRegion(CKyvRectRegion& region);
    void ValidateSpecLine(bool bKeepLength);
    // Maps a point of obj's own frame to physical range coordinates.
    CTPointF ToRangePoint(CKyvDrawObject& obj, const CTPointF& point);
    // Reference images.
    // The page source, name, window and orientation every page image of the window has.
    void PreparePageImage(CKyvRtPageImage& image);
    CKyvRtPageImage* NewPageImage();
    void InsertPageImage(CKyvRtPageImage* pImage);
    void FillPageImage(CKyvRtPageImage* pImage, CKyvPage* pPage, bool bLoaded);
    void RemoveExtraRefImage(int nLimit);
    void ReleasePageImage(CKyvRtPageImage* pImage);
    void OnPagePtrChange(CKyvPage* pPage);
    void OnUpdateLineCount();
    void OnScanImageCompleted();
    void TakeInbox();
    static void ImageChannelDisplayListener(void* pUser, int nMessage, va_list args);
    // The point-list file.
    std::string FormatSpecPointList(const std::wstring& strComment, const std::wstring& strPath);
    void ApplySpecPointList(const SSpecPointList& list);

    // Declaration order of the draw objects.
    std::unique_ptr<CRangeRectRegion> m_prrrgnRange;
    std::unique_ptr<CScanRectRegion> m_prrrgnScan;
    std::unique_ptr<CPanRectRegion> m_prrrgnPan;
    std::unique_ptr<CKyvRectRegion> m_prrrgnDriftRange;
    CKyvRangeGrpObject m_RangeGrp;
    CKyvGrpObject m_SpecGrp;
    CKyvGrpObject m_PanGrp;
    CKyvGrpObject m_ManipProcPointGrp;
    std::unique_ptr<CKyvLineSpecObject> m_pLineSpec;
    CKyvCoordTranformer m_CoordTransformer;
    CKyvSelectionTool m_SelectionTool;
    std::unique_ptr<CSpecPtGrp> m_pSpecPtGrp1;
    std::unique_ptr<CSpecPtGrp> m_pSpecPtGrp0;
    CManipProcPointObject m_ManipProcPoint;
    std::unique_ptr<CKyvRectRegionSpec> m_pRectSpec;
    int m_nSpecMode = -1;
    CKyvGrpObject m_ScanTipGrp;
    std::unique_ptr<CScanTipObject> m_pScanTip;
    std::unique_ptr<CDriftSpecGrp> m_pDriftSpecGrp;
    std::unique_ptr<CDriftSearchRegion> m_pSearchRgn;
    std::unique_ptr<CDriftRefRegion> m_pRefRgn;
    NUI::CMemDC m_MemDC;
    COLORREF m_clrBackground = kBackground;
    float m_fRangeWidth = 20.0f;
    float m_fRangeHeight = 20.0f;
    float m_fZoomFactor = 1.0f;
    int m_nZoomLevel = 0;
    IScanAreaPage* m_pScanPage = nullptr;   // not owned: the page outlives its window
    CKzoItemObject* m_pItemObject = nullptr;
    std::list<std::unique_ptr<CKyvRtPageImage>> m_pageImages;   // every page image of the tree
    CKyvRtPageImage* m_pCurPageImage = nullptr;
    CTRefPtr<CChDispDataItem> m_pSelImageChDisp;
    std::atomic<int> m_nMouseAction{kModifyScanArea};   // read by the tip-drag threads too
    mutable std::mutex m_tipLock;
    CTPointF m_ptTipPosition;   // under m_tipLock
    int m_nDriftMode = 0;

    CScanAreaImageInbox m_inbox;   // its own lock: the consumer thread never takes another
    bool m_bCrossCursorOn = false;
    CPoint m_ptLastMouse;   // where the window last saw the mouse
    int m_nDashboardCursor = 0;
    ScanAreaDrawHook m_drawHook;
};

}  // namespace App
