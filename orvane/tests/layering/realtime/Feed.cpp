// A fixture of the layering check: a source of the top that includes its own and lower folders.
#include "orvane/chart/Chart.h"
#include "orvane/foundation/Node.h"
#include "orvane/realtime/Feed.h"
