#pragma once
// The colour-wheel page of the image-manipulation sheet: the HSV editor of the image's colour
// table (8 to 256 colours) that tells its listeners of every change, with the library of named
// colour tables kept in the display preferences (New, Save, Delete, Make default and a preview of
// the chosen table). User-interface thread only.

#include <optional>
#include <vector>

#include <QImage>
#include <QRect>

#include "orvane/controls/SmallControls.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/image/ClutLibrary.h"
#include "orvane/image/ColorTableNameDlg.h"
#include "orvane/image/HSVEditorBase.h"
#include "orvane/image/HSVWheelRules.h"

class CKyvCombo;
class QPushButton;

class CHSVColorWheelPage : public CPropertyPageExt,
                           public CEventNode,
                           public CHSVEditorBase,
                           public IColorTableNameCheck,
                           public CColorInfoPublisher<CHSVColorWheelPage> {
public:
    static constexpr UINT IDD = 106;
    static constexpr int kClutComboId = 9446;
    static constexpr int kNewClutId = 9485;
    static constexpr int kDeleteClutId = 9571;
    static constexpr int kSaveClutId = 9572;
    static constexpr int kMakeDefaultId = 8165;
    static constexpr int kPreviewPlaceId = 9486;
    static constexpr int kPaintPreview = 2;   // paint flag: the preview must be recomputed

    explicit CHSVColorWheelPage(QWidget* parent = nullptr);
    // Leaves the parent event node.
    ~CHSVColorWheelPage() override;

    // In this order: shows the fields, keeps the "********" backup, computes the table, makes the
    // strip, wheel, value bar and marker, keeps the undo copy, applies information given before,
    // fills the library's combo and selects its first entry. Once, at the latest when the page
    // is first shown; FALSE when the wheel cannot be made.
    BOOL OnInitDialog();
    bool IsInitialised() const { return m_bInitialised; }

    // Reads the fields (0 when one is out of range), takes them into the colour information and
    // tells the listeners; 1.
    int UpdateParams(int flag) override;
    // Another editor changed the colours: before initialisation kept for it; during a call of
    // this page nothing; else both colours and the direction are taken and published. 1.
    int OnColorInfoUpdate(const SColorInfo& info);

    // The colour information to edit and who handed it (not owned).
    void SetColorInfo(const SColorInfo& info, CWnd* owner);
    const SColorInfo& GetColorInfo() const { return m_colorInfo; }
    const SColorInfo& GetColorInfoHandedIn() const { return m_colorInfoIn; }
    CWnd* GetColorInfoOwner() const { return m_pColorInfoOwner; }
    const tagsCLUTInfo& GetBackupClut() const { return m_backupClut; }

    // Back to the settings of initialisation, published; once more with flag when it is not 1.
    void UndoChanges(int flag);

    // The library.
    void FillClutNames();
    void OnSelchangeClutCombo();
    void OnNewClut();
    void OnDeleteClut();
    // 0 when nothing was saved (a name was asked for and not given, or the overwrite declined).
    BOOL SaveClut();
    void OnMakeDefault();
    // The preferences changed: the names are read again.
    void OnPrmFileChange(CMutationEvent& event);
    // A new table's name: not one the library has (without letter case).
    bool IsColorTableNameUnique(const std::wstring& name, bool multiColorScale) const override;

    CKyvCombo* GetClutCombo() const { return m_pCombo; }
    QPushButton* GetButton(int id) const;
    int GetPaintFlags() const { return m_nPaintFlags; }
    QRect GetPreviewRect() const { return m_rcPreview; }
    // The preview of the selected table as painted: the table inside a sunken edge.
    QImage RenderPreview() const;

    static const EVENT_CONNECTION& GetClassEventConnection();
    const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }

protected:
    void Publish() override { UpdateParams(1); }
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The settings as colour information, or nullopt after a field showed why it is refused.
    std::optional<SColorInfo> CurrentColorInfo();
    std::optional<std::wstring> AskClutName();
    void SelectClut(int index);
    void OnSaveClut();
    void UpdateClutButtons();
    // The table the preview shows for the selected entry.
    tagsCLUTInfo PreviewClut() const;

    bool m_bInitialised = false;
    SColorInfo m_colorInfo;
    SColorInfo m_colorInfoIn;
    std::optional<SColorInfo> m_pending;
    CWnd* m_pColorInfoOwner = nullptr;
    SUndo m_undo;
    tagsCLUTInfo m_backupClut;
    CClutLibrary m_library;
    // Children, owned by the widget tree.
    CKyvCombo* m_pCombo = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pMakeDefault = nullptr;
    QWidget* m_pPreviewPlace = nullptr;
    QRect m_rcPreview;
    int m_nPaintFlags = kPaintPreview;
    mutable QImage m_preview;
};
