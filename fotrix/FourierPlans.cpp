/*
 * Runs single-precision FFTW transforms on the caller's arrays. Each CFourierPlans call checks its
 * arguments, describes the transform in an SPlanKey, gets the plan from the locked cache and
 * executes it after the lock is released. A cached plan may have been made with other arrays,
 * which is why alignment is part of the key. CFourierScratch lends work memory per thread, and
 * MakeEdgeColumnsHermitian prepares a half plane for the transform back to reals.
 */
#include "fotrix/FourierPlans.h"

#include <fftw3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace fotrix {
namespace {

enum class EPlanKind { Complex, RealToHalf, HalfToReal };

struct SPlanKey {
    EPlanKind kind;
    std::vector<int> dims;
    int nSign;
    bool bUnaligned;
    EFourierPlanning planning = EFourierPlanning::Estimate;

    // Both ties must list every member: one left out would let two different transforms share a
    // plan.
    bool operator<(const SPlanKey& o) const
    {
        return std::tie(kind, dims, nSign, bUnaligned, planning) <
               std::tie(o.kind, o.dims, o.nSign, o.bUnaligned, o.planning);
    }
};

// The kept plans; destroyed with the library so that nothing is left behind at exit.
class CFourierPlanCache {
public:
    ~CFourierPlanCache()
    {
        // The plans go first, because fftwf_cleanup leaves existing plans undefined.
        for (auto& [key, plan] : m_plans)
            fftwf_destroy_plan(plan);
        fftwf_cleanup();
    }

    // The plan of that key, made by make(flags); null when FFTW cannot make one. An estimated
    // plan neither reads nor writes the arrays it is made with; a measured one overwrites them,
    // so make must then plan on arrays of its own.
    template <typename MakePlan>
    fftwf_plan Get(const SPlanKey& key, MakePlan make)
    {
        // Held while planning too, so two threads asking for one key make one plan, and a long
        // measurement delays other requests.
        std::lock_guard lock(m_mutex);
        auto it = m_plans.find(key);
        if (it != m_plans.end())
            return it->second;
        const bool measure = key.planning == EFourierPlanning::Measure;
        const unsigned flags = (measure ? FFTW_MEASURE : FFTW_ESTIMATE) | (key.bUnaligned ? FFTW_UNALIGNED : 0u);
        fftwf_plan plan = make(flags);
        // What the measurement learnt would otherwise steer later estimated plans of the same
        // transforms, whose numbers then depended on what ran before them.
        if (measure)
            fftwf_forget_wisdom();
        if (plan != nullptr)
            m_plans.emplace(key, plan);
        return plan;
    }

private:
    std::mutex m_mutex;
    std::map<SPlanKey, fftwf_plan> m_plans;
};

CFourierPlanCache& FourierPlanCache()
{
    static CFourierPlanCache cache;
    return cache;
}

bool FourierUnaligned(const void* a, const void* b)
{
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(a))) != 0 ||
           fftwf_alignment_of(static_cast<float*>(const_cast<void*>(b))) != 0;
}

bool FourierRealSizeOk(int nWidth, int nHeight)
{
    return nWidth >= 2 && nHeight >= 1 && nWidth % 2 == 0;
}


}   // namespace

void CFourierBuffer::Deleter::operator()(float* p) const { fftwf_free(p); }

// m_nFloats is set from m_pData, which must therefore stay declared first. After a failed
// allocation the size is 0.
CFourierBuffer::CFourierBuffer(std::size_t nFloats)
    : m_pData(static_cast<float*>(fftwf_malloc(nFloats * sizeof(float)))), m_nFloats(m_pData ? nFloats : 0)
{
}

namespace {
// Scratch kept between transforms up to 64 MB a slot.
constexpr std::size_t kFourierScratchKeep = std::size_t{16} << 20;
thread_local CFourierBuffer t_fourierScratch[CFourierScratch::kSlots];
}   // namespace

// Moves the kept buffer out when it is large enough, so a second lease of that slot on the same
// thread gets memory of its own. An invalid slot number counts as 0.
CFourierScratch::CFourierScratch(int nSlot, std::size_t nFloats)
    : m_nSlot(nSlot >= 0 && nSlot < kSlots ? nSlot : 0)
{
    CFourierBuffer& kept = t_fourierScratch[m_nSlot];
    if (kept.Data() != nullptr && kept.Size() >= nFloats)
        m_buffer = std::move(kept);
    else
        m_buffer = CFourierBuffer(nFloats);
}

// The larger buffer wins the slot. After leases of 1000 and then 5000 floats, the 5000 replace the
// kept 1000, and a later lease of 2000 reuses them.
CFourierScratch::~CFourierScratch()
{
    CFourierBuffer& kept = t_fourierScratch[m_nSlot];
    if (m_buffer.Data() != nullptr && m_buffer.Size() <= kFourierScratchKeep && m_buffer.Size() > kept.Size())
        kept = std::move(m_buffer);
}

bool CFourierPlans::Complex(float* pData, std::span<const int> dims, int nSign)
{
    if (pData == nullptr || dims.empty())
        return false;
    for (int n : dims)
        if (n < 1)
            return false;
    // An nSign of 0 counts as +1. Keeping the normalised sign in the key lets equal transforms
    // share a plan.
    const int sign = nSign >= 0 ? FFTW_BACKWARD : FFTW_FORWARD;
    auto* data = reinterpret_cast<fftwf_complex*>(pData);
    const SPlanKey key{EPlanKind::Complex, {dims.begin(), dims.end()}, sign, FourierUnaligned(pData, pData)};
    fftwf_plan plan = FourierPlanCache().Get(key, [&](unsigned flags) {
        return fftwf_plan_dft(static_cast<int>(key.dims.size()), key.dims.data(), data, data, sign, flags);
    });
    if (plan == nullptr)
        return false;
    // Must run in place, as the plan was made. Forward and then backward multiplies the data by
    // the product of dims.
    fftwf_execute_dft(plan, data, data);
    return true;
}

namespace {

// Arrays of their own for measuring a real transform's plans, which overwrites them: aligned as
// FFTW's allocator aligns, and apart, like the arrays the plans are then run on.
struct SPlanArrays {
    // A half row has nWidth / 2 + 1 complex values of two floats: 8 x 4 reals take 32 floats,
    // their half plane 2 * 5 * 4 = 40. Widening before multiplying avoids int overflow.
    SPlanArrays(int nWidth, int nHeight)
        : real(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight)),
          half(2 * (static_cast<std::size_t>(nWidth) / 2 + 1) * static_cast<std::size_t>(nHeight))
    {
    }
    bool Made() const { return real.Data() != nullptr && half.Data() != nullptr; }
    fftwf_complex* Half() const { return reinterpret_cast<fftwf_complex*>(half.Data()); }

    CFourierBuffer real;
    CFourierBuffer half;
};

}   // namespace

bool CFourierPlans::RealToHalf(const float* pReal, std::complex<float>* pHalf, int nWidth, int nHeight,
                               EFourierPlanning planning)
{
    if (pReal == nullptr || pHalf == nullptr || !FourierRealSizeOk(nWidth, nHeight))
        return false;
    auto* in = const_cast<float*>(pReal);   // FFTW's r2c leaves its input as it is
    auto* out = reinterpret_cast<fftwf_complex*>(pHalf);
    const SPlanKey key{EPlanKind::RealToHalf, {nHeight, nWidth}, FFTW_FORWARD, FourierUnaligned(in, out), planning};
    fftwf_plan plan = FourierPlanCache().Get(key, [&](unsigned flags) -> fftwf_plan {
        if (planning == EFourierPlanning::Estimate)
            return fftwf_plan_dft_r2c_2d(nHeight, nWidth, in, out, flags);
        // Measuring on the caller's arrays would destroy pReal before it is transformed. These
        // arrays can go after planning, since execution is given the caller's.
        const SPlanArrays arrays(nWidth, nHeight);
        if (!arrays.Made())
            return nullptr;
        return fftwf_plan_dft_r2c_2d(nHeight, nWidth, arrays.real.Data(), arrays.Half(), flags);
    });
    if (plan == nullptr)
        return false;
    fftwf_execute_dft_r2c(plan, in, out);
    return true;
}

bool CFourierPlans::HalfToReal(std::complex<float>* pHalf, float* pReal, int nWidth, int nHeight,
                               EFourierPlanning planning)
{
    if (pReal == nullptr || pHalf == nullptr || !FourierRealSizeOk(nWidth, nHeight))
        return false;
    auto* in = reinterpret_cast<fftwf_complex*>(pHalf);
    const SPlanKey key{EPlanKind::HalfToReal, {nHeight, nWidth}, FFTW_BACKWARD, FourierUnaligned(in, pReal), planning};
    fftwf_plan plan = FourierPlanCache().Get(key, [&](unsigned flags) -> fftwf_plan {
        if (planning == EFourierPlanning::Estimate)
            return fftwf_plan_dft_c2r_2d(nHeight, nWidth, in, pReal, flags);
        const SPlanArrays arrays(nWidth, nHeight);
        if (!arrays.Made())
            return nullptr;
        return fftwf_plan_dft_c2r_2d(nHeight, nWidth, arrays.Half(), arrays.real.Data(), flags);
    });
    if (plan == nullptr)
        return false;
    // After RealToHalf the result is nWidth * nHeight times the original, 32 times for 8 x 4.
    fftwf_execute_dft_c2r(plan, in, pReal);
    return true;
}

void MakeEdgeColumnsHermitian(std::complex<float>* pHalf, int nWidth, int nHeight)
{
    using C = std::complex<float>;
    const std::size_t stride = static_cast<std::size_t>(nWidth) / 2 + 1;
    const std::size_t last = stride - 1;
    const auto h = static_cast<std::size_t>(nHeight);
    const C a(0.5f, -0.5f);   // (1 - i) / 2
    const C b(0.5f, 0.5f);    // (1 + i) / 2
    // The whole combined column is needed first, because the second loop overwrites rows that
    // later mirror rows would still read.
    std::vector<C> z(h);
    for (std::size_t ky = 0; ky < h; ++ky) {
        // Row -ky modulo h: for h = 4, rows 1 and 3 pair up, while 0 and 2 pair with themselves.
        const std::size_t mirror = (h - ky) % h;
        z[ky] = a * pHalf[ky * stride] + b * std::conj(pHalf[mirror * stride + last]);
    }
    for (std::size_t ky = 0; ky < h; ++ky) {
        const C zMirror = std::conj(z[(h - ky) % h]);
        // Since a * b = 1/2, a * a = -i/2 and b * b = i/2, Hermitian columns come back unchanged.
        // For h = 1 with first value 2 + 2i and last value 0, z is 2 and both become 2: the
        // imaginary part moves to the other column.
        pHalf[ky * stride] = b * z[ky] + a * zMirror;
        pHalf[ky * stride + last] = a * z[ky] + b * zMirror;
    }
}

}   // namespace fotrix
