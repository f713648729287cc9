#pragma once
// A fixture of the layering check: a header of the top folder.
#include "orvane/chart/Chart.h"
