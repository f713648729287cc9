#pragma once
// Names of the positions of the shared image-processing settings (tagSProcessData), numbered
// 1 to 25 in record order as the processing dialogs count them. Readers and writers use these
// names instead of the record's positional members; the integer fields are read as signed.

#include <cstdint>

#include "qmvfileformat/DisplayRecords.h"

namespace fotrix::processdata {

// Floats.
constexpr int kCorrelationThreshold = 1;   // template correlation threshold (default 40.0)
constexpr int kCombineFactor = 2;          // factor c of A + c·B (default 1.0)
constexpr int kFlatteningThreshold = 20;   // flattening: share of the mean residual (default 0.9)
constexpr int kDriftTimeConstant = 21;     // drift correction, percent of a line (default 5.0)

// Integers.
constexpr int kUnusedInt3 = 3;                    // default 0
constexpr int kHistogram2DSizeExponent = 4;       // 2-D histogram of 32 << e bins a side (default 1: 64)
constexpr int kAverageMode = 5;                   // 0 plain, 1 local maxima, 2 local minima (default 0)
constexpr int kLocalHalfWidth = 6;                // local-extremum window half-width in pixels (default 3)
constexpr int kZeroLevelMethod = 7;               // reference level of the zero-level filter (default 0)
constexpr int kUnusedInt8 = 8;                    // default 1
constexpr int kUnusedInt9 = 9;                    // default 1
constexpr int kUnusedInt10 = 10;                  // default 9
constexpr int kUnusedInt11 = 11;                  // default 20
constexpr int kUnusedInt12 = 12;                  // default 1
constexpr int kSlopeFilterWindow = 13;            // slope images: window index k, 2k + 3 points (default 0)
constexpr int kUnusedInt14 = 14;                  // default 0
constexpr int kFlatteningDerivativeWindow = 15;   // flattening: derivative window index (default 0)
constexpr int kSmoothingWindowChoice = 16;        // line format: smoothing window c, 2c + 3 points (default 4)
constexpr int kDerivativeWindowChoice = 17;       // line format: derivative window c, 2c + 3 points (default 4)
constexpr int kScanSmoothingWindow = 18;          // scan-line smoothing window index (default 10)
constexpr int kUnusedInt19 = 19;                  // default 9
constexpr int kUnusedInt25 = 25;                  // default 0

// Texts.
constexpr int kExternalProgram = 22;     // default "myprog.exe"
constexpr int kExternalArguments = 23;   // default "1 50 test"
constexpr int kExternalTempFile = 24;    // default "temp.wz2"

// The integer at a position 3..19 or 25; 0 for any other position.
int32_t GetInt(const tagSProcessData& data, int nPosition);
// Sets the integer at a position 3..19 or 25; other positions change nothing.
void SetInt(tagSProcessData& data, int nPosition, int32_t nValue);
// The float at position 1, 2, 20 or 21; 0 for any other position.
float GetFloat(const tagSProcessData& data, int nPosition);
void SetFloat(tagSProcessData& data, int nPosition, float fValue);

}   // namespace fotrix::processdata
