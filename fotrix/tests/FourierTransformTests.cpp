// The Fourier transforms and spectrum layouts against direct double-precision evaluations.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "fotrix/Process.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"

namespace fotrix {
namespace {

using Cd = std::complex<double>;

// A fixed seed repeats the same values on each run with the same library. Expected results are
// computed from these values too, so their exact sequence does not matter.
std::vector<float> RandomFloats(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// Direct n-dimensional DFT of interleaved complex values (dimensions slowest first).
std::vector<Cd> DirectDft(const std::vector<float>& data, const std::vector<int>& dims, int sign)
{
    // The output is not scaled, and the cost grows with the square of the number of values: 64 ·
    // 64 terms for the largest shape used here, 2 x 4 x 8.
    std::size_t total = 1;
    for (int n : dims)
        total *= static_cast<std::size_t>(n);
    // Splits a flat position into one index per dimension, the last running fastest. For dims {2,
    // 4, 8}, 45 gives 45 % 8 = 5, then 5 % 4 = 1, then 1, so (1, 1, 5).
    auto index = [&](std::size_t flat) {
        std::vector<int> idx(dims.size());
        // The test comes before the decrement, so the unsigned d takes the values size - 1 down to
        // 0 and the loop ends without wrapping inside the body.
        for (std::size_t d = dims.size(); d-- > 0;) {
            idx[d] = static_cast<int>(flat % static_cast<std::size_t>(dims[d]));
            flat /= static_cast<std::size_t>(dims[d]);
        }
        return idx;
    };
    std::vector<Cd> out(total);
    for (std::size_t k = 0; k < total; ++k) {
        const std::vector<int> ki = index(k);
        Cd sum = 0.0;
        for (std::size_t j = 0; j < total; ++j) {
            const std::vector<int> ji = index(j);
            // The phase is counted in full turns and summed over the dimensions, so a single
            // complex exponential covers the product of all of them.
            double phase = 0.0;
            for (std::size_t d = 0; d < dims.size(); ++d)
                phase += static_cast<double>(ki[d]) * ji[d] / dims[d];
            sum += Cd(data[2 * j], data[2 * j + 1]) * std::polar(1.0, sign * 2.0 * std::numbers::pi * phase);
        }
        out[k] = sum;
    }
    return out;
}

// Gives the tolerances their size. The rounding error of a float transform follows the largest
// values, so a small bin cannot be held to an error relative to itself.
double LargestMagnitude(const std::vector<Cd>& v)
{
    double m = 0.0;
    for (const Cd& c : v)
        m = std::max(m, std::abs(c));
    return m;
}

TEST(FourierTransform, ComplexTransformEqualsDirectDftForEveryShapeAndSign)
{
    const std::vector<std::vector<int>> shapes = {{8}, {4, 8}, {2, 4, 8}};
    for (const auto& dims : shapes) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message() << dims.size() << " dimensions, sign " << sign);
            std::size_t total = 1;
            for (int n : dims)
                total *= static_cast<std::size_t>(n);
            std::vector<float> data = RandomFloats(2 * total, 7u + static_cast<unsigned>(total));
            const std::vector<Cd> expected = DirectDft(data, dims, sign);
            // The transform overwrites data, which is why the expected values are computed before
            // this call.
            CProcess::N_FFT(data.data(), dims.data(), static_cast<int>(dims.size()), sign);
            const double tolerance = 1e-5 * LargestMagnitude(expected);
            for (std::size_t k = 0; k < total; ++k) {
                EXPECT_NEAR(data[2 * k], expected[k].real(), tolerance) << k;
                EXPECT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << k;
            }
        }
    }
}

// The forward real transform with exponent +i in the half-plane layout: rows in the order
// ky = 0..H/2, -(H/2-1)..-1, W/2 values a row, then the kx = W/2 value of every row.
std::vector<Cd> DirectImageSpectrum(const std::vector<float>& image, int W, int H)
{
    // All W/2 + 1 columns lie side by side here, unlike in the ImageFFT buffer, where the kx = W/2
    // column is stored after the others.
    std::vector<Cd> out(static_cast<std::size_t>(H) * (W / 2 + 1));
    // Row ry also stands for ky = ry - H, as the exponential repeats after H rows. For H = 8, row
    // 7 is ky = -1, which gives the row order named above without a special case.
    for (int ry = 0; ry < H; ++ry) {
        for (int kx = 0; kx <= W / 2; ++kx) {
            Cd sum = 0.0;
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < W; ++c)
                    sum += static_cast<double>(image[static_cast<std::size_t>(r) * W + c]) *
                           std::polar(1.0, 2.0 * std::numbers::pi *
                                               (static_cast<double>(kx) * c / W + static_cast<double>(ry) * r / H));
            out[static_cast<std::size_t>(ry) * (W / 2 + 1) + kx] = sum;
        }
    }
    return out;
}

struct Size {
    int W;
    int H;
};

TEST(FourierTransform, ForwardImageTransformEqualsDirectDftInHalfPlaneLayout)
{
    for (const Size s : {Size{2, 2}, Size{4, 8}, Size{8, 4}, Size{16, 16}}) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
        const std::size_t count = static_cast<std::size_t>(s.W) * s.H;
        const std::vector<float> image = RandomFloats(count, static_cast<unsigned>(count));
        // W·H floats for the pixels and 2·H more for the kx = W/2 column that the transform writes
        // behind them.
        std::vector<float> buffer(count + 2 * static_cast<std::size_t>(s.H), 0.0f);
        std::copy(image.begin(), image.end(), buffer.begin());
        CProcess::ImageFFT(buffer.data(), s.W, s.H, 1);
        const std::vector<Cd> expected = DirectImageSpectrum(image, s.W, s.H);
        const double tolerance = 1e-5 * LargestMagnitude(expected);
        for (int ry = 0; ry < s.H; ++ry) {
            for (int kx = 0; kx <= s.W / 2; ++kx) {
                const Cd e = expected[static_cast<std::size_t>(ry) * (s.W / 2 + 1) + kx];
                // For 8 x 4, count is 32: row 2 with kx = 3 is at 2 · 8 + 6 = 22, and row 2 with
                // kx = 4 = W/2 is at 32 + 4 = 36.
                const std::size_t at = kx < s.W / 2 ? static_cast<std::size_t>(ry) * s.W + 2 * kx : count + 2 * ry;
                EXPECT_NEAR(buffer[at], e.real(), tolerance) << ry << "," << kx;
                EXPECT_NEAR(buffer[at + 1], e.imag(), tolerance) << ry << "," << kx;
            }
        }
    }
}

TEST(FourierTransform, InverseOfForwardIsTheImageTimesHalfItsSize)
{
    for (const Size s : {Size{2, 2}, Size{4, 8}, Size{8, 4}, Size{64, 32}}) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
        const std::size_t count = static_cast<std::size_t>(s.W) * s.H;
        const std::vector<float> image = RandomFloats(count, 3u);
        std::vector<float> buffer(count + 2 * static_cast<std::size_t>(s.H), 0.0f);
        std::copy(image.begin(), image.end(), buffer.begin());
        CProcess::ImageFFT(buffer.data(), s.W, s.H, 1);
        CProcess::ImageFFT(buffer.data(), s.W, s.H, -1);
        // Neither direction scales its result. The real image is handled as H · W/2 complex
        // values, so going there and back multiplies by W·H/2, for 4 x 8 by 16.
        const double factor = static_cast<double>(count) / 2.0;
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_NEAR(buffer[i] / factor, image[i], 1e-3) << i;
    }
}

// The classic inverse step by step: the real/imaginary recombination (the kx = 0 column with
// the Nyquist column of the mirrored row, the others with their mirrored partners), then a
// direct inverse DFT (exponent -i) of H x W/2 complex values.
std::vector<double> ClassicInverse(const std::vector<float>& half, int W, int H)
{
    const int w2 = W / 2;
    // d holds the columns kx = 0 to W/2 - 1 and speq the separate kx = W/2 column, as they lie in
    // the ImageFFT buffer.
    std::vector<Cd> d(static_cast<std::size_t>(H) * w2);
    std::vector<Cd> speq(static_cast<std::size_t>(H));
    for (int r = 0; r < H; ++r) {
        for (int k = 0; k < w2; ++k)
            d[static_cast<std::size_t>(r) * w2 + k] = {half[static_cast<std::size_t>(r) * W + 2 * k],
                                                        half[static_cast<std::size_t>(r) * W + 2 * k + 1]};
        speq[r] = {half[static_cast<std::size_t>(W) * H + 2 * r], half[static_cast<std::size_t>(W) * H + 2 * r + 1]};
    }
    const double c1 = 0.5;
    const double c2 = 0.5;   // -0.5 * isign with isign -1
    const double theta = -2.0 * std::numbers::pi / W;
    // A step handles column i3 and its partner W/2 - i3, so going up to W/4 reaches all columns.
    // At W/4 the column is its own partner, and there the formulas give back a and b unchanged,
    // apart from rounding, so meeting a pair twice does no harm.
    for (int i3 = 0; i3 <= W / 4; ++i3) {
        const double wr = std::cos(theta * i3);
        const double wi = std::sin(theta * i3);
        for (int r = 0; r < H; ++r) {
            // The row of the opposite ky. Row 0 is its own mirror; for H = 4, rows 1 and 3 swap
            // and row 2 stays.
            const int j = (H - r) % H;
            if (i3 == 0) {
                // The partner of column 0 would be column W/2, which is not in d, so it is taken
                // from speq.
                Cd& a = d[static_cast<std::size_t>(r) * w2];
                Cd& b = speq[j];
                const double h1r = c1 * (a.real() + b.real());
                const double h1i = c1 * (a.imag() - b.imag());
                const double h2i = c2 * (a.real() - b.real());
                const double h2r = -c2 * (a.imag() + b.imag());
                a = {h1r + h2r, h1i + h2i};
                b = {h1r - h2r, h2i - h1i};
            } else {
                Cd& a = d[static_cast<std::size_t>(r) * w2 + i3];
                Cd& b = d[static_cast<std::size_t>(j) * w2 + (w2 - i3)];
                // All four sums are formed before a or b is written, because the two can be the
                // same element: for W = 4, i3 = 1 and r = 0 both are d[1].
                const double h1r = c1 * (a.real() + b.real());
                const double h1i = c1 * (a.imag() - b.imag());
                const double h2i = c2 * (a.real() - b.real());
                const double h2r = -c2 * (a.imag() + b.imag());
                a = {h1r + wr * h2r - wi * h2i, h1i + wr * h2i + wi * h2r};
                b = {h1r - wr * h2r + wi * h2i, -h1i + wr * h2i + wi * h2r};
            }
        }
    }
    // One complex value of the inverse carries two neighbouring pixels, the real part in the even
    // column and the imaginary part in the odd one.
    std::vector<double> out(static_cast<std::size_t>(W) * H);
    for (int r = 0; r < H; ++r) {
        for (int m = 0; m < w2; ++m) {
            Cd sum = 0.0;
            for (int ky = 0; ky < H; ++ky)
                for (int kx = 0; kx < w2; ++kx)
                    sum += d[static_cast<std::size_t>(ky) * w2 + kx] *
                           std::polar(1.0, -2.0 * std::numbers::pi *
                                               (static_cast<double>(ky) * r / H + static_cast<double>(kx) * m / w2));
            out[static_cast<std::size_t>(r) * W + 2 * m] = sum.real();
            out[static_cast<std::size_t>(r) * W + 2 * m + 1] = sum.imag();
        }
    }
    return out;
}

TEST(FourierTransform, InverseOfAnArbitraryHalfPlaneFollowsTheClassicRecombination)
{
    for (const Size s : {Size{8, 4}, Size{4, 8}}) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
        const std::size_t floats = static_cast<std::size_t>(s.W) * s.H + 2 * static_cast<std::size_t>(s.H);
        // Every value free: the kx = 0 and kx = W/2 columns are not Hermitian.
        std::vector<float> buffer = RandomFloats(floats, 11u);
        // Must come before ImageFFT, which overwrites the buffer. A spectrum that no real image
        // has shows whether the same recombination is used, not just whether valid spectra come
        // back right.
        const std::vector<double> expected = ClassicInverse(buffer, s.W, s.H);
        CProcess::ImageFFT(buffer.data(), s.W, s.H, -1);
        double largest = 0.0;
        for (double v : expected)
            largest = std::max(largest, std::fabs(v));
        // expected has W·H values, so the 2·H floats behind the image are not compared.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(buffer[i], expected[i], 1e-5 * largest) << i;
    }
}

TEST(FourierTransform, PackThenUnpackReproducesAPointSymmetricImage)
{
    const int W = 8;
    const int H = 4;
    // Pixel (c, r) stands for kx = c - 3, ky = r - 1; the mirror of k is -k, and W/2 (or H/2)
    // is its own mirror.
    auto mirror = [](int k, int n) { return k == n / 2 ? k : -k; };
    // The added 1000 keeps the left side of % positive for the frequencies used here, so the
    // values lie between -100 and 110.
    auto seed = [](int kx, int ky) { return (kx * 37 + ky * 101 + 1000) % 211 - 100; };
    std::vector<float> image(static_cast<std::size_t>(W) * H);
    std::vector<int32_t> expected(image.size());
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const int kx = c - (W / 2 - 1);
            const int ky = r - (H / 2 - 1);
            // Adding the value of the mirrored frequency makes the image point symmetric, which
            // the half-plane needs to restore it. At k = (1, 0) the sum is 93 + 19 = 112, and k =
            // (-1, 0) gives the same.
            const int v = seed(kx, ky) + seed(mirror(kx, W), mirror(ky, H));
            image[static_cast<std::size_t>(r) * W + c] = static_cast<float>(v);
            expected[static_cast<std::size_t>(r) * W + c] = v;
        }
    }
    FloatBlock packed = CProcess::PackFFT(image.data(), W, H);
    ASSERT_TRUE(packed);
    // The filler is not zero, so a pixel that UnpackFFT leaves out does not pass for a computed 0.
    std::vector<int32_t> out(image.size(), -77);
    CProcess::UnpackFFT(packed.get(), out.data(), W, H, 1.0f);
    EXPECT_EQ(out, expected);
}

TEST(FourierTransform, LayoutsLeaveSizesTheyCannotTakeAsTheyAre)
{
    // A side of 1 has no half-plane, 6 and 12 are not powers of two, and 65536 is above the
    // largest side accepted. The size must be refused before any access, since 64 floats are too
    // few for 65536 x 2.
    for (const Size s : {Size{1, 4}, Size{4, 1}, Size{6, 4}, Size{4, 12}, Size{65536, 2}}) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
        std::vector<float> buffer(64, 5.0f);
        CProcess::ImageFFT(buffer.data(), s.W, s.H, 1);
        CProcess::ImageFFT(buffer.data(), s.W, s.H, -1);
        EXPECT_EQ(buffer, std::vector<float>(64, 5.0f));
        EXPECT_FALSE(CProcess::PackFFT(buffer.data(), s.W, s.H));
        std::vector<int32_t> out(64, 9);
        CProcess::UnpackFFT(buffer.data(), out.data(), s.W, s.H, 1.0f);
        EXPECT_EQ(out, std::vector<int32_t>(64, 9));
    }
}

TEST(FourierTransform, FFTValidAcceptsPowersOfTwoAndRefusesOtherPages)
{
    test::CRecordingMessageHook hook;
    struct Case {
        int W;
        int H;
        int newPage;
        bool valid;
        std::vector<unsigned int> ids;
    };
    // Sides of 1 pass here although ImageFFT leaves such sizes alone, so a valid page is not yet
    // one that can be transformed. A page marked as new with -1 gets a message of its own, 30140.
    const Case cases[] = {
        {64, 32, 0, true, {}},
        {1, 1, 0, true, {}},
        {32768, 1, 0, true, {}},
        {256, 200, 0, false, {30141}},
        {3, 4, 0, false, {30141}},
        {64, 64, -1, false, {30140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " new " << c.newPage);
        // One hook serves all cases, so the messages of the case before have to be dropped before
        // the ids are compared.
        hook.m_messages.clear();
        auto page = test::MakeImage(c.W, c.H, [](int, int) { return 0; });
        page->SetPageAsNew(c.newPage);
        EXPECT_EQ(CProcess::FFTValid(page.get()) != nullptr, c.valid);
        EXPECT_EQ(hook.Ids(), c.ids);
        for (const auto& m : hook.m_messages)
            EXPECT_FALSE(m.text.empty());
    }
    EXPECT_TRUE(hook.m_questions.empty());
}

TEST(FourierTransform, FFTValidAsksBeforeTransformingASpectrum)
{
    test::CRecordingMessageHook hook;
    auto page = test::MakeImage(16, 16, [](int, int) { return 0; });
    // Type 6 is the source type that ImagePowerFFT gives its own results.
    page->SetPageSourceType(static_cast<tagSourceType>(6));
    hook.m_bAnswer = false;
    // A refusal returns null without a message; consent returns the same page. Both calls ask, so
    // two questions are recorded.
    EXPECT_EQ(CProcess::FFTValid(page.get()), nullptr);
    hook.m_bAnswer = true;
    EXPECT_EQ(CProcess::FFTValid(page.get()), page.get());
    ASSERT_EQ(hook.m_questions.size(), 2u);
    EXPECT_EQ(hook.m_questions[0].text, L"You are calculating the Fourier spectrum of another. Fourier spectrum. Continue?");
    EXPECT_TRUE(hook.m_messages.empty());
}

}   // namespace
}   // namespace fotrix
