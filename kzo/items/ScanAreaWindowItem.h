#pragma once
// The scan-area window (kItemScanAreaWindow): the model side of the window that shows where, how
// large and how turned the next scan, grid, line or mini scan is. It keeps that geometry as
// parameters, maps pixels to positions and back, publishes the geometry on output 336, carries
// the scan's settings items inside itself, follows the live tip position on inputs 321 and 323
// and holds the spectroscopy points the window hands over.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "kzo/items/DisplayPrimitive.h"
#include "qmvfileformat/PageInfoRecords.h"

class CKzoPin;
class CKyvPage;
class CMeasureSaveWZ4;
class CScanSettingsItem;
class CHistoryItem;
class CMPIItemBase;
class CDriftSettingsItem;
class CScanProcessor;
class CExcite;
struct tagSScanAreaSettings;
struct tagMPISettings;

// Display notifications of the window item.
inline constexpr int KZO_NOTIFY_SAW_RUNTIME_START = 1019;
inline constexpr int KZO_NOTIFY_SAW_RUNTIME_END = 1020;
inline constexpr int KZO_NOTIFY_SAW_PAUSED = 1034;
inline constexpr int KZO_NOTIFY_TIP_POSITION = 1042;      // value = pin id, data = the pin
inline constexpr int KZO_NOTIFY_Z_CHANNEL = 1043;         // value = pin id, data = the pin
inline constexpr int KZO_NOTIFY_MPI_MODE = 1056;          // value = 178, data = the new value
inline constexpr int KZO_NOTIFY_DRIFT_SELECT_FAILED = 1060;
inline constexpr int KZO_NOTIFY_DRIFT_RESET = 1061;
inline constexpr int KZO_NOTIFY_DRIFT_UPDATE = 1063;
// The total drift; data = double[2] {x, y}, valid during the call only.
inline constexpr int KZO_NOTIFY_TOTAL_DRIFT = 1064;
inline constexpr int KZO_NOTIFY_DRIFT_REF_IMAGE = 1069;

// The procedure the window's scan serves (parameter 152).
enum EProcedureType : int32_t {
    PROCEDURE_IMAGE_SCAN = 1,
    PROCEDURE_POINT_SPECTROSCOPY = 2,
    PROCEDURE_IMAGE_SPECTROSCOPY_GRID = 3,
    PROCEDURE_MULTIPASS_IMAGE = 4,
    PROCEDURE_LINE_SPECTROSCOPY = 5,   // spectroscopy along a line
    PROCEDURE_MINI_SCAN = 6,           // a small scan around the tip
};

class CScanAreaWindowItem : public CDisplayPrimitive {
public:
    CScanAreaWindowItem();
    CScanAreaWindowItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy owns no settings items: they stay with the original.
    CScanAreaWindowItem(const CScanAreaWindowItem& other);
    CScanAreaWindowItem& operator=(const CScanAreaWindowItem& other);
    ~CScanAreaWindowItem() override;

    bool IsDisplayItem() override;

    // --- Geometry ---
    // With the procedure flag the line and mini-scan procedures use their own geometry.
    void GetScanAreaSettings(bool bProcedure, tagSScanAreaSettings& settings);
    // Position of a pixel position (procedure geometry); axis 0 is X, anything else Y.
    float PixelToPhys(float fX, float fY, int nAxis);
    // Pixel index of a position (regular geometry); may lie outside the image.
    int PhysToPixel(float fX, float fY, int nAxis);
    // The integer value of parameter 152 (0 without one).
    EProcedureType GetProcedureType();
    double GetCustomScanSize(EProcedureType eType);
    void GetScanResolution(int32_t& nX, int32_t& nY);
    static int GetXYResolutionIndex(int nResolution);
    uint64_t GetAcqMemory();
    // Seconds one frame takes: t + 2 x lines x t.
    double GetScanFrameDriftTime();
    // Applies a size change held back while an image procedure ran.
    void RecalculateScanSize();
    bool IsImagingProcRunning();
    // Holds a size change back; true when nothing changed.
    bool OnRTScanAreaSizeChange(const CKzoParam& param);
    // Publishes the geometry on output 336.
    void PropagateSAWSettings();

    // --- Settings items: embedded items of the window (AddEmbeddedItem), or null ---
    CScanSettingsItem* GetScanSettingsItem() const { return m_pScanSettingsItem; }
    CMeasureSaveWZ4* GetScanSaveItem() const { return m_pScanSaveItem; }
    CHistoryItem* GetHistorySaveItem() const { return m_pHistorySaveItem; }
    CMPIItemBase* GetMPIZItem() const { return m_pMPIZItem; }
    CMPIItemBase* GetMPIBiasItem() const { return m_pMPIBiasItem; }
    CDriftSettingsItem* GetDriftSettingsItem() const { return m_pDriftSettingsItem; }
    // By parameter 178: 1 multi-pass Z, 2 multi-pass bias, else null.
    CMPIItemBase* GetMPIItem();
    void GetMPIScanSettings(tagMPISettings& settings);
    CScanProcessor* GetScanProcessorItem();
    CKzoItem* GetConnectedZPIItem();
    void UpdateMiniScanSetpoint(SSenderInfo* pSender);
    void OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo* pSender);

    // --- Drift notifications ---
    void NotifyDriftSelectionFailed();
    void ResetDriftValues();
    void OnDriftRefImageUpdate();
    void OnDriftUpdate();
    // The first argument travels as the notification's value.
    void OnTotalDriftUpdate(int nValue, double dX, double dY) override;

    // --- Tip ---
    void GetTipXYPosition(float& fX, float& fY) const;
    void SetTipPosition(double dX, double dY);
    void SetTipControlProcedure(const std::list<CKzoItem*>& items);

    // --- Spectroscopy points ---
    void SetSpecList(const tagsLithList& list);
    void GetSpecList(tagsLithList& list) const;
    void SetSpecPixels(const tagsLithList& list);
    void GetSpecPointPixels(std::vector<SSpecPixel>& pixels) const;
    static int GetImageSpecGridPoints(int nIndex);
    void GetImageSpecGridSize(int32_t& nX, int32_t& nY);
    uint32_t GetSpecPointsCount(EProcedureType eType);
    // Writes at most nCount entries into each array; returns the number written.
    int GetSpecPointList(float* pX, float* pY, int nCount, int nRepeat);

    // The span |2 x range| of the pin's signal into 123, 124 or 125 for pins 321, 323, 325;
    // nothing for any other pin.
    void SetConversions(CKzoPin* pPin, double dRange) override;
    CScanAreaWindowItem* AsScanAreaWindow() override { return this; }

    // --- Item operations ---
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void OnProcedurePause() override;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    // A settings item of one of the six kinds takes the place of the window's item of that kind,
    // which is deleted.
    CKzoItem* AddEmbeddedItem(std::unique_ptr<CKzoItem> pItem) override;
    std::unique_ptr<CKzoItem> RemoveEmbeddedItem(CKzoItem* pItem) override;
    bool RecordHistoryOnParamChange(const CKzoParam& param, bool b) override;
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void RestoreParams() override;
    void OnActivateHardware(CExcite* pExcite) override;

protected:
    void UpdateScanAreaRectangle(bool bProcedure);
    void UpdateXYIncrement(bool bProcedure);
    void UpdateXYResolutions(bool bProcedure);
    void UpdateScanCoordXYPos(double dX, double dY);
    void UpdateImageNavigationSpeed(SSenderInfo* pSender);

private:
    // Resolutions from the scan settings item; without one, parameters 108 and 109.
    void ResolutionsOf(bool bProcedure, int32_t& nX, int32_t& nY);
    float FloatParam(int32_t nID, float fDefault = 0.0f);
    double DoubleParam(int32_t nID, double dDefault = 0.0);
    int32_t IntParam(int32_t nID, int32_t nDefault = 0);
    bool HasParam(int32_t nID);
    // Writes a double into an existing parameter of any numeric type.
    void SetDerived(int32_t nID, double dValue, intptr_t nSender);
    void MoveTipFromPins();
    // Each records an item of the embedded list and makes this window its holder.
    void SetScanSettingsItem(CScanSettingsItem* pItem);
    // Saves line by line (106 on, 108 = 1) when the hardware configuration asks for it by default.
    void SetScanSaveItem(CMeasureSaveWZ4* pItem);
    void SetHistorySaveItem(CHistoryItem* pItem);
    void SetMPIZItem(CMPIItemBase* pItem);
    void SetMPIBiasItem(CMPIItemBase* pItem);
    void SetDriftSettingsItem(CDriftSettingsItem* pItem);
    // Clears every settings field (their items went with the embedded list).
    void ForgetSettingsItems();

    tagsLithList m_sSpecList;
    std::list<CKzoItem*> m_lstTipProcedure;   // not owned
    // The settings items, each one of the embedded items (owned by the list) or null.
    CScanSettingsItem* m_pScanSettingsItem = nullptr;
    CMeasureSaveWZ4* m_pScanSaveItem = nullptr;
    CHistoryItem* m_pHistorySaveItem = nullptr;
    CMPIItemBase* m_pMPIZItem = nullptr;
    CMPIItemBase* m_pMPIBiasItem = nullptr;
    CDriftSettingsItem* m_pDriftSettingsItem = nullptr;
    uint64_t m_ullLastTipTime = 0;
    float m_fTipX = 0.0f;
    float m_fTipY = 0.0f;
    std::vector<SSpecPixel> m_vecSpecPixels;
    float m_fPendingSize = 0.0f;
};
