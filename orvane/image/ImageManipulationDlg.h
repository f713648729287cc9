#pragma once
// The tree dialog of the image colour and image transform dialogs: a tree on the left picks
// "Color Range" or "Transformation", the chosen dialog shows beside it. Both work on the owner's
// contrast and colour information. User-interface thread only.

#include <QDialog>

#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CImageColorDlg;
class CImageTransformDlg;
class IImageDisplayFrameWnd;
class QPushButton;
class QTreeWidget;

class CImageManipulationDlg : public QDialog, public CTWin {
public:
    static constexpr UINT IDD = 8904;
    static constexpr int kTreeId = 6840;
    static constexpr int kPlaceId = 8068;
    static constexpr int kCloseId = 44000;
    static constexpr int kApplyToAllId = 8073;
    static constexpr int kUndoId = 9434;
    static constexpr UINT kCannotCreateStringId = 6393;
    static constexpr int kColorRange = 0;
    static constexpr int kTransformation = 1;

    explicit CImageManipulationDlg(QWidget* parent = nullptr);
    ~CImageManipulationDlg() override;

    void SetContrast(const tagSContrast& contrast) { m_contrast = contrast; }
    const tagSContrast& GetContrast() const { return m_contrast; }
    // The frame both dialogs apply to (not owned); kind as the colour dialog counts it.
    void SetOwner(IImageDisplayFrameWnd* owner, int kind)
    {
        m_pOwner = owner;
        m_nOwnerKind = kind;
    }
    // Start, end, direction and number of colours for the colour dialog, which keeps the
    // information as handed in and a working copy.
    void SetColorInfo(const SColorInfo& info);

    // Hands contrast and owner to both dialogs, makes them (a message when one cannot be made),
    // fills the tree with "Color Range" selected and shows it. Once, at the latest when shown.
    BOOL OnInitDialog();
    // 0 "Color Range", 1 "Transformation".
    void SelectPage(int page);
    int GetSelectedPage() const { return m_nSelected; }
    // UpdateParams (2) of the selected dialog; that dialog is shown when it refuses.
    void OnApplyToAll();
    void OnUndo();
    void OnHelp();

    // OK: "Transformation" applies its contrast to the owner, "Color Range" validates.
    void accept() override;

    CImageColorDlg* GetColorDlg() const { return m_pColorDlg; }
    CImageTransformDlg* GetTransformDlg() const { return m_pTransformDlg; }
    QTreeWidget* GetTree() const { return m_pTree; }
    QPushButton* GetButton(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    tagSContrast m_contrast;
    SColorInfo m_colorInfo;
    IImageDisplayFrameWnd* m_pOwner = nullptr;
    int m_nOwnerKind = 0;
    int m_nSelected = kColorRange;
    bool m_bInitialised = false;
    // Children, owned by the widget tree.
    QTreeWidget* m_pTree = nullptr;
    QWidget* m_pPlace = nullptr;
    CImageColorDlg* m_pColorDlg = nullptr;
    CImageTransformDlg* m_pTransformDlg = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pApplyToAll = nullptr;
    QPushButton* m_pUndo = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pHelp = nullptr;
};
