/*
 * Hands the base dialog two procedure captions, each with its control id.
 */
#include "app/GraphFiberSweepProcConfigDlg.h"

CGraphFiberSweepProcConfigDlg::CGraphFiberSweepProcConfigDlg(QWidget* pParent)
    : CSweepProcConfigDlg(IDD, {{IDC_FIBER_SWEEP, L"Fiber Sweep"}, {IDC_SELECT_SETPOINT, L"Select Setpoint"}}, pParent)
{
}
