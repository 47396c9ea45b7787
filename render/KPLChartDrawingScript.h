#pragma once

#include <QString>

// The inline script that draws a page's chart blocks once its DOM content has loaded: sequence and
// flow charts, mermaid, PlantUML (through the PlantUML server), Graphviz and ECharts. Each chart
// block (a `pre` holding `code.language-<kind>`) is replaced by a `div` holding an empty `div` whose
// id is "vorn-chart-ele-<n>", and the chart is drawn into that element. The script loads nothing
// itself; a chart kind is drawn only when its library is present in the page (PlantUML always).
//
// The script also defines the functions `vornDeflateRaw(bytes)` (raw DEFLATE of a byte array) and
// `vornPlantUMLEncode(text)` (UTF-8, DEFLATE, then PlantUML's 6-bit text alphabet).
class KPLChartDrawingScript
{
public:
    // The script element, the same for every page.
    static QString scriptString();
    // The PlantUML server address the script draws with (a build setting).
    static QString plantUMLServerBaseURL();
};
