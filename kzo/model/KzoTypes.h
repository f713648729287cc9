#pragma once
// Item kinds and pin kinds are numbers that the descriptors fix; the model compares them as
// numbers, so they are plain 32-bit signed integers rather than lists of names.

#include <cstdint>

using EKzoItemType = int32_t;
using EKzoPinType = int32_t;
