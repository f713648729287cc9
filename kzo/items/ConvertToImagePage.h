#pragma once
// The image page converter (kItemConvertToImagePage): reads the status word the controller sends
// with every data sample, collects the samples of each line (or pixel, when the scan stops on every
// pixel), resamples a line of any length to the page's points per line, writes it into the forward
// or reverse page, records each line's or pixel's time in the history, and saves, completes and
// renews the pages at the end of every frame.
//
// It reads the status signal stored on the status pin when the data signal arrives, so the
// acquisition path must store a packet's status channel before its data channel.

#include <cstdint>
#include <vector>

#include "kzo/items/ConvertToImagePageBase.h"

// Status word bits of an image sample.
inline constexpr int32_t KZO_STATUS_FORWARD_LINE = 0x4;
inline constexpr int32_t KZO_STATUS_REVERSE_LINE = 0x8;
inline constexpr int32_t KZO_STATUS_IGNORE = 0x20000;
inline constexpr int32_t KZO_STATUS_IMAGE = 0x40000;
inline constexpr int32_t KZO_STATUS_FORWARD_PIXEL = 0x100000;
inline constexpr int32_t KZO_STATUS_REVERSE_PIXEL = 0x200000;
inline constexpr int32_t KZO_STATUS_FRAME_END = 0x400000;

class CConvertToImagePage : public CConvertToImagePageBase {
public:
    CConvertToImagePage() = default;
    CConvertToImagePage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToImagePageBase(nID, pInfo) {}
    CConvertToImagePage(const CConvertToImagePage& other) = default;
    CConvertToImagePage& operator=(const CConvertToImagePage& other) = default;
    ~CConvertToImagePage() override;

    virtual void UpdateLineData(uint64_t ullTimeStamp);
    virtual void Initialize();
    virtual void AddPixelTimeStampHistory(bool bForward, uint64_t ullTime, bool bBefore);
    virtual bool IsStartNewPage(bool bFrameEnd);
    virtual CImageDataPage* GetKyvPage() const;
    virtual int32_t GetPageOffset() const;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnProcedureStart() override;
    void OnScanComplete() override;
    void SavePages() override;
    EKzoPinType GetConvert2ImageInputPinType(EConvert2ImagePin ePin) override;
    EKzoPinType GetConvert2ImageOutputPinType(EConvert2ImagePin ePin) override;
    bool IsImageStatusBitEnabled(int32_t nStatus) override;

    // Sx = n(n+1)/2, Sxx = n(n+1)(2n+1)/6, Det = n Sxx - Sx^2.
    static void GetLinearRegressionParams(uint32_t n, int64_t& nSx, int64_t& nSxx, int64_t& nDet);

protected:
    void LinebyLinePageUpdate();
    void PixelByPixelPageUpdate();
    // Resamples the collected samples into the line buffer and writes the line.
    void UpdatePageLineData(bool bFrameEnd, uint64_t ullTimeStamp);
    // True when it handed a line on or ended the scan, which can change the pages.
    bool UpdatePagePixelData(bool bForceLineEnd, bool bFrameEnd, uint64_t ullTimeStamp);
    // The fitted value at the window centre of n samples spaced by the given step.
    int32_t GetAveragedPixelData(double dCentre, double dStart, double dSpacing, uint32_t n, int64_t nSx,
                                 int64_t nSxx, int64_t nDet) const;
    int32_t GetCurPagePixelNo() const;
    // The samples of the line or pixel being collected.
    std::vector<int32_t> m_vecSamples;

private:
    // The line and pixel paths: the same walk over the status and data blocks, with the line or
    // the pixel bits marking the direction.
    void UpdatePagesFromBlocks(bool bPixelMode);
    // The sample's index, kept inside the collected samples.
    int32_t SampleAt(double dPosition) const;
    bool IsOwnImageSample(int32_t nStatus) const;
};
