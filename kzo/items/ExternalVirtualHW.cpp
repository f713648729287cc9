/*
 * Holds only the destructor, which adds no cleanup of its own.
 */
#include "kzo/items/ExternalVirtualHW.h"

CExternalVirtualHW::~CExternalVirtualHW() = default;
