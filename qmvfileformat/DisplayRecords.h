#pragma once
// Preference, acquisition and display records that the display library, the application, image
// processing and the model library exchange and persist. This library gives them layout and copy
// semantics only; their users give the values meaning.
//
// Members are numbered by their position in the record, counting each value and each text as one
// field: nField3 is the third field, dwFields7[13] the fields 7 to 19. "dw" fields are 32-bit values
// copied as they are, whatever they hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

struct SPower {
    DWORD dwFields[19] = {};
};
static_assert(sizeof(SPower) == 76);

// Data-file preferences.
struct tagStmFile {
    std::wstring strField1;
    std::wstring strField2;
    int32_t nField3 = 0;
    int32_t nField4 = 0;
    std::wstring strField5;
    std::wstring strField6;
    std::wstring strField7;
    int32_t nField8 = 0;
    int32_t nField9 = 0;
    int32_t nField10 = 0;
    std::wstring strFields11[9];
    std::wstring strField20;
    int32_t nField21 = 0;
    std::wstring strField22;
    std::wstring strField23;
    int32_t nField24 = 0;
    std::wstring strField25;
    int32_t nField26 = 0;
    int32_t nField27 = 0;
};

// Output preferences. The export dialog reads and writes its fields by name.
struct SOutput {
    // Text-export separator: 0 tab, 1 ",", 2 blank, 3 "#".
    DWORD GetSeparatorIndex() const { return dwFields7[0]; }
    void SetSeparatorIndex(DWORD value) { dwFields7[0] = value; }
    DWORD GetHeaderSuppression() const { return dwFields7[1]; }
    void SetHeaderSuppression(DWORD value) { dwFields7[1] = value; }
    DWORD GetColumnHeading() const { return dwFields7[5]; }
    void SetColumnHeading(DWORD value) { dwFields7[5] = value; }
    DWORD GetOverlayColor() const { return dwFields7[6]; }
    void SetOverlayColor(DWORD value) { dwFields7[6] = value; }
    // 0: the size the user gives.
    DWORD GetExportSizeMode() const { return dwFields21[0]; }
    void SetExportSizeMode(DWORD value) { dwFields21[0] = value; }
    DWORD GetExportWidth() const { return dwFields21[1]; }
    void SetExportWidth(DWORD value) { dwFields21[1] = value; }
    DWORD GetExportHeight() const { return dwFields21[2]; }
    void SetExportHeight(DWORD value) { dwFields21[2] = value; }
    DWORD GetOverlay() const { return dwFields21[3]; }
    void SetOverlay(DWORD value) { dwFields21[3] = value; }

    int32_t nField1 = 0;
    int32_t nField2 = 0;
    std::wstring strFields3[4];
    DWORD dwFields7[13] = {};
    std::wstring strField20;
    DWORD dwFields21[4] = {};
};

// Oscilloscope preferences.
struct tagSScope {
    DWORD dwFields1[63] = {};
    float fField64 = 0.0f;
    float fField65 = 0.0f;
    float fFields66[7] = {};
    std::wstring strFields73[4];
    float fField77 = 0.0f;
    float fField78 = 0.0f;
    float fField79 = 0.0f;
    int32_t nField80 = 0;
    float fField81 = 0.0f;
    int32_t nField82 = 0;
    int32_t nField83 = 0;
};

// Counter preferences: two channels of the same fields.
struct tagSCounter {
    struct Channel {
        int32_t nField1 = 0;
        int32_t nField2 = 0;
        float fField3 = 0.0f;
        float fField4 = 0.0f;
        float fField5 = 0.0f;
        std::wstring strFields6[4];
        float fField10 = 0.0f;
        float fField11 = 0.0f;
    };
    Channel sChannels[2];
};

// One line of an acquisition plot.
struct tagSApLine {
    float fFields1[9] = {};
    float fField10 = 0.0f;
    float fField11 = 0.0f;
    float fField12 = 0.0f;
    DWORD dwFields13[5] = {};
    std::wstring strField18;
};

struct tagSAcqData {
    DWORD dwField1 = 0;
    std::wstring strField2;
    DWORD dwField3 = 0;
    DWORD dwField4 = 0;
    DWORD dwField5 = 0;
    std::vector<DWORD> vecField6;   // copied by value
    DWORD dwFields7[63] = {};
    DWORD dwFields70[9] = {};
};

// Acquisition plot: its data part first, then its own fields (numbered from 1 again).
struct tagSAcqPlot : tagSAcqData {
    DWORD dwFields1[4] = {};
    float fField5 = 0.0f;
    float fField6 = 0.0f;
    tagSApLine sLine7;
    tagSApLine sLines8[8];
    DWORD dwFields16[23] = {};
};

struct tagSStatusChannel {
    DWORD dwField1 = 0;
    DWORD dwField2 = 0;
};
static_assert(sizeof(tagSStatusChannel) == 8);

// Acquisition status: 156 32-bit values.
struct tagSAcqStatus {
    DWORD dwFields1[68] = {};
    tagSStatusChannel sChannels69[17];
    tagSStatusChannel sChannels86[17];
    DWORD dwFields103[20] = {};
};
static_assert(sizeof(tagSAcqStatus) == 156 * 4);

struct tagSInputChannel {
    std::wstring strField1;
    std::wstring strField2;
    float fField3 = 0.0f;
    float fField4 = 0.0f;
    int32_t nField5 = 0;
    int32_t nField6 = 0;
    int32_t nField7 = 0;
    int32_t nField8 = 0;
    int32_t nField9 = 0;
};

struct tagDeviceChan {
    std::wstring strField1;
    std::wstring strField2;
    float fField3 = 0.0f;
    float fField4 = 0.0f;
    int32_t nField5 = 0;
    float fField6 = 0.0f;
    float fField7 = 0.0f;
    int32_t nField8 = 0;
    int32_t nField9 = 0;
    int32_t nField10 = 0;
};

struct tagGraphToImage {
    std::wstring strField1;
    std::wstring strField2;
    int32_t nFields3[6] = {};
    float fField9 = 0.0f;
    int32_t nFields10[6] = {};
};

// Image output settings.
struct tagSImageOut {
    float fFields1[6] = {};
    std::wstring strField7;
    std::wstring strField8;
    DWORD dwFields9[8] = {};
    DWORD dwFields17[18] = {};
    DWORD dwFields35[18] = {};
    DWORD dwFields53[5] = {};
    float fField58 = 0.0f;
    DWORD dwField59 = 0;
    DWORD dwField60 = 0;
    float fField61 = 0.0f;
    std::wstring strField62;
    DWORD dwField63 = 0;
    DWORD dwField64 = 0;
};

// Real-time display settings.
struct tagRealDisplay {
    DWORD dwFields1[3] = {};
    tagSContrast sContrast4;
    DWORD dwFields5[16] = {};
};

struct tagSSimulate {
    DWORD dwFields[17] = {};
};
static_assert(sizeof(tagSSimulate) == 17 * 4);

struct tagSFftData {
    DWORD dwFields[413] = {};
};
static_assert(sizeof(tagSFftData) == 413 * 4);

struct tagSPlotSet {
    DWORD dwFields[27] = {};
};
static_assert(sizeof(tagSPlotSet) == 27 * 4);

// Processing settings.
struct tagSProcessData {
    float fField1 = 0.0f;
    float fField2 = 0.0f;
    DWORD dwFields3[15] = {};
    DWORD dwField18 = 0;
    DWORD dwField19 = 0;
    float fField20 = 0.0f;
    float fField21 = 0.0f;
    std::wstring strFields22[3];
    DWORD dwField25 = 0;
};

struct tagSHandshake {
    DWORD dwFields[15] = {};
};
static_assert(sizeof(tagSHandshake) == 15 * 4);
