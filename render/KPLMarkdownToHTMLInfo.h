#pragma once

// What a rendered body needs from its page: the chart libraries, MathJax and the code highlighter.
// All flags start false; a conversion only ever sets flags, so an info object passed to two
// conversions holds the union of both. The caller owns it; it is not shared between threads.
class KPLMarkdownToHTMLInfo
{
public:
    bool isChartOldFlowSeq() const { return m_isChartOldFlowSeq; }
    void setIsChartOldFlowSeq(bool value) { m_isChartOldFlowSeq = value; }
    bool isChartMermaid() const { return m_isChartMermaid; }
    void setIsChartMermaid(bool value) { m_isChartMermaid = value; }
    bool isChartPlantUML() const { return m_isChartPlantUML; }
    void setIsChartPlantUML(bool value) { m_isChartPlantUML = value; }
    bool isChartECharts() const { return m_isChartECharts; }
    void setIsChartECharts(bool value) { m_isChartECharts = value; }
    bool isChartVIZ() const { return m_isChartVIZ; }
    void setIsChartVIZ(bool value) { m_isChartVIZ = value; }
    bool isHaveLaTeX() const { return m_isHaveLaTeX; }
    void setIsHaveLaTeX(bool value) { m_isHaveLaTeX = value; }
    bool isHaveCodeBlock() const { return m_isHaveCodeBlock; }
    void setIsHaveCodeBlock(bool value) { m_isHaveCodeBlock = value; }

    // Sets every flag whose bit is set in a renderer's flag word (hoedown_html_render_flags).
    void addRenderFlags(int renderFlags);

private:
    bool m_isChartOldFlowSeq = false;
    bool m_isChartMermaid = false;
    bool m_isChartPlantUML = false;
    bool m_isChartECharts = false;
    bool m_isChartVIZ = false;
    bool m_isHaveLaTeX = false;
    bool m_isHaveCodeBlock = false;
};
