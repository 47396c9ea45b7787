#pragma once

#include <QString>

// Makes a note body the note service accepts: HTML read with libxml2's HTML parser (no network,
// no DTD) and written back as well-formed XML holding only the elements of the service's markup
// (ENML 2) and, per element, only the attributes its DTD allows.
//
// - script, style, head, object, embed, iframe, frameset, form, input, button, select, textarea,
//   applet and noscript go with their content; any other unknown element leaves its children;
//   a check box becomes an en-todo (checked="true" when it was checked).
// - Never id, class, xmlns, accesskey, data, dynsrc, tabindex or event handlers; href (and cite,
//   longdesc) only with http, https or mailto; an img whose src is not http or https is dropped.
// - en-media keeps its attributes (it needs type and hash, else it goes), en-todo its checked;
//   both stay empty.
// - Comments and processing instructions go; characters XML can't carry are left out.
class ENMLSanitizer
{
public:
    // The body as an XML fragment (what goes inside en-note).
    static QString sanitizedBody(const QString &html);

    // Whether an element / an attribute of it may stay (names in lower case).
    static bool isAllowedElement(const QString &name);
    static bool isAllowedAttribute(const QString &element, const QString &attribute);
    // Whether a link address is one the service takes (http, https, mailto).
    static bool isAllowedLink(const QString &address, bool allowMail = true);
};
