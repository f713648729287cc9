#pragma once
// The values a chart curve draws, with their linear and logarithmic ranges computed on demand,
// and the data of an average curve (the point-by-point mean of selected curves of its group).
// Derived data of the page graphs and live charts fill the values in ProcessData.
// User-interface thread only.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "orvane/chart/ChartClassNode.h"
#include "zam/TGeometry.h"

// An array with a logical count kept beside its storage; the storage is never shrunk, so live data
// can be appended without reallocating each time.
template <class TYPE, class ARG_TYPE>
class CArrayEx {
public:
    // Grows the storage to n elements (capacity in steps of growBy), then sets the count to n.
    void SetSize(int n, int growBy)
    {
        n = std::max(n, 0);
        const auto size = static_cast<std::size_t>(n);
        if (size > m_storage.size()) {
            if (size > m_storage.capacity())
                m_storage.reserve(std::max(size, m_storage.capacity() + static_cast<std::size_t>(std::max(growBy, 1))));
            m_storage.resize(size);
        }
        m_nCount = n;
    }
    void Add(const TYPE& value)   // ARG_TYPE names the element argument as CArray does
    {
        const TYPE copy = value;   // value may be one of ours, moved by the growth
        if (static_cast<std::size_t>(m_nCount) >= m_storage.size())
            m_storage.resize(static_cast<std::size_t>(m_nCount) + 1);
        m_storage[static_cast<std::size_t>(m_nCount++)] = copy;
    }
    // Writes a sequence from index 0 upward: the count becomes i + 1.
    TYPE& operator[](int i)
    {
        Grow(i + 1);
        m_nCount = i + 1;
        return m_storage[static_cast<std::size_t>(i)];
    }
    const TYPE& GetAt(int i) const { return m_storage[static_cast<std::size_t>(i)]; }
    TYPE* GetData() { return m_nCount == 0 ? nullptr : m_storage.data(); }
    const TYPE* GetData() const { return m_nCount == 0 ? nullptr : m_storage.data(); }
    int GetSize() const { return m_nCount; }
    void Copy(const CArrayEx& other)
    {
        Grow(other.m_nCount);
        m_nCount = other.m_nCount;
        std::copy_n(other.m_storage.begin(), other.m_nCount, m_storage.begin());
    }
    void Reserve(int n) { m_storage.reserve(static_cast<std::size_t>(std::max(n, 0))); }
    std::size_t GetAllocatedSize() const { return m_storage.size(); }
    std::size_t GetCapacity() const { return m_storage.capacity(); }

private:
    // Grows the storage to n elements with the container's own (geometric) policy.
    void Grow(int n)
    {
        if (n > 0 && static_cast<std::size_t>(n) > m_storage.size())
            m_storage.resize(static_cast<std::size_t>(n));
    }

    std::vector<TYPE> m_storage;
    int m_nCount = 0;   // elements in use
};

class CChartCurveData;

// What curve data asks of the curve that holds it (found through the data's parent node).
class IChartCurveDataHost {
public:
    virtual ~IChartCurveDataHost() = default;
    virtual int IsUniformXMode() const = 0;
    virtual void GetUniformX(float* start, float* end, float* step) const = 0;
    virtual void SetUniformX(float start, float end, float step) = 0;
    virtual CChartCurveData* GetYCurveData() const = 0;
    virtual CChartCurveData* GetXCurveData() const = 0;
    // The indexes of the group's curves in an average; null for an ordinary curve.
    virtual const std::vector<UINT>* GetAverageSelection() const = 0;
};

// The curves of a group, in order, as the average sees them.
class IChartCurveGroupHost {
public:
    virtual ~IChartCurveGroupHost() = default;
    virtual int GetCurveHostCount() const = 0;
    virtual IChartCurveDataHost* GetCurveHostAt(int index) const = 0;
};

// The logarithmic state of a Y axis and of the X axis that belongs to it.
class IChartYAxisHost {
public:
    virtual ~IChartYAxisHost() = default;
    virtual int IsXAxisLogarithmic() const = 0;
    virtual int IsYAxisLogarithmic() const = 0;
};

// What the visible-window Y range needs of the chart.
class IChartSharedYHost {
public:
    virtual ~IChartSharedYHost() = default;
    virtual int IsSharedYDataRange() const = 0;
    virtual int IsSharedYDataRangeAutoScale() const = 0;
    virtual float GetLogarthmicSmallValue() const = 0;
};

// What the visible-window Y range needs of the window.
class IChartSharedXHost {
public:
    virtual ~IChartSharedXHost() = default;
    virtual int IsSharedXDataRange() const = 0;
    virtual void GetSharedXDataRange(float* min, float* max) const = 0;
};

class CChartCurveData : public CClassBase, public CChartClassNode {
public:
    static constexpr int RESERVE_SIZE = 32768;
    static constexpr int ROLE_X = 0;
    static constexpr int ROLE_Y = 1;

    CChartCurveData();

    // Marks the data modified and sets the count; 1.
    int SetSize(int n);
    int GetSize() const { return m_values.GetSize(); }
    float* GetData() { return m_values.GetData(); }
    const float* GetData() const { return m_values.GetData(); }
    void SetDataModified(BOOL flag) { m_bModified = flag; }
    BOOL GetDataModified() const { return m_bModified; }
    void SetRole(int role) { m_nRole = role; }
    int GetRole() const { return m_nRole; }

    // Derived data fill or transform the values here before each range computation; 1.
    virtual int ProcessData();
    // May widen or clamp the freshly computed linear range; the base leaves it.
    virtual void ValidateDataRange(float* min, float* max);

    // Brings the ranges up to date and writes the linear range; 0 for empty data (range 0 to 1).
    int UpdateDataRange(float* min, float* max);
    void CalculateMinMax(const float* values, int n);
    // The Y range over the window's visible X window only; 0 when that does not apply.
    int CalculateUpdatedYDataRange();
    // Keeps a uniform-X curve's step at its span divided by the number of values.
    void UpdateDataModeRange();
    // Makes an X range usable on a logarithmic axis.
    static void ValidateXLogRange(float* min, float* max, float small);

    void GetDataRange(float* min, float* max) const;
    void GetLogDataRange(float* min, float* max) const;

protected:
    // The curve holding this data, null when the parent is none.
    IChartCurveDataHost* GetCurveHost() const;

    CArrayEx<float, float> m_values;
    float* m_pData = nullptr;   // element cache, null for size 0
    int m_nRole = ROLE_Y;
    BOOL m_bModified = 1;
    float m_fMin = 0.0F;
    float m_fMax = 1.0F;
    float m_fLogMin = 0.0F;    // smallest absolute value above 0
    float m_fLogMax = 1.0F;    // largest absolute value
    int m_nGrowBy = RESERVE_SIZE;
};

// The point-by-point mean of the selected curves of the group above its average curve.
class CChartAverageCurveData : public CChartCurveData {
public:
    int ProcessData() override;
};

template <class T>
void GetMinMax(const T* values, int n, T* min, T* max)
{
    *min = values[0];
    *max = values[0];
    for (int i = 1; i < n; ++i) {
        *min = std::min(*min, values[i]);
        *max = std::max(*max, values[i]);
    }
}

// Smallest absolute value above 0 and largest absolute value; both 0 when every value is 0.
void _GetLogABSMinMax(const float* values, int n, float* min, float* max);
// A negative width or height is made positive by moving the rectangle's origin.
void Normalize(CTRectF& rect);

// Swaps so that a <= b (descending 0) or a >= b; 1 when it swapped.
template <class T>
int Order(T* a, T* b, int descending)
{
    const bool swap = descending == 0 ? *a > *b : *a < *b;
    if (swap)
        std::swap(*a, *b);
    return swap ? 1 : 0;
}

template <class T>
void ReverseArray(T* values, int n)
{
    std::reverse(values, values + std::max(n, 0));
}

// The value as the text exports write it ("%#.7e"); the other arguments do not change the text.
void _GetValueString(double value, double second, std::wstring* text, int integer);
