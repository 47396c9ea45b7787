#include "render/KPLMarkdownToHTMLInfo.h"

#include "hoedown/html.h"

void KPLMarkdownToHTMLInfo::addRenderFlags(int renderFlags)
{
    if (renderFlags & HOEDOWN_RENDER_HAS_FLOW_SEQUENCE) {
        m_isChartOldFlowSeq = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_MERMAID) {
        m_isChartMermaid = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_PLANTUML) {
        m_isChartPlantUML = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_ECHARTS) {
        m_isChartECharts = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_GRAPHVIZ) {
        m_isChartVIZ = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_MATH) {
        m_isHaveLaTeX = true;
    }
    if (renderFlags & HOEDOWN_RENDER_HAS_CODE_BLOCK) {
        m_isHaveCodeBlock = true;
    }
}
