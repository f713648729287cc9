#pragma once
// Small numerical routines of the library: index-ranged vectors and matrices, LU decomposition
// with implicit partial pivoting, forward and back substitution, and Savitzky-Golay coefficients.
// Internal to the library (built hidden); the display parameters use them to make the smoothing
// and derivative tables. All arithmetic is in double precision.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace fotrix::numerical {

// What numerical_error throws after writing its three lines to standard error.
class CNumericalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the three error lines to standard error and throws CNumericalError: a library must not
// end the process (unsaved acquisition data would be lost).
[[noreturn]] void numerical_error(const char* message);

// A vector addressed lo..hi. The lower index lives in the object, so no pointer is ever moved
// before its block.
template <typename T>
class CIndexedVector {
public:
    CIndexedVector() = default;
    CIndexedVector(long lo, long hi) : m_data(std::make_unique<T[]>(static_cast<std::size_t>(hi - lo + 2))), m_lo(lo) {}

    T& operator[](long i) { return m_data[static_cast<std::size_t>(i - m_lo)]; }
    const T& operator[](long i) const { return m_data[static_cast<std::size_t>(i - m_lo)]; }
    long lo() const { return m_lo; }
    bool empty() const { return m_data == nullptr; }
    void reset() { m_data.reset(); }

private:
    std::unique_ptr<T[]> m_data;   // hi - lo + 1 elements and one spare
    long m_lo = 0;
};

using DVector = CIndexedVector<double>;
using IVector = CIndexedVector<int32_t>;

// A matrix addressed [r0..r1][c0..c1], its rows contiguous in one block.
class CMatrix {
public:
    class Row {
    public:
        Row(double* row, long c0) : m_row(row), m_c0(c0) {}
        double& operator[](long c) const { return m_row[c - m_c0]; }

    private:
        double* m_row;
        long m_c0;
    };

    CMatrix() = default;
    CMatrix(long r0, long r1, long c0, long c1);

    Row operator[](long r) { return Row(m_data.get() + (r - m_r0) * m_nCols, m_c0); }
    Row operator[](long r) const { return Row(m_data.get() + (r - m_r0) * m_nCols, m_c0); }
    bool empty() const { return m_data == nullptr; }
    void reset() { m_data.reset(); }

private:
    std::unique_ptr<double[]> m_data;
    long m_r0 = 0;
    long m_c0 = 0;
    long m_nCols = 0;
};

DVector vector(long lo, long hi);
IVector ivector(long lo, long hi);
CMatrix matrix(long r0, long r1, long c0, long c1);
void release_vector(DVector& v, long lo, long hi);
void release_ivector(IVector& v, long lo, long hi);
void release_matrix(CMatrix& m, long r0, long r1, long c0, long c1);

// Replaces a (1..n x 1..n) by the LU decomposition of a row permutation of itself (Crout, implicit
// pivoting; ties go to the later row); indx records the permutation, d becomes +1 or -1.
// A row of zeros is an error.
void ludcmp(CMatrix& a, int n, IVector& indx, double* d);
// Replaces b (1..n) by the solution of A x = b, with a and indx from ludcmp.
void lu_backsubstitute(const CMatrix& a, int n, const IVector& indx, DVector& b);
// Savitzky-Golay coefficients of nl points left and nr right, derivative ld, polynomial order m,
// in natural order from the leftmost point; c holds at least np values.
void savgol(std::span<double> c, int np, int nl, int nr, int ld, int m);

}   // namespace fotrix::numerical
