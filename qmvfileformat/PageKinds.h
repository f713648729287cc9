#pragma once
// Every kind of data page.

#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"
