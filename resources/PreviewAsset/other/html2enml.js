/* Turns the rendered page into markup that an Evernote note accepts: inline styles only, no
   classes or ids, check boxes as <en-todo/>, canvases and math as images. Needs jQuery. */
(function (global) {
  'use strict';

  // Computed style properties copied onto each element before the classes are dropped.
  var STYLE_PROPERTIES = [
    'color', 'background-color', 'font-family', 'font-size', 'font-style', 'font-weight',
    'line-height', 'text-align', 'text-decoration', 'white-space', 'margin-top', 'margin-bottom',
    'margin-left', 'margin-right', 'padding-top', 'padding-bottom', 'padding-left', 'padding-right',
    'border-top', 'border-bottom', 'border-left', 'border-right', 'border-radius', 'display', 'float',
    'width', 'list-style-type'
  ];
  var SKIP_TAGS = { SCRIPT: 1, STYLE: 1, LINK: 1, META: 1, TITLE: 1, BR: 1 };

  function html2enml() {}

  // Canvases (ECharts draws into them) become images of their current pixels.
  html2enml.prototype.transCanvas2Background = function () {
    $('canvas').each(function () {
      var canvas = this;
      var img = document.createElement('img');
      try {
        img.src = canvas.toDataURL('image/png');
      } catch (e) {
        return;
      }
      img.width = canvas.width;
      img.height = canvas.height;
      var style = canvas.getAttribute('style');
      if (style) img.setAttribute('style', style);
      canvas.parentNode.replaceChild(img, canvas);
    });
  };

  // Every element of the body gets the styles its classes gave it, written inline.
  html2enml.prototype.transCssByAllStyle = function () {
    var defaults = {};
    $('body *').each(function () {
      if (SKIP_TAGS[this.tagName] || this.namespaceURI === 'http://www.w3.org/2000/svg') return;
      var computed = global.getComputedStyle(this);
      if (!computed) return;
      var tag = this.tagName;
      if (!defaults[tag]) {
        var probe = document.createElement(tag);
        document.documentElement.appendChild(probe);
        var ds = global.getComputedStyle(probe);
        defaults[tag] = {};
        STYLE_PROPERTIES.forEach(function (p) { defaults[tag][p] = ds.getPropertyValue(p); });
        probe.parentNode.removeChild(probe);
      }
      var own = this.getAttribute('style') || '';
      var add = [];
      STYLE_PROPERTIES.forEach(function (p) {
        var v = computed.getPropertyValue(p);
        if (v && v !== defaults[tag][p] && own.indexOf(p + ':') < 0) add.push(p + ':' + v);
      });
      if (add.length) this.setAttribute('style', (own ? own.replace(/;?\s*$/, ';') : '') + add.join(';') + ';');
    });
  };

  html2enml.prototype.clearAllClass = function () {
    $('body [class]').each(function () {
      if (this.namespaceURI !== 'http://www.w3.org/2000/svg') this.removeAttribute('class');
    });
  };

  // Evernote refuses id attributes; anchors keep their target through name.
  html2enml.prototype.transId2Name = function () {
    $('body [id]').each(function () {
      if (this.namespaceURI === 'http://www.w3.org/2000/svg') return;
      if (this.tagName === 'A' && !this.getAttribute('name')) this.setAttribute('name', this.id);
      this.removeAttribute('id');
    });
  };

  html2enml.prototype.transCheck2Todo = function () {
    $('input[type=checkbox]').each(function () {
      var todo = document.createElement('en-todo');
      if (this.checked || this.hasAttribute('checked')) todo.setAttribute('checked', 'true');
      this.parentNode.replaceChild(todo, this);
    });
  };

  // Math is typeset as SVG, which the page turns into images afterwards; this step only waits for
  // the elements to be laid out before handing over.
  html2enml.prototype.transHtml2Canvas = function (selector, completion) {
    var pending = $(selector).length;
    global.setTimeout(function () {
      if (typeof completion === 'function') completion(pending);
    }, 0);
  };

  global.html2enml = html2enml;
})(window);
