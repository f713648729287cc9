#pragma once
// The draw objects of the scan-area window: the range, scan, pan and drift rectangles, the range
// group that keeps the scan rectangle inside the maximum scan rectangle, the spectroscopy
// locations (points, line, region grid), the tip and the point where a procedure runs. Positions
// are in the parent's coordinates; the dots and the tip symbol are sized in device pixels. Each
// object reaches the scan page through its window (CKzoScanAreaWindow).
//
// Threads: the user-interface thread, but the tip's drag thread (see CScanTipObject).

#include <atomic>
#include <cstdarg>
#include <functional>
#include <thread>
#include <vector>

#include "orvane/image/KyvDragObject.h"
#include "orvane/image/KyvGrpObject.h"
#include "orvane/image/KyvLineObject.h"
#include "orvane/image/KyvObjectTool.h"
#include "orvane/image/KyvRectRegion.h"
#include "platform/Sync.h"

namespace App {

class CKzoScanAreaWindow;

// The cursor of a region's hit code 0 to 8 (corners, edge middles, inside); 0 for others.
unsigned RegionCursorOfHitCode(int hitCode);

// A region with the scan area's sizing cursors while it is selected and modifiable.
class _CRectRegion : public CKyvRectRegion {
public:
    int GetCursorID(int hitCode, int uiState, unsigned* pCursorId) override;
};

class CScanRectRegion : public CKyvRectRegion {
public:
    // Only while Ctrl is up.
    int CanSelectNow() override;
    int GetCursorID(int hitCode, int uiState, unsigned* pCursorId) override;
    // The rectangle, then the scan-direction marker.
    void Draw(QPainter* pDC) override;

    // 1: the marker starts at the top-right corner; otherwise at the bottom-left.
    int m_nDirection = 1;
};

// Fills the client outside its outline; the range itself stays clear.
class CRangeRectRegion : public CKyvRectRegion {
public:
    void Draw(QPainter* pDC) override;
};

// The visible part of the range while zoomed: dragging its inside pans.
class CPanRectRegion : public CKyvRectRegion {
public:
    static constexpr int kStatePanning = 10;

    void DrawSelection(QPainter* pDC) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_MouseMove(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    int GetCursorID(int hitCode, int uiState, unsigned* pCursorId) override;

    bool IsPanning() const { return m_nUIState == kStatePanning; }

private:
    Gdiplus::Matrix m_dragMatrix;   // the parent frame at the start of the pan
    CTPointF m_ptPanStart;
    CTPointF m_ptStartCenter;
    CTSizeF m_szStart;
};

// The range as a transparent group: its clip rectangle is also limited by the maximum scan
// rectangle {left, top, right, bottom} (physical range coordinates).
class CKyvRangeGrpObject : public CKyvGrpObject {
public:
    void GetClipRect(CTRectF& r) override;

    // Whether the point lies in the maximum scan rectangle; never while that rectangle is empty.
    bool InMaxScanRect(const CTPointF& point) const;

    float m_fMaxScanRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class CDriftRefRegion;

// The drift-correction search region: drawn new by a drag, it holds the reference region.
class CDriftSearchRegion : public _CRectRegion {
public:
    int IsEmpty() override;
    int CanSelectNow() override;
    int GetCursorID(int hitCode, int uiState, unsigned* pCursorId) override;
    // Its own rectangle inset by 4u on each side longer than 8u (u = scan size / 256).
    void GetClipRect(CTRectF& r) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    void OnRectChanged() override;
    int ValidateRectangle() override;
    using CKyvRectRegion::ValidateRectangle;
    void Draw(QPainter* pDC) override;

    void SetRefRegion(CDriftRefRegion* pRef) { m_pRefRegion = pRef; }
    // A region has been drawn: its radius is not the placeholder of none.
    bool HasArea();
    int m_bNew = 0;

private:
    CDriftRefRegion* m_pRefRegion = nullptr;
    CTSizeF m_szStart;
    CTPointF m_ptStart;
};

class CDriftRefRegion : public _CRectRegion {
public:
    void OnRectChanged() override;
    int ValidateRectangle() override;
    // Sides become whole multiples of u (at least 8u), then a square, then the base validation.
    int ValidateRectangle(CTPointF& center, CTSizeF& size, float& angle, float aspect) override;
    void Draw(QPainter* pDC) override;

    // The unit u of the validation: the scan-area window's size / 256.
    static float QuantizeSide(float side, float unit);
};

// The drift spectroscopy group: a click starts a new search region when there is none.
class CDriftSpecGrp : public CKyvGrpObject {
public:
    CDriftSpecGrp(CDriftSearchRegion* pSearch, CDriftRefRegion* pRef, CKyvSelectionTool* pTool);
    int On_LButtonDown(UINT flags, CPoint point) override;

private:
    CDriftSearchRegion* m_pSearchRegion;
    CDriftRefRegion* m_pRefRegion;
    CKyvSelectionTool* m_pSelectionTool;
};

class CSpecPointObject : public CKyvDragObject {
public:
    static constexpr DWORD kColorType0 = 0xFF00FF00;
    static constexpr DWORD kColorType1 = 0xFF0000FF;

    int IsEmpty() override { return 0; }
    void GetPath(CTGraphicsPath& path, int mode) override;
    void Draw(QPainter* pDC) override;
    void DrawSelection(QPainter* pDC) override;

    void SetType(int nType);
    int GetType() const { return m_nType; }

private:
    int m_nType = 0;
    DWORD m_clrFill = kColorType0;
    float m_fDiameter = 10.0f;
};

// A group of spectroscopy points of one type: a click adds a point.
class CSpecPtGrp : public CKyvGrpObject {
public:
    CSpecPtGrp() = default;
    // Deletes its points.
    ~CSpecPtGrp() override;
    CSpecPtGrp(const CSpecPtGrp&) = delete;
    CSpecPtGrp& operator=(const CSpecPtGrp&) = delete;

    void SetImagingMode(int mode) override { m_bImagingMode = mode; }
    int On_LButtonUp(UINT flags, CPoint point) override;
    void SetSpecType(int nType) { m_nSpecType = nType; }
    int GetSpecType() const { return m_nSpecType; }
    // A new point of the group's type at the point (parent coordinates).
    CSpecPointObject* AddSpecPoint(const CTPointF& point);
    std::vector<CSpecPointObject*> GetPoints() const;
    void RemoveAllPoints();

private:
    int m_nSpecType = -1;
    int m_bImagingMode = 0;
};

// While the user drags the tip symbol, its drag thread moves the real tip to the newest drag
// position, one tip move at a time: positions that arrive while a move runs are dropped but the
// last. The symbol itself stays until the model reports the tip's position.
//
// Threads: the user-interface thread, except the drag thread (it calls the window's
// UpdateTipPosition) and OnTipDragProcExeCompletedNofityCB (the notifier's delivery thread).
class CScanTipObject : public CKyvDragObject {
public:
    // Run states of the drag thread.
    static constexpr int kRunStopped = 0;
    static constexpr int kRunLooping = 1;
    static constexpr int kRunNoFurtherPoint = -1;

    CScanTipObject() = default;
    // Stops the drag thread and waits for it.
    ~CScanTipObject() override;
    CScanTipObject(const CScanTipObject&) = delete;
    CScanTipObject& operator=(const CScanTipObject&) = delete;

    int IsEmpty() override { return 0; }
    void GetPath(CTGraphicsPath& path, int mode) override;
    void Draw(QPainter* pDC) override;
    int On_SetCursor(CWnd* pWnd, int hitCode, UINT message) override;
    void OnStartDrag() override;
    // Hands the step's position to the drag thread (made when none runs) and refuses the step:
    // the symbol stays, the tip moves when the model reports its new position.
    BOOL OnDrag() override;
    BOOL OnMoveTo() override;
    // Whether the client point, in the parent frame, lies in the maximum scan rectangle.
    bool ConvertToHardwarePoint(CPoint clientPoint, CTPointF& point);

    // Appends the point (parent coordinates) to the incoming points. Any thread.
    void AddTipDragPoint(const CTPointF& point);
    // The notifier to the user interface's listener for "procedure stopped": a finished tip move
    // releases the drag thread. The context is the tip object. Delivery thread.
    static void OnTipDragProcExeCompletedNofityCB(void* pUser, int nMessage, va_list args);
    // Signals the stop event and waits for the drag thread; the window calls it before its
    // objects go. User-interface thread.
    void StopTipDrag();

    int GetTipDragRunState() const { return m_nRunState.load(); }
    // Whether a drag thread has been made and has not decided to end yet.
    bool IsTipDragThreadActive();
    // Called by the drag thread right after it found no further point, outside the lock (tests
    // hold it there). Set while no thread runs.
    void SetNoFurtherPointHook(std::function<void()> hook) { m_noFurtherPointHook = std::move(hook); }

private:
    // Thread entry: joins the thread that ran before it, then runs TipDragPointUpdate.
    void TipDragPointUpdateThread(std::jthread previous, CKzoScanAreaWindow* pWindow);
    void TipDragPointUpdate(CKzoScanAreaWindow* pWindow);
    // Under m_lock: a thread is made when none is active.
    void StartTipDragThreadLocked();

    std::vector<CTPointF> m_pendingPoints;    // the drag thread's own
    std::vector<CTPointF> m_incomingPoints;   // under m_lock
    platform::CriticalSection m_lock;
    platform::Event m_evCompleted{platform::Event::ResetMode::Manual, false};
    platform::Event m_evStop{platform::Event::ResetMode::Manual, false};
    std::jthread m_thread;                    // under m_lock
    bool m_bThreadActive = false;             // under m_lock: set with a new thread, cleared with kRunNoFurtherPoint
    std::atomic<int> m_nRunState{kRunStopped};
    std::function<void()> m_noFurtherPointHook;
};

class CManipProcPointObject : public CKyvDrawObject {
public:
    int On_LButtonUp(UINT flags, CPoint point) override;
    bool ConvertToHardwarePoint(CPoint clientPoint, CTPointF& point);
};

class CKyvLineSpecObject : public CKyvLineObject {
public:
    void Draw(QPainter* pDC) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    // The count; fills points (parent coordinates) when given.
    int GetLineSpecPointList(std::vector<CTPointF>* pPoints);

    int m_nPointCount = 2;
};

class CKyvRectRegionSpec : public CKyvRectRegion {
public:
    void Draw(QPainter* pDC) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_MouseMove(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    // The grid points inside the region (in the region's own frame), row by row; -1 without a
    // window, 0 for spacing 0 or an empty scan rectangle.
    int GetRectSpecPointList(int nSpacing, std::vector<CTPointF>* pPoints);
    float GetRectSpecSize();
    void SetRectSpecSize(float halfSize);

    int m_nSpacing = 1;
    int m_nResolutionX = 8;
    int m_nResolutionY = 8;
    bool m_bShowPoints = true;
};

}  // namespace App
