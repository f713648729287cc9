#pragma once
// The drift stored with the curves of a spectroscopy page: one 28-byte record per curve in the
// page, and the drift image taken with each curve in the page's data file. The drift pages show
// these. The file is opened for reading only; a record or image that is not there gives nothing.
// User-interface thread only.

#include <memory>
#include <optional>

class CKyvPage;

struct SCurveDrift {
    float fTime = 0.0F;     // seconds, bytes 0-3 of the record
    float fXDrift = 0.0F;   // metres, bytes 12-15
    float fYDrift = 0.0F;   // metres, bytes 16-19
};

// The drift record at index of a spectra page; none for another page or an index outside its records.
std::optional<SCurveDrift> GetCurveDriftRecord(const CKyvPage* page, int index);

struct SCurveDriftImage {
    std::unique_ptr<CKyvPage> pImage;   // the drift image page, the caller's
    SCurveDrift drift;
};

// The drift image and record of curve index (from 0) of page, read from the WZ4 file the page
// names. None when the index is outside the page's records (checked before the file is opened),
// the file cannot be opened or is no WZ4 file, or it holds no such image.
std::optional<SCurveDriftImage> ReadCurveDrift(const CKyvPage* page, int index);
