#pragma once
// The analysis program's cross graph: the lines of one page (the Y page) against the values of
// another (the X page) at the same positions, both cut to the narrower page. The main frame makes
// it for two pages picked in cross-graph mode and owns it in its MDI area; the window owns both
// pages. User-interface thread only.

#include <memory>
#include <vector>

#include "orvane/analysis/StaticGraphMDIChildWnd.h"

class CCrossGraphMDIChildWnd : public CStaticGraphMDIChildWnd {
public:
    static constexpr double kLogZero = 1e-13;   // where a zero lies on a logarithmic axis

    explicit CCrossGraphMDIChildWnd(COrqMDIFrameWnd* pFrame = nullptr, QWidget* parent = nullptr);
    ~CCrossGraphMDIChildWnd() override;

    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::CrossGraph; }
    // The X page, then the Y page.
    std::vector<CKyvPage*> GetPages() override;
    BOOL AddGraphPage(CKyvPage* /*page*/) override { return FALSE; }

    // Shows the Y page's lines against the X page's values: 0, or -1 (pages dropped) when a page is
    // null or not a line or spectrum page.
    int CreateCrossGraph(std::unique_ptr<CKyvPage> pXPage, std::unique_ptr<CKyvPage> pYPage);
    CKyvPage* GetXPage() const { return m_pXPage.get(); }
    const tagSImageDataInfo* GetXDataInfo(int nIndex) const;
    // The physical X of point k of a curve, and the number of its points.
    double CrossX(int nCurve, int k) const;
    double CrossY(int nCurve, int k) const;
    int CrossPointCount(int nCurve) const;

    void GenerateCoordsFromData() override;

protected:
    COrqGraphWndSession* CreateSessionObject() override;
    void GetSessionPage(COrqGraphWndSession& record) override;
    void SetSessionPage(COrqGraphWndSession& /*record*/) override {}   // both pages come with the request
    void ProcessCurve(int nCurve) override;
    void UpdateXMaxMinValues() override;

private:
    std::unique_ptr<CKyvPage> m_pXPage;
    std::vector<tagSImageDataInfo> m_XDataInfo;   // the X page's line of each curve
    std::vector<int> m_PairShift;                 // processed value i pairs with X value i + shift
};
