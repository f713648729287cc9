/*
 * Lets the user edit the lower and upper Y limit of one graph pane, with each change applied to
 * the graph at once. SetPane chooses the pane and fills the edits through Load; an edit runs
 * OnEdited, which writes the range and loads it again. The graph must be set before SetPane, or
 * the edits stay unfilled.
 */
#include "app/SetYRangeForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/BlackSkin.h"
#include "app/CompositeEditControl.h"

namespace App {

namespace {

constexpr double kLimit = 1000000.0;
constexpr double kStep = 0.02;

}  // namespace

SetYRangeForm::SetYRangeForm(QWidget* pParent) : CDialogBody(pParent)
{
    setWindowTitle(QStringLiteral("Set Y Min Max"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* pGrid = new QGridLayout(this);
    m_pMin = new CompositeEditControl(this);
    m_pMax = new CompositeEditControl(this);
    int nRow = 0;
    for (CompositeEditControl* pEdit : {m_pMin, m_pMax}) {
        pEdit->SetDecimals(2);
        pEdit->SetMinMax(-kLimit, kLimit);
        pEdit->SetIncrement(kStep);
        pEdit->setMinimumWidth(160);
        const bool bMinimum = pEdit == m_pMin;
        // Each handler carries its own copy of bMinimum, so one OnEdited serves both ends.
        pEdit->AddValueChangedHandler([this, bMinimum](CompositeEditControl&, double dValue) { OnEdited(bMinimum, dValue); });
        pGrid->addWidget(new QLabel(bMinimum ? QStringLiteral("Y Minimum Value:") : QStringLiteral("Y Maximum Value:"), this),
                         nRow, 0);
        pGrid->addWidget(pEdit, nRow++, 1);
    }
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    pGrid->addWidget(m_pClose, nRow, 1, Qt::AlignRight);
    // There is no OK button to connect, as nothing waits for confirmation.
    ConnectOkCancel(nullptr, m_pClose);
    ApplyBlackSkin(*this);
}

void SetYRangeForm::SetPane(int nPane)
{
    m_nPane = nPane;
    if (m_pGraph == nullptr)
        return;
    const std::wstring* pUnit = m_pGraph->GetTracel().GetYAxisUnit(nPane, 0);
    for (CompositeEditControl* pEdit : {m_pMin, m_pMax})
        pEdit->SetUnit(pUnit != nullptr ? *pUnit : std::wstring());
    Load();
}

void SetYRangeForm::Load()
{
    double dMin = 0.0;
    double dMax = 0.0;
    if (m_pGraph == nullptr || m_pGraph->GetTracel().GetYRange(m_nPane, dMin, dMax) == 0)
        return;
    // Filling the edits can raise their change handlers. The flag makes OnEdited ignore these,
    // which would otherwise write a half-loaded range back.
    m_bLoading = true;
    m_pMin->SetValue(dMin);
    m_pMax->SetValue(dMax);
    m_bLoading = false;
}

void SetYRangeForm::OnEdited(bool bMinimum, double dValue)
{
    if (m_bLoading || m_pGraph == nullptr)
        return;
    CTracel& tracel = m_pGraph->GetTracel();
    double dMin = 0.0;
    double dMax = 0.0;
    // The current range supplies the end that was not edited: with -1 to 1, a new maximum of 2.5
    // gives -1 to 2.5.
    if (tracel.GetYRange(m_nPane, dMin, dMax) == 0)
        return;
    (bMinimum ? dMin : dMax) = dValue;
    tracel.SetYRange(m_nPane, dMin, dMax);
    // Shows the range the graph now holds, which need not be the one typed.
    Load();
    tracel.UpdateData();
    m_pGraph->UpdateDisplay();
}

void SetYRangeForm::Register()
{
    COscilloscopeGraph::SetYRangeDialogCreator([](COscilloscopeGraph& window) -> std::unique_ptr<IYRangeDialog> {
        auto pDialog = std::make_unique<SetYRangeForm>(&window);
        pDialog->SetOscilloscopeGraph(&window);
        return pDialog;
    });
}

}  // namespace App
