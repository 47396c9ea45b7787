// HTML to GitHub-flavoured Markdown for the editor's tool pages (the table builder and the HTML
// paste), on top of the to-markdown library.
//
// vornGFMMarkdown(html) reads the HTML into an inert document (DOMParser: nothing in it runs or
// loads), drops script, style, noscript and template elements, prepares tables (a table without a
// header row gets its first row as header, "|" in a cell's text is written "&#124;" unless a
// backslash escapes it already or it is code, which the cell keeps whole, a cell's text-align
// style gives the column's alignment) and converts. vornGFMCellMarkdown(html) converts the content
// of one table cell the same way, on one line. While the page-global flag
// isvornsafecodeblockreplace is true, each "<" and ">" of the text is written as
// {vornhtmltomarkdownltmark} and {vornhtmltomarkdowngtmark}, so that the caller can strip leftover
// tags from the Markdown and then restore the text's angle brackets.
(function (global) {
  'use strict';

  var LT_MARK = '{vornhtmltomarkdownltmark}';
  var GT_MARK = '{vornhtmltomarkdowngtmark}';
  var DROPPED = ['script', 'style', 'noscript', 'template'];
  var TABLE_PARTS = { TABLE: true, THEAD: true, TBODY: true, TFOOT: true, TR: true };

  function removeAll(root, selector) {
    var nodes = root.querySelectorAll(selector);
    for (var i = nodes.length - 1; i >= 0; i--) {
      if (nodes[i].parentNode) nodes[i].parentNode.removeChild(nodes[i]);
    }
  }

  function textNodes(root) {
    var list = [];
    var walker = root.ownerDocument.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */, null);
    while (walker.nextNode()) list.push(walker.currentNode);
    return list;
  }

  function inTableCell(node) {
    for (var n = node.parentNode; n; n = n.parentNode) {
      if (n.nodeName === 'TD' || n.nodeName === 'TH') return true;
      if (n.nodeName === 'TABLE') return false;
    }
    return false;
  }

  function inCode(node) {
    for (var n = node.parentNode; n; n = n.parentNode) {
      if (n.nodeName === 'CODE' || n.nodeName === 'PRE') return true;
    }
    return false;
  }

  // A pipe of a cell's text that would end the cell.
  function escapeCellPipes(text) {
    // A backslash and what follows it are an escape, kept as they are.
    return text.replace(/\\[\s\S]|\|/g, function (m) { return m === '|' ? '&#124;' : m; });
  }

  function renameCell(cell, name) {
    var fresh = cell.ownerDocument.createElement(name);
    for (var i = 0; i < cell.attributes.length; i++) {
      fresh.setAttribute(cell.attributes[i].name, cell.attributes[i].value);
    }
    while (cell.firstChild) fresh.appendChild(cell.firstChild);
    cell.parentNode.replaceChild(fresh, cell);
    return fresh;
  }

  function alignmentOf(cell) {
    var align = (cell.style && cell.style.textAlign) || cell.getAttribute('align') || '';
    align = align.toLowerCase();
    if (align === 'start') align = 'left';
    if (align === 'end') align = 'right';
    return (align === 'left' || align === 'right' || align === 'center') ? align : '';
  }

  function prepareTable(table) {
    var doc = table.ownerDocument;
    // Whitespace between rows and cells would shift the converter's cell positions.
    var parts = [table].concat(Array.prototype.slice.call(table.querySelectorAll('thead, tbody, tfoot, tr')));
    parts.forEach(function (part) {
      if (!TABLE_PARTS[part.nodeName]) return;
      for (var c = part.firstChild; c;) {
        var next = c.nextSibling;
        if (c.nodeType === 3 && !/\S/.test(c.nodeValue)) part.removeChild(c);
        c = next;
      }
    });
    var rows = table.rows;
    if (!rows.length) return;
    var head = null;
    for (var k = 0; k < table.children.length; k++) {
      if (table.children[k].nodeName === 'THEAD') head = table.children[k];
    }
    if (!head || !head.rows.length) {
      var first = rows[0];
      if (!head) {
        head = doc.createElement('thead');
        table.insertBefore(head, table.firstChild);
      }
      head.appendChild(first);
    }
    Array.prototype.slice.call(head.rows[0].cells).forEach(function (cell) {
      if (cell.nodeName === 'TD') renameCell(cell, 'th');
    });
    Array.prototype.slice.call(table.rows).forEach(function (row) {
      Array.prototype.slice.call(row.cells).forEach(function (cell) {
        var align = alignmentOf(cell);
        if (align) cell.setAttribute('align', align); else cell.removeAttribute('align');
      });
    });
  }

  // Pages often write a code block as a bare pre (highlighted code as spans in it, lines broken by
  // br elements), or put white space around its code element. The converter writes a pre as a
  // fenced block only when its first node is a code element, and takes that element's text: so each
  // pre gets exactly one code element holding all of its text, br elements become line breaks, and
  // the line break that ends the last line is dropped (the closing fence ends it).
  function prepareCodeBlock(pre) {
    var doc = pre.ownerDocument;
    var brs = pre.querySelectorAll('br');
    for (var i = brs.length - 1; i >= 0; i--) {
      brs[i].parentNode.replaceChild(doc.createTextNode('\n'), brs[i]);
    }
    var nodes = Array.prototype.slice.call(pre.childNodes);
    var elements = nodes.filter(function (n) { return n.nodeType === 1; });
    var code = elements.length === 1 && elements[0].nodeName === 'CODE' ? elements[0] : null;
    var looseText = nodes.some(function (n) { return n.nodeType === 3 && /\S/.test(n.nodeValue); });
    if (code && !looseText) {
      nodes.forEach(function (n) {
        if (n !== code) pre.removeChild(n);
      });
    } else {
      code = doc.createElement('code');
      while (pre.firstChild) code.appendChild(pre.firstChild);
      pre.appendChild(code);
    }
    var last = textNodes(code).pop();
    if (last) last.nodeValue = last.nodeValue.replace(/\r?\n$/, '');
  }

  function convert(html, inCell) {
    if (typeof html !== 'string' || html === '') return '';
    var doc = new DOMParser().parseFromString(html, 'text/html');
    var body = doc.body;
    if (!body) return '';
    DROPPED.forEach(function (name) { removeAll(doc, name); });
    Array.prototype.slice.call(body.querySelectorAll('pre')).forEach(prepareCodeBlock);
    Array.prototype.slice.call(body.querySelectorAll('table')).forEach(prepareTable);
    var safe = global.isvornsafecodeblockreplace === true;
    textNodes(body).forEach(function (node) {
      var text = node.nodeValue;
      if ((inCell || inTableCell(node)) && !inCode(node)) text = escapeCellPipes(text);
      if (safe) text = text.replace(/</g, LT_MARK).replace(/>/g, GT_MARK);
      node.nodeValue = text;
    });
    return global.toMarkdown(body.innerHTML, { gfm: true });
  }

  function vornGFMMarkdown(html) {
    return convert(html, false);
  }

  // A cell holds one line: its line and paragraph breaks become spaces.
  function vornGFMCellMarkdown(html) {
    return convert(html, true).replace(/\s*\n\s*/g, ' ').trim();
  }

  global.vornGFMMarkdown = vornGFMMarkdown;
  global.vornGFMCellMarkdown = vornGFMCellMarkdown;
})(window);
