#pragma once
// The spectroscopy pages of an image's data file: the pages of spectra taken at positions on
// the image, found through the page groups of the file the image was read from.

#include <memory>

class CKyvPage;

namespace fotrix {

// Results of LoadSpectralPage.
constexpr int kSpectraNone = 0;          // no page of that index (or an image never saved)
constexpr int kSpectraFound = 1;         // pOut holds a copy of the page
constexpr int kSpectraNoneInFile = 2;    // the file holds no spectroscopy pages
constexpr int kSpectraUnreadable = 3;    // the file could not be read, or the page not copied

// Opens the image's data file anew and gives a same-identity copy of the nIndex-th spectroscopy
// page of the image's group. pOut is reset first.
int LoadSpectralPage(CKyvPage* pPage, std::unique_ptr<CKyvPage>& pOut, int nIndex);

}   // namespace fotrix
