/*
 * Links combo rows to procedure spaces by index: entry 0 is "None" and entry n + 1 is m_spaces[n],
 * so the list and the combos must change together. SetChoices fills both, and until it has run
 * GetChosen returns null for every role.
 */
#include "app/PLLProcedureConfigForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace App {

namespace {

// As the form has always shown them, "Feeback" included.
constexpr const char* kRoleTexts[] = {"PLL On",         "PLL Off",         "Lock Guard On",  "Lock Guard Off",
                                      "Constant Drive", "Constant Signal", "Freq. Feeback", "Ampl. Feedback"};

}  // namespace

CPLLProcedureConfigForm::CPLLProcedureConfigForm(QWidget* pParent) : CDialogBody(pParent)
{
    setWindowTitle(QString::fromWCharArray(kTitle));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowMaximizeButtonHint);
    auto* pGrid = new QGridLayout(this);
    // The loop index is role, text index and grid row at once, so the texts must keep the order of
    // ERole and have one entry per role.
    for (int i = 0; i < kRoleCount; ++i) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(kRoleTexts[i]), this), i, 0);
        m_combos[i] = new QComboBox(this);
        m_combos[i]->setMinimumWidth(160);
        pGrid->addWidget(m_combos[i], i, 1);
    }
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pGrid->addLayout(pButtons, kRoleCount, 0, 1, 2);
    pGrid->setSizeConstraint(QLayout::SetFixedSize);
    ConnectOkCancel(m_pOk, m_pCancel);
}

void CPLLProcedureConfigForm::SetChoices(std::vector<CKzoModelDiagram*> spaces,
                                         const std::array<GUID, kRoleCount>& current)
{
    m_spaces = std::move(spaces);
    for (int i = 0; i < kRoleCount; ++i) {
        QComboBox& combo = *m_combos[i];
        combo.clear();
        combo.addItem(QStringLiteral("None"));
        // Stays 0, "None", when the role has no GUID or its GUID matches no offered space. A match
        // at n = 2 selects entry 3; if two spaces share the GUID, the later one wins.
        int nSelected = 0;
        for (size_t n = 0; n < m_spaces.size(); ++n) {
            combo.addItem(QString::fromStdWString(m_spaces[n]->GetTitle()));
            if (current[i] != GUID{} && m_spaces[n]->GetGUID() == current[i])
                nSelected = static_cast<int>(n) + 1;
        }
        combo.setCurrentIndex(nSelected);
    }
}

CKzoModelDiagram* CPLLProcedureConfigForm::GetChosen(ERole eRole) const
{
    // An empty combo gives -1, which ends as null like "None". With three spaces, index 3 gives
    // m_spaces[2].
    const int nIndex = m_combos[eRole]->currentIndex();
    return nIndex >= 1 && static_cast<size_t>(nIndex) <= m_spaces.size() ? m_spaces[nIndex - 1] : nullptr;
}

}  // namespace App
