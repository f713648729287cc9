#pragma once
// The fibre sweep's "Procedure Config Window": the fibre-sweep and select-setpoint procedures.
// User-interface thread only.

#include "app/SweepProcConfigDlg.h"

class CGraphFiberSweepProcConfigDlg : public CSweepProcConfigDlg {
public:
    static constexpr UINT IDD = 124;
    static constexpr UINT IDC_FIBER_SWEEP = 59473;
    static constexpr UINT IDC_SELECT_SETPOINT = 59474;
    explicit CGraphFiberSweepProcConfigDlg(QWidget* pParent = nullptr);
};
