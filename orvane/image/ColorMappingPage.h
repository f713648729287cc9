#pragma once
// The colour-mapping page of the image-manipulation sheet: the data range of an image split into
// up to 15 colour scales (divisions), each with its own colour table and gamma curve, drawn over
// the page's histogram; and the image's 2-D display settings of the sheet's contrast record.
// Every change goes to the image window at once. User-interface thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "orvane/image/ColorMappingZEdits.h"
#include "orvane/image/HSVWheelRules.h"
#include "orvane/image/ImageManipulationPage.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/RTImageModeReceiver.h"
#include "qmvfileformat/ColorRecords.h"

class CImageManipulationSheet;
class CKyvCombo;
class CKyvEditEx;
class CKyvPage;
class IImageDisplayFrameWnd;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSlider;

// The division rules, without a window. Divisions are kept in order, start below end, as
// fractions 0..1 of the data range.
namespace colormapping {

inline constexpr int kMaxDivisions = 15;
inline constexpr float kMinDivisionWidth = 0.061f;
// How far a pushed edge stays from the edge that pushed it.
inline constexpr float kPushGap = 0.0001f;

struct SPixelRange {
    int first = 0;
    int last = 0;   // inclusive; never below first
};
// The pixels of a division in a colour-scale strip stripWidth pixels wide (2-pixel edges).
SPixelRange DivisionPixelRange(float start, float end, int stripWidth);
// A fraction clamped into 0..1; fallback for one that is not a number.
float InRange(float fraction, float fallback);
// The division's range inside 0..1 with its start before its end.
SColorInfo InRange(SColorInfo division);

struct SGap {
    float start = 0.0f;
    float end = 1.0f;
    int insertAt = 0;   // index the new division takes
};
// The gap between divisions that holds pixel x of the strip (x from the strip's inner left);
// nullopt when x lies in a division.
std::optional<SGap> FindGap(const std::vector<SColorInfo>& divisions, int x, int stripWidth);
// Whether a division may fill the gap: wider than the minimum division width.
bool CanFillGap(const SGap& gap);

// Moves an edge of division index to value; without push it stops at the neighbours and 0.061
// before its own other edge; with push the edges in the way move along. false, and nothing
// moved, when a push cannot be done.
bool MoveSlider(std::vector<SColorInfo>& divisions, int index, bool startEdge, float value, bool push);
// Moves both edges of division index by -delta, its width kept; false when nothing moved.
bool PanCLUT(std::vector<SColorInfo>& divisions, int index, float delta, bool push);

// Gamma slider positions 0..10 and the gamma 0.1..10 they stand for, as the other pages'.
using imagemanip::GammaFromSliderPos;
using imagemanip::kGammaSliderMax;
// The nearest position, so that a stored gamma shows the position it came from; the middle for
// a gamma that is no number, not positive or infinite.
int SliderPosFromGamma(double gamma);

// Divisions from stored records, which may hold anything: at most kMaxDivisions, each within
// range; none gives one division over the whole range with fallback's colours.
std::vector<SColorInfo> DivisionsFromRecords(const std::vector<SColorInfo>& list, const SColorInfo& fallback);
// The colours the colour-table combo's choice n (1-based) stands for: the stored table n, or the
// default table for any other n; only the table's HSV ends, direction and count are taken.
SColorInfo ClutChoiceColours(int n);

}  // namespace colormapping

// The history image window: show notifications, show parameter changes.
class IHistoryImageReceiver {
public:
    virtual ~IHistoryImageReceiver() = default;
    virtual void OnShowHistoryNotifications(BOOL show) = 0;
    virtual void OnShowHistoryParamChanges(BOOL show) = 0;
};

// The callbacks are as the colour-wheel page's (CColorInfoPublisher).
class CColorMappingPage : public CImageManipulationPage,
                          public CColorInfoPublisher<CColorMappingPage>,
                          public IRTColorMappingReceiver {
public:
    static constexpr UINT IDD = 105;

    // Screen areas (placeholders).
    static constexpr int kHistogramAreaId = 9439;
    static constexpr int kStripAreaId = 9441;
    static constexpr int kRulerAreaId = 9442;
    static constexpr int kMarkerAreaId = 9447;
    static constexpr int kPreviewAreaId = 9486;
    // 2-D settings.
    static constexpr int kDataModeId = 7517;
    static constexpr int kMapModeId = 7518;
    static constexpr int kHighPassId = 7528;
    static constexpr int kZExcludeId = 7520;
    static constexpr int kZIncludeId = 9628;
    static constexpr int kZHighId = CColorMappingZEdits::kZHighId;
    static constexpr int kZLowId = CColorMappingZEdits::kZLowId;
    static constexpr int kZRefModeId = 7526;
    static constexpr int kZRefId = CColorMappingZEdits::kZRefId;
    static constexpr int kZAutoId = 8074;
    static constexpr int kScanSmoothId = 8077;
    static constexpr int kSmoothModeId = 8078;
    static constexpr int kRotationId = 7521;
    static constexpr int kRotationAngleId = 8079;
    static constexpr int kRotationSpinId = 6825;
    static constexpr int kInteractiveLightId = 9433;
    static constexpr int kRTAutoScaleFirstId = 59435;   // 59435..59437
    static constexpr int kHistoryParamChangesId = 59499;
    static constexpr int kHistoryNotificationsId = 59500;
    static constexpr int kHistoryMarkerCaptionId = 59498;
    // Divisions and gamma.
    static constexpr int kClutComboId = 9446;
    static constexpr int kAddDivisionId = 9443;
    static constexpr int kRemoveDivisionId = 9444;
    static constexpr int kReplaceColorsId = 9512;
    static constexpr int kGammaSliderId = 9543;
    static constexpr int kGammaInvertId = 9542;
    static constexpr int kGammaModeId = 9541;
    static constexpr int kGammaResetId = 9544;
    static constexpr int kSetAsDefaultId = 9191;
    static constexpr int kSheetSetAsDefaultId = 10274;
    static constexpr int kApplyToAnalysisId = 10275;
    // The spin notifications of the 2-D settings' edits.
    static constexpr UINT kSpinMessages[] = {32985, 32986, 32875, 32959};

    // Paint flags.
    static constexpr int kPaintScale = 1;
    static constexpr int kPaintPreview = 2;
    static constexpr int kPaintMarkers = 4;
    static constexpr int kPaintGamma = 8;

    // Interaction states.
    static constexpr int kStateIdle = -1;
    static constexpr int kStateAdding = 1;
    static constexpr int kStatePanning = 5;
    static constexpr int kStateMovingEdge = 6;

    // Called after every change of the divisions, with its context.
    using ImageUpdateHook = void (*)(void* context);

    // The sheet (not owned) holds the contrast record, the image window and its kind; without
    // one the page edits a contrast record of its own.
    explicit CColorMappingPage(CImageManipulationSheet* sheet = nullptr, QWidget* parent = nullptr);
    ~CColorMappingPage() override;

    // Hides the placeholders and keeps their rectangles, fills the combo, sets up the gamma
    // slider, selects division 0, shows the 2-D settings and adapts to the sheet's kind. Once,
    // at the latest when the page is first shown.
    BOOL OnInitDialog();
    bool IsInitialised() const { return m_bInitialised; }

    // The gamma reset's reset of the sheet's other pages (the plot orientation unless real-time).
    void SetResetOtherPagesHook(std::function<void()> hook) { m_resetOtherPages = std::move(hook); }
    void SetImageUpdateHook(ImageUpdateHook hook, void* context);
    void SetRTImageModeReceiver(IRTImageModeReceiver* receiver) { m_pRTModes = receiver; }
    void SetHistoryImageReceiver(IHistoryImageReceiver* receiver) { m_pHistory = receiver; }

    // The image page whose histogram is shown (not owned), its channel and region; recomputes.
    void SetPage(CKyvPage* page, int channel, const RECT& rect);
    void UpdateHistogram();
    // A blank histogram.
    void ResetHistogram();
    void InitHistogram();
    const QImage& GetHistogramBitmap() const { return m_histogram; }

    // The divisions: copies of list, or one from the current colour information when it is empty.
    void SetClutParams(const std::vector<SColorInfo>& list);
    const std::vector<SColorInfo>& GetColorInfoList() const { return m_divisions; }
    const SColorInfo* GetCurClutDivision() const;
    int GetClutDivisionSize() const { return static_cast<int>(m_divisions.size()); }
    void SetClutInfo(int index, const SColorInfo& info);
    // false when the list is full or index is out of range.
    bool InsertAt(int index, const SColorInfo& info);
    // false for the last division or an index out of range.
    bool RemoveAt(int index);
    const std::vector<colormapping::SPixelRange>& GetPixelRanges() const { return m_pixelRanges; }

    void SetCLUTSelection(int index);
    int GetCLUTSelection() const { return m_nCLUTSelection; }
    void SetCurSelGammaCurve(int index);
    int GetCurSelGammaCurve() const { return m_nSelected; }

    // The contrast record: the sheet's, or the page's own.
    void SetContrast(const tagSContrast& contrast);
    const tagSContrast& GetContrast() const;
    void SetPlotAngle(float angle) { m_fPlotAngle = angle; }
    float GetPlotAngle() const { return m_fPlotAngle; }
    void SetSource(int source) { m_nSource = source; }
    int GetSource() const { return m_nSource; }
    // The Z unit, shown by the Z-limit and Z-reference edits.
    void SetPhysUnits(const std::wstring& units);
    const std::wstring& GetPhysUnits() const { return m_strZUnits; }
    void SetZLimitUnitModes(int high, int low);
    void SetZLimitBounds(float minimum, float maximum, float increment);
    // The unit edit of 7522, 7523 or 9193; null for another id.
    CKyvEditEx* GetZEdit(int id) const;

    // 2-D settings: controls from the contrast and back.
    void GetTopViewParams();
    void SetTopViewParams();
    void Update2DSettings(const tagSContrast& contrast);
    // Contrast, plot angle, Z units and source from the image window's pixel map.
    void UpdateSourceChange();
    void SetLightShadeValues(float azimuth, float elevation);
    void UpdateHistoryNotificationChekBox(BOOL check);
    void UpdateHistoryParamChangesChekBox(BOOL check);
    void SetDataMode(int mode) override;
    // Stores 2 x selection + 3; 12 turns scan smoothing off, any other choice on.
    void SetSmoothMode(int selection) override;
    void ChangeSmoothMode(int selection);
    void OnMapModeChanged();
    void OnZRefModeChanged();
    void OnZLimitChanged();
    // A Z edit's value changed by the user.
    void OnZEditChanged(int id);
    void OnAutoScale();
    void OnScanSmoothing();
    void OnHistoryCheck(int id);
    // The real-time frame's automatic contrast: 0 none, 1 once a second, 2 every frame.
    void OnRTAutoScale(int mode);

    // Set as default, apply to the analysis program, reset to default.
    void OnSetAsDefault();
    void OnApplyToAnalysis();
    void OnResetToDefault();

    // Editing.
    void OnAddDivision();
    // The add state's click at x of the strip: true when a division was added.
    bool AddDivisionAt(int x);
    void OnRemoveDivision();
    void OnReplaceColors();
    // The colour information of the combo's current entry.
    SColorInfo ComboColorInfo() const;
    int GetState() const { return m_nState; }
    // Division under a point of the page (-1 none), and whether it is on an edge.
    enum class EHit { None, Inside, StartEdge, EndEdge };
    int GetGammaCurveDivision(QPoint point, EHit& hit) const;
    // The division moves of the mouse, for push the right button or the control key.
    void OnDivisionPress(QPoint point);
    void OnDivisionMove(QPoint point, bool push);
    void OnDivisionRelease();

    // Gamma of the selected division.
    void OnGammaModeChanged(int mode);
    void OnGammaSlider(int position);
    void OnGammaInvert(bool invert);
    // The transforms, then the page's 2-D settings (unless a 3-D window) and the other pages
    // back to their defaults, applied to the image window (unless a 3-D window).
    void OnGammaReset();
    // Every division's transform to its defaults.
    void ResetToDefault();

    // The colour-wheel page's colours into the selected division; 1.
    int OnColorInfoUpdate(const SColorInfo& info);
    void OnInitialUpdate();

    // Calls the image-update hook and repaints the strip; "Invalid range for Color Scales." when
    // that fails.
    void DoUpdateTemp();

    // The library changed: the combo is filled again with item 0 selected.
    void FillClutNames();
    void OnPrmFileChange(CMutationEvent& event);

    QWidget* GetControl(int id) const;
    QRect GetArea(int id) const;
    int GetPaintFlags() const { return m_nPaintFlags; }
    // The areas as painted.
    QImage RenderStrip();
    QImage RenderRuler() const;
    QImage RenderGammaArea() const;

    static const EVENT_CONNECTION& GetClassEventConnection();
    const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    tagSContrast& Contrast();
    int SheetKind() const;
    IImageDisplayFrameWnd* ImageWnd() const;
    void CallImageUpdate();
    void ApplyToImageWnd();
    void RecalcPixelRanges();
    void UpdateDivisionButtons();
    void UpdateGammaControls();
    void EnableMapModeControls();
    int StripInnerWidth() const;
    double StripFraction(int x) const;

    bool m_bInitialised = false;
    bool m_bUpdatingControls = false;
    std::function<void()> m_resetOtherPages;
    IRTImageModeReceiver* m_pRTModes = nullptr;
    IHistoryImageReceiver* m_pHistory = nullptr;
    ImageUpdateHook m_pImageUpdate = nullptr;
    void* m_pImageUpdateContext = nullptr;
    tagSContrast m_ownContrast;
    std::vector<SColorInfo> m_divisions;
    std::vector<colormapping::SPixelRange> m_pixelRanges;
    int m_nSelected = -1;
    SColorInfo m_colorInfo;   // the "********" entry
    int m_nCLUTSelection = 0;
    int m_nState = kStateIdle;
    bool m_bStartEdge = true;
    double m_fLastFraction = 0.0;
    int m_nPaintFlags = kPaintScale | kPaintPreview | kPaintMarkers | kPaintGamma;
    QImage m_histogram;
    QImage m_strip;
    CKyvPage* m_pPage = nullptr;   // not owned
    int m_nChannel = 0;
    RECT m_rcPage{};
    std::wstring m_strZUnits = L"m";
    int m_nZHighUnitMode = 1;
    int m_nZLowUnitMode = 1;
    float m_fZMin = -1e30f;
    float m_fZMax = 1e30f;
    float m_fZIncrement = 0.0f;
    float m_fPlotAngle = 0.0f;
    int m_nSource = 0;
    std::unique_ptr<CColorMappingZEdits> m_pZEdits;   // their windows are children below
    // Children, owned by the widget tree.
    std::vector<QWidget*> m_controls;
    std::vector<std::pair<int, QRect>> m_areas;
};
