#pragma once

#include <QByteArray>
#include <QString>

// Whether a file a site build writes as XML is well-formed, read with libxml2 as a reader of the
// site would: no network, no external entities or DTDs loaded, no entities substituted.
namespace SiteXmlCheck {

// Empty when `xml` is a well-formed XML document; otherwise what is wrong and where
// ("line N: message").
QString problemOf(const QByteArray &xml);

} // namespace SiteXmlCheck
