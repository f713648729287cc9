// A fixture of the layering check: its one upward include, a header of a higher folder.
#include "orvane/foundation/Node.h"

#include "orvane/chart/Chart.h"
