#pragma once
// What the scan-area window and its draw objects call of the scan page that owns them: the edits
// the user made go there (the page writes the model's parameters), and the page's own choices
// (spectroscopy and drift modes, zoom, the image settings) are read from it. Every call carries
// the sender record {window, -1}, so that the page does not echo a value back to its source.
//
// Threads: the user-interface thread, except UpdateTipPosition, StartMiniScanProcedure and
// StartManipProcExe, which the tip-drag and manipulation threads may call too.

#include <cstdint>
#include <string>
#include <vector>

#include "kzo/model/KzoItem.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"
#include "zam/TGeometry.h"

class CKyvPage;

namespace App {

class IScanAreaPage {
public:
    virtual ~IScanAreaPage() = default;

    // --- edits of the window's objects ---
    virtual void UpdateScanRegionData(int bFromUser, SSenderInfo* pSender) = 0;
    virtual void UpdateSearchRegionData(int bFromUser, SSenderInfo* pSender) = 0;
    virtual void UpdateRefRegionData(int bFromUser, SSenderInfo* pSender) = 0;
    virtual void UpdateSpecLineData(int bFromUser, SSenderInfo* pSender) = 0;
    virtual void UpdateSpecRegionData(int bFromUser, SSenderInfo* pSender) = 0;
    virtual void UpdateSpecPoints(int bFromUser, SSenderInfo* pSender) = 0;
    // The tip goes to the point (physical range coordinates) by the tip-move procedure.
    virtual void UpdateTipPosition(const CTPointF& point, SSenderInfo* pSender) = 0;
    virtual void StartMiniScanProcedure(const CTPointF& point, SSenderInfo* pSender) = 0;
    // The procedure at a point (physical range coordinates).
    virtual void StartManipProcExe(float x, float y) = 0;

    // --- the page's choices ---
    virtual int GetZoomTrackBarValue() = 0;
    // 0 points, 1 line, 2 region, 3 drift.
    virtual int GetSpecMode() = 0;
    virtual void SetSpecMode(int nMode, SSenderInfo* pSender) = 0;
    // The region's spacing (mode 2) or the line's point count (mode 1).
    virtual void SetSpecLocationSpacing(int nMode, int nValue) = 0;
    virtual void ValidateSpecRectSpaceSelection() = 0;
    virtual int GetDriftMode() = 0;
    virtual void ChangeDriftMode(int nMode) = 0;
    virtual void ShowNotification(const std::wstring& strText) = 0;
    // Checks only the page's mouse-action radio button of the action (0 the scan area, 2 the
    // tip move); the window's action is set apart.
    virtual void CheckMouseActionButton(int nAction) = 0;
    // The page's context menu at a screen position.
    virtual void OnContextMenu(const POINT& screenPoint) = 0;

    // --- the image-settings panel ---
    // Not owned; null for the page's own colours.
    virtual const std::vector<SColorInfo>* GetColorList() = 0;
    virtual tagSContrast GetContrast() = 0;
    // The image shown: its rectangle as scanned so far and its pixels (the saved pixel map, else
    // null for the page's own data). The page is borrowed for the call.
    virtual void SetPage(CKyvPage* pPage, const tagRECT_SIZE& rect, const std::vector<uint16_t>* pPixels) = 0;
};

}  // namespace App
