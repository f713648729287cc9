#pragma once
// The base of every window of the system: the diagram window, the display library's windows and
// the application's derive from it and reach one another through the CWnd services.

#include "zam/Wnd.h"

class CTWin : public CWnd {
public:
    CTWin();
    ~CTWin() override;
};
