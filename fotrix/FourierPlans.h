#pragma once
// The FFTW transforms behind the image library's Fourier tools. Plans are made once per size,
// kind and alignment, under one planner lock (FFTW's planner is not thread-safe), and kept for
// the life of the process; executing them is safe from any thread.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace fotrix {

// Memory from FFTW's allocator, aligned as its fastest plans want.
class CFourierBuffer {
public:
    CFourierBuffer() = default;
    // Uninitialised room for nFloats floats; Data() is null when memory is short.
    explicit CFourierBuffer(std::size_t nFloats);
    CFourierBuffer(CFourierBuffer&& other) noexcept
        : m_pData(std::move(other.m_pData)), m_nFloats(std::exchange(other.m_nFloats, 0))
    {
    }
    CFourierBuffer& operator=(CFourierBuffer&& other) noexcept
    {
        m_pData = std::move(other.m_pData);
        m_nFloats = std::exchange(other.m_nFloats, 0);
        return *this;
    }
    float* Data() const { return m_pData.get(); }
    std::complex<float>* Complex() const { return reinterpret_cast<std::complex<float>*>(m_pData.get()); }
    std::size_t Size() const { return m_nFloats; }

private:
    struct Deleter {
        void operator()(float* p) const;
    };
    std::unique_ptr<float, Deleter> m_pData;
    std::size_t m_nFloats = 0;
};

// Work space reused by the transforms of one thread: a lease of at least nFloats floats from one
// of kSlots per-thread slots, given back when the lease ends (large ones are freed instead).
class CFourierScratch {
public:
    static constexpr int kSlots = 4;
    CFourierScratch(int nSlot, std::size_t nFloats);
    ~CFourierScratch();
    CFourierScratch(const CFourierScratch&) = delete;
    CFourierScratch& operator=(const CFourierScratch&) = delete;
    // Null when memory is short.
    float* Data() const { return m_buffer.Data(); }
    std::complex<float>* Complex() const { return m_buffer.Complex(); }

private:
    int m_nSlot;
    CFourierBuffer m_buffer;
};

// How hard FFTW looks for the fastest plan. Measured plans time candidate algorithms once per
// size (seconds for large images) and may round differently from estimated ones; tools whose
// numbers are compared bit for bit keep to estimated plans.
enum class EFourierPlanning { Estimate, Measure };

class CFourierPlans {
public:
    // In-place complex transform of interleaved (re, im) floats over the dimensions (slowest
    // first), unnormalised; nSign +1 uses exp(+i 2 pi j k / N), -1 exp(-i ...). False when a
    // dimension is below 1 or the plan cannot be made.
    static bool Complex(float* pData, std::span<const int> dims, int nSign);
    // nWidth x nHeight reals (rows of nWidth) to nHeight rows of nWidth/2 + 1 complex values, in
    // FFTW's order and sign (exp(-i ...)). nWidth must be even.
    static bool RealToHalf(const float* pReal, std::complex<float>* pHalf, int nWidth, int nHeight,
                           EFourierPlanning planning = EFourierPlanning::Estimate);
    // The way back (exp(+i ...), unnormalised), reading a Hermitian half plane; pHalf is used as
    // work space and destroyed.
    static bool HalfToReal(std::complex<float>* pHalf, float* pReal, int nWidth, int nHeight,
                           EFourierPlanning planning = EFourierPlanning::Estimate);
};

// Makes the kx = 0 and kx = W/2 columns of a half plane in FFTW's sign Hermitian so that a
// complex-to-real transform gives what the classic recombination of a real two-dimensional
// FFT gives for them: both columns are first combined into one complex column Z(ky), as that
// recombination does, and then split again into the two Hermitian columns that combine to the
// same Z. A Hermitian half plane is left as it is (up to rounding).
void MakeEdgeColumnsHermitian(std::complex<float>* pHalf, int nWidth, int nHeight);

}   // namespace fotrix
