#pragma once
// The signal record is shared by every layer of the model and lives in kzo/model/.

#include "kzo/model/Signal.h"
