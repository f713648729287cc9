#pragma once
// The sweep pages' "Procedure Config Window": one combo per procedure button, each offering "None"
// and every open "Spectroscopy" procedure by its space name. Modeless; OK hands each combo's
// choice to its page, Cancel only closes. User-interface thread only.

#include <functional>
#include <vector>

#include <QDialog>

#include "orvane/controls/DialogBody.h"
#include "platform/Guid.h"

class QComboBox;
class QPushButton;

namespace App {
class CKzoModelDiagram;
}  // namespace App

class CSweepProcConfigDlg : public CDialogBody {
public:
    static constexpr const wchar_t* kTitle = L"Procedure Config Window";

    struct SRow {
        UINT nComboId = 0;
        const wchar_t* pszCaption = L"";
    };
    CSweepProcConfigDlg(UINT templateId, std::vector<SRow> rows, QWidget* pParent = nullptr);

    UINT GetTemplateId() const { return m_nTemplateId; }
    // Every combo emptied, "None" first and selected, then each model, selected in the combo
    // whose current GUID it has.
    void Fill(const std::vector<App::CKzoModelDiagram*>& models, const std::vector<GUID>& current);
    // The model chosen in the combo, null for "None" or an unknown id.
    App::CKzoModelDiagram* GetChosen(UINT nComboId) const;
    QComboBox* GetCombo(UINT nComboId) const;
    QPushButton* GetOkButton() const { return m_pOk; }
    QPushButton* GetCancelButton() const { return m_pCancel; }
    void SetOnOk(std::function<void()> onOk) { m_onOk = std::move(onOk); }

    void OnOK() override;
    void OnCancel() override { hide(); }

private:
    UINT m_nTemplateId;
    std::vector<SRow> m_rows;
    std::vector<QComboBox*> m_combos;   // children, in the rows' order
    std::vector<App::CKzoModelDiagram*> m_models;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::function<void()> m_onOk;
};

// The frequency sweep's dialog: coarse sweep, measure peak, set frequency, unwrap phase.
class CGraphFrequencySweepConfigDlg : public CSweepProcConfigDlg {
public:
    static constexpr UINT IDD = 122;
    static constexpr UINT IDC_COARSE_SWEEP = 10381;
    static constexpr UINT IDC_MEASURE_PEAK = 10384;
    static constexpr UINT IDC_SET_FREQUENCY = 10386;
    static constexpr UINT IDC_UNWRAP_PHASE = 10387;
    explicit CGraphFrequencySweepConfigDlg(QWidget* pParent = nullptr);
};
