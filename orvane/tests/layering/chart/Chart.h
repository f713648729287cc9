#pragma once
// A fixture of the layering check: a header that includes a lower folder, as it may.
#include "orvane/foundation/Node.h"
