/*
 * Builds a modeless grid of captioned combos from a table of rows and translates between a combo's
 * index and a procedure model. Position ties the data together: row i, combo i and entry i of the
 * current GUIDs belong to each other. Fill keeps its own copy of the model list and GetChosen
 * reads the choice back against that copy, so Fill has to run before a choice can name a model.
 */
#include "app/SweepProcConfigDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/KzoModelDiagram.h"
#include "orvane/controls/ControlCodes.h"

CSweepProcConfigDlg::CSweepProcConfigDlg(UINT templateId, std::vector<SRow> rows, QWidget* pParent)
    : CDialogBody(pParent), m_nTemplateId(templateId), m_rows(std::move(rows))
{
    setWindowTitle(QString::fromWCharArray(kTitle));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowMaximizeButtonHint);
    setModal(false);
    auto* pGrid = new QGridLayout(this);
    int nRow = 0;
    for (const SRow& row : m_rows) {
        pGrid->addWidget(new QLabel(QString::fromWCharArray(row.pszCaption), this), nRow, 0);
        auto* pCombo = new QComboBox(this);
        pCombo->setMinimumWidth(180);
        SetControlId(pCombo, static_cast<int>(row.nComboId));
        pGrid->addWidget(pCombo, nRow, 1);
        m_combos.push_back(pCombo);
        ++nRow;
    }
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pGrid->addLayout(pButtons, nRow, 0, 1, 2);
    pGrid->setSizeConstraint(QLayout::SetFixedSize);
    ConnectOkCancel(m_pOk, m_pCancel);
}

void CSweepProcConfigDlg::Fill(const std::vector<App::CKzoModelDiagram*>& models, const std::vector<GUID>& current)
{
    // The pointers are copied but not owned, and GetChosen hands them out again, so the list has
    // to be filled afresh once a model goes away.
    m_models = models;
    for (size_t i = 0; i < m_combos.size(); ++i) {
        QComboBox& combo = *m_combos[i];
        combo.clear();
        combo.addItem(QStringLiteral("None"));
        int nSelected = 0;
        // A list shorter than the rows counts as zero GUIDs, which leave the combo on "None".
        const GUID guid = i < current.size() ? current[i] : GUID{};
        for (size_t n = 0; n < m_models.size(); ++n) {
            combo.addItem(QString::fromStdWString(m_models[n]->GetSpaceName()));
            // "None" takes item 0, so model n sits at item n + 1: a match at n = 2 selects item 3.
            if (guid != GUID{} && m_models[n]->GetGUID() == guid)
                nSelected = static_cast<int>(n) + 1;
        }
        combo.setCurrentIndex(nSelected);
    }
}

QComboBox* CSweepProcConfigDlg::GetCombo(UINT nComboId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].nComboId == nComboId)
            return m_combos[i];
    }
    return nullptr;
}

App::CKzoModelDiagram* CSweepProcConfigDlg::GetChosen(UINT nComboId) const
{
    const QComboBox* pCombo = GetCombo(nComboId);
    const int nIndex = pCombo != nullptr ? pCombo->currentIndex() : 0;
    // With three models, item 3 gives m_models[2]; item 0 and the -1 of an empty combo give null.
    return nIndex >= 1 && static_cast<size_t>(nIndex) <= m_models.size() ? m_models[nIndex - 1] : nullptr;
}

void CSweepProcConfigDlg::OnOK()
{
    if (m_onOk)
        m_onOk();
    hide();
}

CGraphFrequencySweepConfigDlg::CGraphFrequencySweepConfigDlg(QWidget* pParent)
    : CSweepProcConfigDlg(IDD,
                          {{IDC_COARSE_SWEEP, L"Coarse Sweep"},
                           {IDC_MEASURE_PEAK, L"Measure Peak"},
                           {IDC_SET_FREQUENCY, L"Set Frequency"},
                           {IDC_UNWRAP_PHASE, L"Unwrap Phase"}},
                          pParent)
{
}
