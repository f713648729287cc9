/*
 * Hands the id and the descriptor to CKzoItem, adding no state.
 */
#include "kzo/model/KzoDescription.h"

CKzoDescription::CKzoDescription(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}

CKzoDescription::~CKzoDescription() = default;
