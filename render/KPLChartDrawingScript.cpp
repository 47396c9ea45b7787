#include "render/KPLChartDrawingScript.h"

#include "render/PreviewAssetSnippets.h"

namespace {

// Raw DEFLATE (RFC 1951): LZ77 over a 32 KiB window with hash chains and lazy matching (searching
// as deep as zlib's best level), written as one final block with the fixed Huffman codes.
const char *const kDeflate = R"JS(
function vornDeflateRaw(data) {
    var LBASE = [3,4,5,6,7,8,9,10,11,13,15,17,19,23,27,31,35,43,51,59,67,83,99,115,131,163,195,227,258];
    var LEXT = [0,0,0,0,0,0,0,0,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5,0];
    var DBASE = [1,2,3,4,5,7,9,13,17,25,33,49,65,97,129,193,257,385,513,769,1025,1537,2049,3073,4097,
                 6145,8193,12289,16385,24577];
    var DEXT = [0,0,0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13];
    var WSIZE = 32768, WMASK = 32767, MAXMATCH = 258, MAXCHAIN = 4096;
    var len = data.length, out = [], acc = 0, nbits = 0;
    function put(value, count) {
        acc |= value << nbits;
        nbits += count;
        while (nbits >= 8) { out.push(acc & 255); acc >>>= 8; nbits -= 8; }
    }
    function putCode(code, count) {
        var r = 0;
        for (var i = 0; i < count; i++) { r = (r << 1) | (code & 1); code >>= 1; }
        put(r, count);
    }
    function literal(b) {
        if (b < 144) { putCode(0x30 + b, 8); } else { putCode(0x190 + b - 144, 9); }
    }
    function symbol(sym) {
        if (sym < 280) { putCode(sym - 256, 7); } else { putCode(0xC0 + sym - 280, 8); }
    }
    function match(length, dist) {
        var k = LBASE.length - 1;
        while (LBASE[k] > length) { k--; }
        symbol(257 + k);
        put(length - LBASE[k], LEXT[k]);
        var d = DBASE.length - 1;
        while (DBASE[d] > dist) { d--; }
        putCode(d, 5);
        put(dist - DBASE[d], DEXT[d]);
    }
    var head = new Int32Array(WSIZE).fill(-1), prev = new Int32Array(WSIZE).fill(-1);
    function hash(p) { return ((data[p] << 10) ^ (data[p + 1] << 5) ^ data[p + 2]) & WMASK; }
    function insert(p) {
        if (p + 2 < len) { var h = hash(p); prev[p & WMASK] = head[h]; head[h] = p; }
    }
    function longest(p) {
        var best = 0, bestDist = 0;
        if (p + 2 >= len) { return [0, 0]; }
        var limit = Math.min(MAXMATCH, len - p), chain = MAXCHAIN, j = head[hash(p)];
        while (j >= 0 && p - j <= WSIZE && chain-- > 0) {
            if (data[j + best] === data[p + best]) {
                var l = 0;
                while (l < limit && data[j + l] === data[p + l]) { l++; }
                if (l > best) { best = l; bestDist = p - j; if (l >= limit) { break; } }
            }
            j = prev[j & WMASK];
        }
        return best >= 3 ? [best, bestDist] : [0, 0];
    }
    put(1, 1); // final block
    put(1, 2); // fixed Huffman codes
    var i = 0, havePrev = false, prevLen = 0, prevDist = 0;
    while (i < len) {
        var m = longest(i);
        insert(i);
        if (havePrev && prevLen >= 3 && m[0] <= prevLen) {
            match(prevLen, prevDist);
            var end = i - 1 + prevLen;
            for (var k = i + 1; k < end; k++) { insert(k); }
            i = end;
            havePrev = false;
            prevLen = 0;
        } else {
            if (havePrev) { literal(data[i - 1]); }
            havePrev = true;
            prevLen = m[0];
            prevDist = m[1];
            i++;
        }
    }
    if (havePrev) { literal(data[i - 1]); }
    symbol(256);
    if (nbits > 0) { out.push(acc & 255); }
    return out;
}
)JS";

// PlantUML's text encoding: 6-bit groups of the compressed bytes written with the digits, the
// upper-case letters, the lower-case letters, "-" and "_".
const char *const kPlantUML = R"JS(
function vornPlantUMLEncode(text) {
    var alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_';
    var bytes = vornDeflateRaw(new TextEncoder().encode(text));
    var r = '';
    for (var i = 0; i < bytes.length; i += 3) {
        var b1 = bytes[i], b2 = i + 1 < bytes.length ? bytes[i + 1] : 0, b3 = i + 2 < bytes.length ? bytes[i + 2] : 0;
        r += alphabet.charAt(b1 >> 2) + alphabet.charAt(((b1 & 3) << 4) | (b2 >> 4)) +
             alphabet.charAt(((b2 & 15) << 2) | (b3 >> 6)) + alphabet.charAt(b3 & 63);
    }
    return r;
}
)JS";

const char *const kDrawing = R"JS(
var vornChartElementPrefix = 'vorn-chart-ele-';
var vornChartElementNumber = 0;
function vornDrawSequence(id, text) { Diagram.parse(text).drawSVG(id, {theme: 'simple'}); }
function vornDrawFlow(id, text) { flowchart.parse(text).drawSVG(id); }
function vornDrawMermaid(id, text) {
    var el = document.getElementById(id);
    el.className = 'mermaid';
    el.textContent = text;
}
function vornDrawPlantUML(id, text) {
    var url = vornPlantUMLServer + '/plantuml/svg/' + vornPlantUMLEncode(text);
    var el = document.getElementById(id), a = document.createElement('a'), img = document.createElement('img');
    a.setAttribute('target', '_blank');
    a.setAttribute('href', url);
    img.setAttribute('src', url);
    a.appendChild(img);
    el.textContent = '';
    el.appendChild(a);
}
function vornDrawGraphviz(engine) {
    return function (id, text) {
        var el = document.getElementById(id);
        new Viz().renderSVGElement(text, {engine: engine}).then(function (svg) { el.appendChild(svg); },
                                                                  function () {});
    };
}
function vornDrawECharts(id, text) {
    var el = document.getElementById(id);
    var option = null;
    eval(text);
    if (!option) { return; }
    option.animation = false;
    el.style.width = option.width ? (option.width + 10) + 'px' : '100%';
    el.style.height = option.height ? (option.height + 10) + 'px' : '350px';
    echarts.init(el).setOption(option);
}
// Draws the chart blocks of the page; runs when the page has loaded, and again after the preview
// replaced the page's body.
function vornDrawCharts() {
    var kinds = [['.language-plantuml', vornDrawPlantUML]];
    if (typeof Diagram !== 'undefined') { kinds.push(['.language-sequence', vornDrawSequence]); }
    if (typeof flowchart !== 'undefined') { kinds.push(['.language-flow', vornDrawFlow]); }
    if (typeof mermaid !== 'undefined') { kinds.push(['.language-mermaid', vornDrawMermaid]); }
    if (typeof Viz !== 'undefined') {
        ['circo', 'dot', 'fdp', 'neato', 'osage', 'twopi'].forEach(function (engine) {
            kinds.push(['.language-' + engine, vornDrawGraphviz(engine)]);
        });
    }
    if (typeof echarts !== 'undefined') { kinds.push(['.language-echarts', vornDrawECharts]); }
    kinds.forEach(function (kind) {
        var found = document.querySelectorAll(kind[0]);
        for (var i = 0; i < found.length; i++) {
            var code = found[i], pre = code.parentNode;
            if (!pre || pre.nodeName !== 'PRE' || !pre.parentNode) { continue; }
            var text = code.textContent;
            var box = document.createElement('div'), target = document.createElement('div');
            target.id = vornChartElementPrefix + vornChartElementNumber++;
            box.appendChild(target);
            pre.parentNode.insertBefore(box, pre.nextSibling);
            pre.parentNode.removeChild(pre);
            try { kind[1](target.id, text); } catch (e) {}
        }
    });
    if (typeof mermaid !== 'undefined') {
        try {
            if (document.readyState === 'complete') {
                mermaid.init(undefined, document.querySelectorAll('.mermaid'));
            } else {
                mermaid.initialize({startOnLoad: true});
            }
        } catch (e) {}
    }
}
document.addEventListener('DOMContentLoaded', vornDrawCharts);
)JS";

} // namespace

QString KPLChartDrawingScript::plantUMLServerBaseURL()
{
    return PreviewAssetSnippets::plantUMLServerBaseURL();
}

QString KPLChartDrawingScript::scriptString()
{
    static const QString script = [] {
        QString server = plantUMLServerBaseURL();
        while (server.endsWith(QLatin1Char('/'))) {
            server.chop(1);
        }
        // The address is a build setting; quote it as a JavaScript string all the same.
        server.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        server.replace(QLatin1Char('<'), QLatin1String("\\x3c"));
        return QStringLiteral("<script>\nvar vornPlantUMLServer = '") + server + QStringLiteral("';\n") +
               QString::fromUtf8(kDeflate) + QString::fromUtf8(kPlantUML) + QString::fromUtf8(kDrawing) +
               QStringLiteral("</script>\n");
    }();
    return script;
}
