#pragma once
// The image colour dialog: the HSV colour-wheel editor of an image's colour table in dialog
// form, with the library's colour tables to pick from and an undo of everything done since it
// opened. It applies to an analysis image frame or to the real-time image frame. User-interface
// thread only.

#include <vector>

#include <QDialog>

#include "orvane/image/HSVEditorBase.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CKyvCombo;
class IImageDisplayFrameWnd;

class CImageColorDlg : public QDialog, public CTWin, public CHSVEditorBase {
public:
    static constexpr UINT IDD = 6505;
    static constexpr int kClutComboId = 8164;
    static constexpr int kUndoId = 9434;
    // Owner kinds.
    static constexpr int kOwnerImageFrame = 0;
    static constexpr int kOwnerRealTimeFrame = 1;

    explicit CImageColorDlg(QWidget* parent = nullptr);
    ~CImageColorDlg() override;

    // The colour information to edit: start, end, direction and number of colours go into the
    // editor; the information is kept as handed in and as a working copy.
    void SetColorInfo(const SColorInfo& info);
    const SColorInfo& GetColorInfo() const { return m_colorInfo; }
    const SColorInfo& GetColorInfoHandedIn() const { return m_colorInfoIn; }
    // The frame changes go to (not owned) and its kind.
    void SetOwner(IImageDisplayFrameWnd* owner, int kind)
    {
        m_pOwner = owner;
        m_nOwnerKind = kind;
    }

    // Shows the settings, makes the wheel, strip and value bar, keeps the undo copy and fills
    // the combo; once, at the latest when first shown. FALSE when the wheel cannot be made.
    BOOL OnInitDialog();
    // 0 when a field does not validate. Flag 1 applies to the owner; 2 makes the settings the
    // display's defaults and the table the global colour table.
    int UpdateParams(int flag) override;
    // The settings of initialisation, applied (and applied to all again when the last apply
    // was to all).
    void UndoChanges();
    // A combo entry: that table into the editor, applied.
    void OnSelchangeClutCombo(int index);
    void FillClutNames();

    CKyvCombo* GetClutCombo() const { return m_pCombo; }

    // OK and Cancel belong to the dialog that holds this one when there is one.
    void accept() override;
    void reject() override;

protected:
    void Publish() override { UpdateParams(1); }
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyToOwner();
    void ApplyToAll();

    SColorInfo m_colorInfoIn;
    SColorInfo m_colorInfo;
    SUndo m_undo;
    IImageDisplayFrameWnd* m_pOwner = nullptr;
    int m_nOwnerKind = kOwnerImageFrame;
    bool m_bInitialised = false;
    bool m_bLastApplyToAll = false;
    CKyvCombo* m_pCombo = nullptr;   // owned by the widget tree
};

// Whether the colour information of a frame and the dialog's differ: any HSV component or range
// end by more than 1e-6, or the number of colours or the direction.
BOOL CompareColorInfo(const SColorInfo& a, const SColorInfo& b);
