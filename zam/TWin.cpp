#include "zam/TWin.h"

CTWin::CTWin() = default;

CTWin::~CTWin() = default;
