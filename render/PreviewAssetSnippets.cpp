/*
 * Supplies the HTML, script tags and a few display values that preview pages are built from.
 * Script getters with an isNetwork argument point to the public CDN when it is true and to the
 * PreviewAsset folder when it is false; code highlighting differs, as its network form puts the
 * local script's text into the page. Page templates and the highlighting script are made on first
 * use and kept for the life of the process. The two preview templates go out with a
 * {{customScripts}} mark, to be filled with their scripts before the page loads. The default
 * bottom space can be changed at run time and is held in an atomic.
 */
#include "render/PreviewAssetSnippets.h"

#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/ResourceFolder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <atomic>

#ifndef VORN_CDN_BASE_URL
// A build can define another base, which must be a quoted string literal because QStringLiteral
// takes it. It has no trailing slash: the paths handed to cdn() start with one.
#define VORN_CDN_BASE_URL "https://cdnjs.cloudflare.com"
#endif
#ifndef VORN_PLANTUML_SERVER_URL
// Overridable in the same way. The value is returned as it stands, so whoever appends a path
// supplies the slash.
#define VORN_PLANTUML_SERVER_URL "https://www.plantuml.com"
#endif

namespace {

// Fills each "%@" of a format text with the next argument and turns "%%" into "%".
QString fillFormat(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 256);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Pairs are read from left to right, so "98%%;" gives "98%;" and "%%@" gives "%@" as text.
        // A percent sign before some other character, or at the very end, is copied as it is.
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar d = format.at(i + 1);
            if (d == QLatin1Char('@')) {
                // A placeholder past the last argument becomes empty text, and surplus arguments
                // are ignored. The inserted text is not scanned again, so a percent sign in a
                // label stays.
                out += next < args.size() ? args.at(next) : QString();
                ++next;
                ++i;
                continue;
            }
            if (d == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Joins a path to the CDN base; the path has to start with a slash and stay within Latin-1.
QString cdn(const char *path)
{
    return PreviewAssetSnippets::contentDeliveryNetworkBaseURL() + QLatin1String(path);
}

// 0.0 stands for not set yet; the getter swaps in 420 when it reads that. Relaxed access is enough
// because no other data is published through this value.
std::atomic<double> g_bottomSpaceDefault{0.0};

// The table builder: a black rounded box with an editable table and two note lines of commands.
// A format text: "%%" is a percent sign, each "%@" takes the next label.
const char kTableBuilderPage[] = R"VORNHTML(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>Table</title>
{{customScripts}}
<style>
html, body { margin: 0; padding: 0; background: transparent; }
#container { width: 98%%; opacity: 0.9; margin: 0 auto; padding-top: 10px; }
#previewContainer {
  position: relative;
  padding: 5px;
  color: #fff;
  background: #000;
  border-radius: 5px;
  box-shadow: 0 3px 12px rgba(0, 0, 0, 0.35);
}
#previewContainer:before {
  content: "";
  position: absolute;
  top: -16px;
  left: 50%%;
  margin-left: -8px;
  border: 8px solid transparent;
  border-bottom-color: #000;
}
.note { margin: 4px 6px; font-family: Menlo, Monaco, "DejaVu Sans Mono", monospace; font-size: 12px; color: #999; }
.note a { color: #999; text-decoration: none; cursor: pointer; }
.note a:hover { color: #fff; }
.note.right { text-align: right; }
#edit_table { padding: 12px; font-family: Menlo, Monaco, "DejaVu Sans Mono", monospace; }
#edit_table table { width: 100%%; border-collapse: collapse; }
#edit_table th, #edit_table td {
  text-align: left;
  font-weight: normal;
  border: 2px solid #ddd;
  padding: 4px 8px;
  min-width: 16px;
  outline: none;
}
#edit_table .current { background: rgba(255, 255, 255, 0.18); }
</style>
</head>
<body>
<div id="container">
<div id="previewContainer">
<div class="note"><a onclick="addNewTableRow();">%@</a>、<a onclick="addTableColumn();">%@</a>、<a onclick="removeTableRow();">%@</a>、<a onclick="removeTableColumn();">%@</a><br/><a onclick="alignTableColumnWith('l');">%@</a>、<a onclick="alignTableColumnWith('c');">%@</a>、<a onclick="alignTableColumnWith('r');">%@</a>、<span>%@</span></div>
<div id="edit_table"></div>
<div class="note right"><a onclick="insertMarkdown();">%@</a>，<a onclick="closeBuilder();">%@</a></div>
</div>
</div>
<script>
var defaultTableString = '<table><thead><tr><th></th><th></th><th></th></tr></thead><tbody><tr><td></td><td></td><td></td></tr></tbody></table>';
var tableContentString = '';
var lastFocusCell = null;
var isvornsafecodeblockreplace = false;
// The table as the document holds it, when the builder was opened on one: each row's line and each
// cell's Markdown with the cell's HTML as first shown, and the delimiter line with the header's
// cells and their styles. What the user leaves as it was goes back as it was written.
var tableSource = null;
var rowSources = new WeakMap();
var cellSources = new WeakMap();

function callTableCallBack(method, value) {
  if (window.tableCallBack && typeof window.tableCallBack[method] === 'function') {
    window.tableCallBack[method](value);
  }
}

function tableCells() { return $('#edit_table').find('th, td'); }

function currentCell() {
  var cell = $('#edit_table .current').first();
  if (!cell.length && lastFocusCell && $.contains(document.body, lastFocusCell)) cell = $(lastFocusCell);
  return cell.length ? cell : null;
}

function bindCells() {
  var cells = tableCells();
  cells.attr('contenteditable', 'true');
  cells.off('.vorntable');
  cells.on('focus.vorntable', function () { $(this).addClass('current'); });
  cells.on('blur.vorntable', function () {
    var all = tableCells();
    var last = all.last();
    $(this).removeClass('current');
    all.removeClass('last');
    last.addClass('last');
    lastFocusCell = this;
    if (this === last[0]) {
      setTimeout(function () { tableCells().first().focus(); }, 100);
    }
  });
}

// The text of the engine's HTML of a formula: the formula between its TeX delimiters, which
// MathJax typesets, without the paragraph's tags and with the escaped characters as they are.
// Put in as text, nothing of it becomes markup.
function typesetSource(html) {
  if (!html) return '';
  var parsed = new DOMParser().parseFromString(html, 'text/html');
  return (parsed.body ? parsed.body.textContent : '').trim();
}
function updateContentString(str, source) {
  tableContentString = (str && str.length) ? str : defaultTableString;
  $('#edit_table').html(tableContentString);
  keepTableSource(source);
  buildTable();
}

function cellsOf(row) { return Array.prototype.slice.call(row.cells); }

function keepTableSource(source) {
  tableSource = null;
  rowSources = new WeakMap();
  cellSources = new WeakMap();
  var table = $('#edit_table table')[0];
  if (!table || !source || !$.isArray(source.rows) || source.rows.length !== table.rows.length) return;
  var rows = Array.prototype.slice.call(table.rows);
  var fits = rows.every(function (row, i) {
    var written = source.rows[i];
    return written && $.isArray(written.cells) && written.cells.length === row.cells.length;
  });
  if (!fits) return;
  rows.forEach(function (row, i) {
    var written = source.rows[i];
    var cells = cellsOf(row);
    rowSources.set(row, { line: String(written.line), extra: String(written.extra || ''), cells: cells });
    cells.forEach(function (cell, j) {
      cellSources.set(cell, { markdown: String(written.cells[j]), html: cell.innerHTML });
    });
  });
  tableSource = {
    delimiter: String(source.delimiter),
    header: rows[0],
    cells: cellsOf(rows[0]),
    styles: cellsOf(rows[0]).map(function (cell) { return cell.getAttribute('style') || ''; })
  };
}

function sameCells(a, b) {
  return a.length === b.length && a.every(function (cell, j) { return cell === b[j]; });
}

function cellMarkdown(cell) {
  var written = cellSources.get(cell);
  if (written && cell.innerHTML === written.html) return written.markdown;
  return vornGFMCellMarkdown(cell.innerHTML);
}

function rowMarkdown(row) {
  var written = rowSources.get(row);
  var cells = cellsOf(row);
  var kept = written && sameCells(cells, written.cells) && cells.every(function (cell) {
    var source = cellSources.get(cell);
    return source && cell.innerHTML === source.html;
  });
  if (kept) return written.line;
  var line = '|' + cells.map(function (cell) { return ' ' + cellMarkdown(cell) + ' |'; }).join('');
  // Cells past the table's last column are no cells of it and don't show here; they stay in the row.
  if (written && written.extra) line += ' ' + written.extra + ' |';
  return line;
}

function delimiterMarkdown(header) {
  var cells = cellsOf(header);
  if (tableSource && tableSource.header === header && sameCells(cells, tableSource.cells) &&
      cells.every(function (cell, j) { return (cell.getAttribute('style') || '') === tableSource.styles[j]; })) {
    return tableSource.delimiter;
  }
  var rules = { left: ':--', right: '--:', center: ':-:' };
  return '|' + cells.map(function (cell) {
    return ' ' + (rules[(cell.style.textAlign || '').toLowerCase()] || '---') + ' |';
  }).join('');
}

// The table as GitHub-flavoured Markdown: the header, its delimiter line and the body rows.
function tableMarkdown() {
  var table = $('#edit_table table')[0];
  if (!table || !table.rows.length) return vornGFMMarkdown(cleanTableHTML());
  var rows = Array.prototype.slice.call(table.rows);
  var lines = [rowMarkdown(rows[0]), delimiterMarkdown(rows[0])];
  rows.slice(1).forEach(function (row) { lines.push(rowMarkdown(row)); });
  return lines.join('\n');
}

function buildTable() {
  bindCells();
  tableCells().first().focus();
  calWidthAndHeight();
}

function calWidthAndHeight() {
  var box = $('#previewContainer');
  callTableCallBack('invokeCallback_', [box.outerWidth(), box.outerHeight()]);
}

function cleanTableHTML() {
  var copy = $('#edit_table').clone();
  copy.find('th, td').removeAttr('contenteditable').removeClass('current last').each(function () {
    if (this.getAttribute('class') === '') this.removeAttribute('class');
  });
  return copy.html();
}

function insertMarkdown() {
  isvornsafecodeblockreplace = false;
  callTableCallBack('insertMarkdown_', tableMarkdown());
}

function toGFMMarkdown(vv) {
  isvornsafecodeblockreplace = true;
  return vornGFMMarkdown(vv);
}

function closeBuilder() {
  callTableCallBack('closeBuilder_', cleanTableHTML());
}

function addNewTableRow() {
  var cell = currentCell();
  if (!cell) return;
  var row = cell.closest('tr');
  var table = $('#edit_table table');
  var copy = row.clone();
  copy.children().removeClass('current last').empty();
  if (row.parent().is('thead')) {
    var body = table.children('tbody');
    if (!body.length) {
      body = $('<tbody></tbody>');
      table.append(body);
    }
    copy.children('th').each(function () {
      var td = $('<td></td>');
      var style = this.getAttribute('style');
      if (style) td.attr('style', style);
      $(this).replaceWith(td);
    });
    body.prepend(copy);
  } else {
    row.after(copy);
  }
  bindCells();
  copy.children().first().focus();
  calWidthAndHeight();
}

function removeTableRow() {
  var rows = $('#edit_table tr');
  if (rows.length <= 1) return;
  var cell = currentCell();
  if (!cell) return;
  var row = cell.closest('tr');
  if (row.parent().is('thead')) {
    row = $('#edit_table tbody tr').first();
    if (!row.length) return;
  }
  var target = row.prev('tr');
  if (!target.length) target = row.next('tr');
  var focus = target.length ? target.children().first() : tableCells().first();
  row.remove();
  if (!$.contains(document.body, focus[0])) focus = tableCells().first();
  focus.focus();
  calWidthAndHeight();
}

function addTableColumn() {
  var cell = currentCell();
  if (!cell) return;
  var index = cell.index();
  $('#edit_table tr').each(function () {
    var row = $(this);
    var fresh = $(row.parent().is('thead') ? '<th></th>' : '<td></td>');
    var at = row.children().eq(index);
    if (at.length) at.after(fresh); else row.append(fresh);
  });
  bindCells();
  calWidthAndHeight();
}

function removeTableColumn() {
  if ($('#edit_table tr').last().children().length <= 1) return;
  var cell = currentCell();
  if (!cell) return;
  var index = cell.index();
  var row = cell.closest('tr');
  $('#edit_table tr').each(function () { $(this).children().eq(index).remove(); });
  var focus = row.children().eq(Math.max(index - 1, 0));
  if (!focus.length) focus = tableCells().first();
  focus.focus();
  calWidthAndHeight();
}

function alignTableColumnWith(t) {
  var cell = currentCell();
  if (!cell) return;
  var index = cell.index();
  var align = t === 'c' ? 'text-align: center' : (t === 'r' ? 'text-align: right' : 'text-align: left');
  $('#edit_table tr').each(function () { $(this).children().eq(index).attr('style', align); });
}

$(document).ready(function () {
  updateContentString('');
  buildTable();
});
</script>
</body>
</html>
)VORNHTML";

// The inline math preview: MathJax typesets into a hidden buffer, which is swapped in when done.
const char kMathPreviewPage[] = R"VORNHTML(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>Math</title>
<script type="text/x-mathjax-config">MathJax.Hub.Config({showProcessingMessages: false, messageStyle: "none", TeX: { equationNumbers: { autoNumber: "AMS" } }});</script>
{{customScripts}}
<style>
html, body { margin: 0; padding: 0; background: transparent; }
#container { width: 450px; opacity: 0.9; padding-top: 10px; }
#previewContainer {
  position: relative;
  padding: 5px;
  color: #fff;
  background: #000;
  border-radius: 5px;
  box-shadow: 0 3px 12px rgba(0, 0, 0, 0.35);
}
#previewContainer:before {
  content: "";
  position: absolute;
  top: -16px;
  left: 50%;
  margin-left: -8px;
  border: 8px solid transparent;
  border-bottom-color: #000;
}
#MathPreview, #MathBuffer, .MathJax_SVG, .MathJax_SVG_Display, .MathJax, .MathJax_Error, .MathJax_SVG svg { color: #fff !important; }
#MathBuffer { visibility: hidden; position: absolute; top: 0; left: 0; }
</style>
</head>
<body>
<div id="container"><div id="previewContainer"><div id="MathPreview"></div><div id="MathBuffer"></div></div></div>
<script>
var mathContentString = '';
var mathContentWidth = 450;
var mathContentHeight = 150;

var Preview = {
  delay: 150,
  preview: null,
  buffer: null,
  timeout: null,
  mjRunning: false,
  oldText: null,

  Init: function () {
    this.preview = document.getElementById('MathPreview');
    this.buffer = document.getElementById('MathBuffer');
  },

  SwapBuffers: function () {
    var buffer = this.preview, preview = this.buffer;
    this.buffer = buffer;
    this.preview = preview;
    // Set outright: the page's rule hides #MathBuffer, which is the shown element every second time.
    buffer.style.visibility = 'hidden';
    buffer.style.position = 'absolute';
    preview.style.position = 'static';
    preview.style.visibility = 'visible';
  },

  Update: function () {
    if (this.timeout) clearTimeout(this.timeout);
    this.timeout = setTimeout(function () { Preview.CreatePreview(); }, this.delay);
  },

  CreatePreview: function () {
    this.timeout = null;
    if (this.mjRunning) return;
    var text = mathContentString;
    if (text === this.oldText) return;
    this.oldText = text;
    this.buffer.textContent = typesetSource(text);
    if (!window.MathJax || !MathJax.Hub) {
      this.PreviewDone();
      return;
    }
    this.mjRunning = true;
    MathJax.Hub.Queue(['Typeset', MathJax.Hub, this.buffer], ['PreviewDone', this]);
  },

  PreviewDone: function () {
    this.mjRunning = false;
    var width = 0, height = 0;
    var children = this.buffer.children;
    for (var i = 0; i < children.length; i++) {
      height += children[i].offsetHeight;
      width = Math.max(width, children[i].offsetWidth);
    }
    if (width < 10) width = 120;
    if (height < 10) height = 80;
    mathContentWidth = width;
    mathContentHeight = height;
    var container = document.getElementById('container');
    container.style.width = (width + 20) + 'px';
    container.style.height = (height + 30) + 'px';
    if (window.previewCallBack && typeof window.previewCallBack.invokeCallback_ === 'function') {
      window.previewCallBack.invokeCallback_([width, height]);
    }
    this.SwapBuffers();
    if (mathContentString !== this.oldText) this.Update();
  }
};

// The text of the engine's HTML of a formula: the formula between its TeX delimiters, which
// MathJax typesets, without the paragraph's tags and with the escaped characters as they are.
// Put in as text, nothing of it becomes markup.
function typesetSource(html) {
  if (!html) return '';
  var parsed = new DOMParser().parseFromString(html, 'text/html');
  return (parsed.body ? parsed.body.textContent : '').trim();
}
function updateContentString(str) {
  mathContentString = str;
  Preview.Update();
}
function getContentWidth() { return mathContentWidth; }
function getContentHeight() { return mathContentHeight; }
</script>
<script>
Preview.Init();
updateContentString('');
</script>
</body>
</html>
)VORNHTML";

// Prepares a rendered page for Evernote in the browser. It waits for MathJax's queue plus 200 ms
// when formulas are present, or 400 ms otherwise, then runs the html2enml steps, replaces svg
// elements by img elements with data URIs, and removes the body's scripts. The order counts: the
// .vornlatextohtml rule has to run before clearAllClass takes the classes away.
// theVornToEvernoteHtmlString returns an empty string until the flag is set, so the caller has to
// ask again; after that it returns the body's content, wrapped in a div and serialized as XML.
const char kEvernoteScript[] = R"VORNHTML(<script>
var isVornToEvernoteHtmlReady = false;
var h2e = new html2enml();

function vornEvernoteMathCanvasSVGToImg() {
  h2e.transCanvas2Background();
  h2e.transCssByAllStyle();
  $('.vornlatextohtml img').removeAttr('style');
  h2e.clearAllClass();
  h2e.transId2Name();
  h2e.transCheck2Todo();
  $('svg').each(function () {
    var svg = this;
    var parent = svg.parentNode;
    if (!parent) return;
    var img = document.createElement('img');
    img.src = 'data:image/svg+xml;charset=utf8,' + encodeURIComponent(new XMLSerializer().serializeToString(svg));
    var width = svg.getAttribute('width');
    if (width) img.setAttribute('width', width);
    if (parent.removeAttribute) parent.removeAttribute('data-processed');
    parent.replaceChild(img, svg);
  });
  $('div').removeAttr('_echarts_instance_');
  $('body script').remove();
  isVornToEvernoteHtmlReady = true;
}

$(document).ready(function () {
  if ($('.vornlatextohtml').length > 0 && window.MathJax && MathJax.Hub) {
    MathJax.Hub.Queue(['Delay', MathJax.Callback, 200], function () {
      h2e.transHtml2Canvas('.vornlatextohtml', function () { vornEvernoteMathCanvasSVGToImg(); });
    });
  } else {
    setTimeout(vornEvernoteMathCanvasSVGToImg, 400);
  }
});

function theVornToEvernoteHtmlString(withKey) {
  if (!isVornToEvernoteHtmlReady) return '';
  var wrap = document.createElement('div');
  wrap.setAttribute('style', document.body.getAttribute('style') || '');
  wrap.innerHTML = document.body.innerHTML;
  var doc = document.implementation.createHTMLDocument('');
  doc.body.innerHTML = wrap.outerHTML;
  return new XMLSerializer().serializeToString(doc.body.firstChild);
}
</script><style>.markdown-body{margin:0;padding:0;}</style>)VORNHTML";

} // namespace

QString PreviewAssetSnippets::contentDeliveryNetworkBaseURL()
{
    return QStringLiteral(VORN_CDN_BASE_URL);
}

QString PreviewAssetSnippets::plantUMLServerBaseURL()
{
    return QStringLiteral(VORN_PLANTUML_SERVER_URL);
}

QString PreviewAssetSnippets::previewAssetFullPath()
{
    // Looked up on the first call and kept, so a later change of the folder's location is not
    // seen. Initialization of a local static is thread-safe.
    static const QString path = ResourceFolder::filePath(QStringLiteral("PreviewAsset"));
    return path;
}

QUrl PreviewAssetSnippets::innerPreviewCSSFolderURL()
{
    static const QUrl url = QUrl::fromLocalFile(previewAssetFullPath() + QStringLiteral("/previewCSS"));
    return url;
}

QString PreviewAssetSnippets::highlightjsContent()
{
    static const QString content = [] {
        const QString folder = innerPreviewCSSFolderURL().adjusted(QUrl::StripTrailingSlash).toLocalFile();
        QFile file(QDir::cleanPath(folder + QStringLiteral("/../prism/prism.js")));
        if (!file.open(QIODevice::ReadOnly)) {
            // The empty result is kept as well: the file is not tried again in this process, and
            // the network form of the highlight script becomes an empty script element.
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return content;
}

// Makes the table builder page. Its own script uses jQuery as soon as it loads and calls
// vornGFMMarkdown and vornGFMCellMarkdown when it writes Markdown, so the scripts have to go in at
// the mark in the head. It reports through window.tableCallBack: invokeCallback_ gets the box's
// width and height, insertMarkdown_ the Markdown, and closeBuilder_ the table's HTML. A call is
// dropped when the object or the method is not there, so a rename on one side alone fails
// silently.
QString PreviewAssetSnippets::tableBuilderHTMLTemplate()
{
    // Built once, with the labels of the language in force at the first call; a later change of
    // language does not reach the page.
    static const QString page = [] {
        // Ten labels for the ten %@ marks of the page, taken by position: the first eight fill the
        // upper command lines, the last two the OK and Cancel line. The second entry labels
        // addTableColumn and the fourth removeTableColumn, for example, so a changed order puts
        // labels on the wrong commands.
        static const char *const keys[] = {
            "Add Row (cmd + u)",    "Column (cmd + i)", "Remove Row (cmd + [)", "Column (cmd + ])",
            "Align Left (cmd + j)", "Center (cmd + k)", "Right (cmd + l)",      "Next Cell (tab)",
            "OK (cmd + enter)",     "Cancel (esc)",
        };
        QStringList labels;
        for (const char *key : keys) {
            labels << KPLLocalizedString(QString::fromUtf8(key));
        }
        // Percent signs of the page's CSS are doubled for this call, so "width: 98%%" reaches the
        // browser as "width: 98%".
        return fillFormat(QString::fromUtf8(kTableBuilderPage), labels);
    }();
    // When the page is opened on a table with its source, its script hands back an untouched row
    // as the line it was written in and rebuilds changed rows. The delimiter line is kept as long
    // as the header cells and their styles are unchanged; otherwise a centred column gives :-: and
    // one without alignment gives ---.
    return page;
}

QString PreviewAssetSnippets::tableBuilderScriptsString()
{
    const QString assets = previewAssetFullPath();
    QString out;
    // The browser runs the scripts in this order; jQuery leads, ahead of anything that may call $.
    for (const char *file : {"/vornjs/jquery.min.js", "/other/to-markdown.js", "/other/vorn-gfm.js"}) {
        // The folder path is escaped because it lands inside a quoted attribute, where an
        // ampersand or a quote in it would change the markup. No scheme is added, so the page
        // needs a local base URL for the paths to resolve.
        out += QStringLiteral("<script type=\"text/javascript\" src=\"") + assets.toHtmlEscaped() +
               QLatin1String(file) + QStringLiteral("\"></script>\n");
    }
    return out;
}

QString PreviewAssetSnippets::mathChartPreviewScriptsString()
{
    // MathJax is taken in its local form, so the math page sets formulas as SVG with the chosen
    // font.
    return QStringLiteral("<script type=\"text/javascript\" src=\"") + previewAssetFullPath().toHtmlEscaped() +
           QStringLiteral("/vornjs/jquery.min.js\"></script>\n") + mathJaxSupportScriptString(false) +
           QStringLiteral("\n");
}

// Returns the math preview page. Each updateContentString restarts a 150 ms timer, so fast typing
// causes one typesetting run; text that arrives during a run is picked up when PreviewDone
// compares it with oldText. MathJax works in the hidden element, and SwapBuffers then exchanges
// the roles of the two. The size goes to previewCallBack.invokeCallback_ with floors: for an empty
// formula nothing is measured, 0 by 0 becomes 120 by 80, and the container is set to 140 by 110
// pixels.
QString PreviewAssetSnippets::mathChartPreviewHTMLTemplate()
{
    // This page is plain text, not a format, so its percent signs are single and it does not go
    // through fillFormat.
    static const QString page = QString::fromUtf8(kMathPreviewPage);
    return page;
}

// Values up to 1 count as unset. After setting 0 the next read gives 420 and stores it, while 300
// comes back as 300.
double PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight()
{
    const double value = g_bottomSpaceDefault.load(std::memory_order_relaxed);
    if (value <= 1.0) {
        g_bottomSpaceDefault.store(420.0, std::memory_order_relaxed);
        return 420.0;
    }
    return value;
}

void PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(double height)
{
    g_bottomSpaceDefault.store(height, std::memory_order_relaxed);
}

// Gives 66 percent of the larger of two heights. With the default of 420 that is about 277; with
// typewriter scrolling on and 1000 pixels of available screen height it is about 660. The fallback
// is the lower bound before scaling, so a small or unknown screen does not reduce the space.
double PreviewAssetSnippets::theEditorBottomSpaceHeight()
{
    const double fallback = theEditorBottomSpaceHeightDefaultHeight();
    double height = fallback;
    if (MyPreferences::sharedInstance()->typewriterScrollingState() == 1) {
        height = 0;
        // primaryScreen needs a QGuiApplication. The cast gives null for a plain QCoreApplication
        // and when no application exists; height then stays 0 and the fallback wins below.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                height = screen->availableGeometry().height();
            }
        }
    }
    // 0.66f widened to double is about 0.66000003, so writing 0.66 instead would shift the result
    // slightly.
    return std::max(height, fallback) * double(0.66f);
}

QString PreviewAssetSnippets::mathJaxSupportScriptString(bool isNetwork)
{
    // The network form uses MathJax's HTML or MathML output, ignores the font setting and sets no
    // ready flag, so theVornMathJaxRenderIsReady comes with the local form only.
    if (isNetwork) {
        return QStringLiteral("<script type=\"text/javascript\" src=\"") +
               cdn("/ajax/libs/mathjax/2.7.1/MathJax.js?config=TeX-AMS-MML_HTMLorMML") +
               QStringLiteral("\"></script><script type=\"text/x-mathjax-config\">MathJax.Hub.Config({TeX: { "
                              "equationNumbers: { autoNumber: \"AMS\" } }});</script>");
    }
    QString font = MyPreferences::sharedInstance()->latexFontName();
    // Without a chosen font the SVG output is told to use Latin-Modern rather than an empty name.
    if (font.isEmpty()) {
        font = QStringLiteral("Latin-Modern");
    }
    // Three parts whose order matters. The first block has MathJax's config type, which the
    // browser does not run itself; MathJax runs it while starting, so it stands before the loader,
    // and theVornMathJaxRenderIsReady is not defined until then. That function answers 'no' until
    // the End hook fires, then 'yes'. The last block is ordinary script that calls
    // MathJax.Hub.Config, so it has to follow the loader that defines MathJax.
    return QStringLiteral("<script type=\"text/x-mathjax-config\">var isVornMathJaxRenderReady = 'no'; function "
                          "theVornMathJaxRenderIsReady(key){ return isVornMathJaxRenderReady; }; "
                          "MathJax.Hub.Register.StartupHook('End', function () { isVornMathJaxRenderReady = 'yes'; "
                          "}); </script><script type=\"text/javascript\" src=\"") +
           previewAssetFullPath() +
           QStringLiteral("/MathJax/MathJax.js?config=TeX-AMS_SVG-full\"></script><script>MathJax.Hub.Config({"
                          "showProcessingMessages: false,messageStyle: \"none\",SVG: { font: \"") +
           font + QStringLiteral("\" },TeX: { equationNumbers: { autoNumber: \"AMS\" } } });</script>");
}

QString PreviewAssetSnippets::seqAndFlowChartScriptString(bool isNetwork)
{
    const auto script = [](const QString &src) { return QStringLiteral("<script src=\"") + src + QStringLiteral("\"></script>"); };
    if (isNetwork) {
        // Script elements without async or defer run in document order. Both chart libraries draw
        // with Raphael, and the sequence diagrams also need Underscore, so these two come first.
        // The order of the two chart libraries themselves is free and differs between the
        // branches.
        return script(cdn("/ajax/libs/raphael/2.2.7/raphael.min.js")) +
               script(cdn("/ajax/libs/underscore.js/1.9.0/underscore-min.js")) +
               script(cdn("/ajax/libs/js-sequence-diagrams/1.0.6/sequence-diagram-min.js")) +
               script(cdn("/ajax/libs/flowchart/1.11.0/flowchart.min.js"));
    }
    const QString base = previewAssetFullPath();
    return script(base + QStringLiteral("/flowseq/raphael.min.js")) +
           script(base + QStringLiteral("/flowseq/underscore-min.js")) +
           script(base + QStringLiteral("/flowseq/flowchart.min.js")) +
           script(base + QStringLiteral("/flowseq/sequence-diagram-min.js"));
}

QString PreviewAssetSnippets::mermaidChartScriptString(bool isNetwork)
{
    // Font Awesome comes along because Mermaid labels can hold its icons. Stylesheet and script
    // switch together, so the text does not mix CDN and local files.
    const QString css = isNetwork ? cdn("/ajax/libs/font-awesome/4.7.0/css/font-awesome.min.css")
                                  : previewAssetFullPath() + QStringLiteral("/font-awesome/css/font-awesome.min.css");
    const QString js = isNetwork ? cdn("/ajax/libs/mermaid/7.1.2/mermaid.min.js")
                                 : previewAssetFullPath() + QStringLiteral("/mermaid/mermaid.min.js");
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + css +
           QStringLiteral("\" /><script src=\"") + js + QStringLiteral("\"></script>");
}

QString PreviewAssetSnippets::vizChartScriptString(bool isNetwork)
{
    // Version 2 of viz.js keeps its rendering engine in the separate full.render.js, so a page
    // needs both files, with viz.js first.
    const QString viz = isNetwork ? cdn("/ajax/libs/viz.js/2.0.0/viz.js") : previewAssetFullPath() + QStringLiteral("/viz/viz.js");
    const QString render = isNetwork ? cdn("/ajax/libs/viz.js/2.0.0/full.render.js")
                                     : previewAssetFullPath() + QStringLiteral("/viz/full.render.js");
    return QStringLiteral("<script src=\"") + viz + QStringLiteral("\"></script><script src=\"") + render +
           QStringLiteral("\"></script>");
}

QString PreviewAssetSnippets::echartsChartScriptString(bool isNetwork)
{
    // ECharts comes as a single file. The text loads it and creates no chart; that is left to the
    // page.
    const QString src = isNetwork ? cdn("/ajax/libs/echarts/4.1.0/echarts.min.js")
                                  : previewAssetFullPath() + QStringLiteral("/echarts/echarts.min.js");
    return QStringLiteral("<script src=\"") + src + QStringLiteral("\"></script>");
}

QString PreviewAssetSnippets::codeBlockHighlightChartScriptString(bool isNetwork)
{
    if (isNetwork) {
        // The script's text goes into the page itself, so highlighting depends neither on the CDN
        // nor on a path of this machine, and the page can be opened elsewhere.
        return QStringLiteral("<script>") + highlightjsContent() + QStringLiteral("</script>");
    }
    return QStringLiteral("<script src=\"") + previewAssetFullPath() + QStringLiteral("/prism/prism.js\"></script>");
}

// Besides the script, the text holds a style element that clears the margin and padding of
// .markdown-body. jQuery and html2enml have to be loaded ahead of it, since the script creates an
// html2enml object as soon as it runs.
QString PreviewAssetSnippets::evernoteHTML2ENMLScriptString()
{
    static const QString script = QString::fromUtf8(kEvernoteScript);
    return script;
}

// Components run from 0 to 1; 0.82 is about 209 on the 0 to 255 scale, a light grey, fully opaque.
QColor PreviewAssetSnippets::colorEditorUIPaneListDarkTitleColor()
{
    return QColor::fromRgbF(0.82f, 0.82f, 0.82f, 1.0f);
}

// Darker than the title colour: about 143, 143 and 140, with blue a touch below the other two.
QColor PreviewAssetSnippets::colorEditorUIPaneListDarkDesColor()
{
    return QColor::fromRgbF(0.56f, 0.56f, 0.55f, 1.0f);
}

// The darkest of the three greys, about 38 in each channel.
QColor PreviewAssetSnippets::colorEditorUIPaneListDarkBGColor()
{
    return QColor::fromRgbF(0.15f, 0.15f, 0.15f, 1.0f);
}
