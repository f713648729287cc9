#pragma once
// The dialogs of the main frame's two-window operations: the factor of A + c·B (or A − c·B)
// and the size of the 2-D histogram. Calculate runs the frame's operation with the values shown;
// OK runs it when Calculate has not. The frame opens them from its creator table and owns them.
// User-interface thread only.

#include <memory>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"

class COrqMDIFrameWnd;
class QComboBox;
class QPushButton;
class QVBoxLayout;

class CTwoWindowOperationDlg : public CDialogBody {
public:
    static constexpr int IDC_CALCULATE = 8798;

    CTwoWindowOperationDlg(COrqMDIFrameWnd* frame, QWidget* parent = nullptr);
    // The values stored and the operation run; the second and later calls after a run do nothing.
    void OnAccepted();
    void OnCalculate();
    void OnOK() override;
    QPushButton* GetCalculateButton() const { return m_pCalculate; }

protected:
    // After the rows: Calculate, OK, Cancel.
    void AddButtons();
    virtual void StoreValues() = 0;
    virtual void Perform(COrqMDIFrameWnd& frame) = 0;

    COrqMDIFrameWnd* m_pFrame;        // the frame that opened the dialog and outlives it
    QVBoxLayout* m_pLayout = nullptr; // Qt children from here
    QPushButton* m_pCalculate = nullptr;
    bool m_bRan = false;
};

class CImageScaledSumDlg : public CTwoWindowOperationDlg {
public:
    static constexpr int kTemplateId = 15;
    static constexpr int IDC_FACTOR = 6788;

    // The difference takes the factor as a subtraction.
    CImageScaledSumDlg(COrqMDIFrameWnd* frame, bool difference, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    CKyvEditEx& GetFactorEdit() { return m_factor; }
    // The factor used: 0 becomes 0.01 for the sum and -0.01 for the difference.
    float GetFactor() const;
    static std::unique_ptr<QWidget> Create(SOrqChildRequest& request);

protected:
    void StoreValues() override;
    void Perform(COrqMDIFrameWnd& frame) override;

private:
    CKyvEditEx m_factor;
    bool m_bDifference;
};

class C2DHistogramDlg : public CTwoWindowOperationDlg {
public:
    static constexpr int kTemplateId = 1;
    static constexpr int IDC_MODE = 9195;

    explicit C2DHistogramDlg(COrqMDIFrameWnd* frame, QWidget* parent = nullptr);
    QComboBox* GetModeCombo() const { return m_pMode; }
    static std::unique_ptr<QWidget> Create(SOrqChildRequest& request);

protected:
    void StoreValues() override;
    void Perform(COrqMDIFrameWnd& frame) override;

private:
    QComboBox* m_pMode = nullptr;
};
