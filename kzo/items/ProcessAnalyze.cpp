/*
 * Defines the destructor out of line, giving the class's vtable one home.
 */
#include "kzo/items/ProcessAnalyze.h"

#include "kzo/model/KzoParam.h"

CProcessAnalyze::~CProcessAnalyze() = default;
