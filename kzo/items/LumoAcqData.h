#pragma once
// The acquisition packet records are shared by every layer of the model and live in kzo/model/.

#include "kzo/model/LumoAcqData.h"
