#pragma once

#include "site/TQTemplateFilter.h"

// Filters that keep a theme's XML files (feeds, sitemaps) well-formed whatever the site's names
// and posts hold:
// - "xml_escape": the value's text with &, <, >, " and ' written as entities, for element text and
//   attribute values;
// - "xml_cdata": the value's text as one CDATA section; a "]]>" inside it closes the section and
//   opens the next, so the text reads back unchanged.
// Both leave out the characters XML 1.0 does not allow (control characters other than tab, line
// feed and carriage return, U+FFFE, U+FFFF and unpaired surrogates). Other filter names leave the
// value unchanged.
class SiteXmlFilters : public TQTemplateFilter
{
public:
    QStringList filters() const override;
    QVariant filterInvoked(const QString &filter, const QStringList &arguments, const QVariant &value) override;

    static QString escaped(const QString &text);
    static QString cdata(const QString &text);
    // The text without the characters XML 1.0 does not allow.
    static QString xmlCharacters(const QString &text);
};
