#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// The site main-menu JSON: an array of {"name", "url", "className", "target"} in menu order,
// stored compact; an empty menu is stored as the empty string.
namespace KPLSiteMenuData {

// The items of the stored text; empty for an empty text, a parse error or no array (elements that
// are not objects are skipped).
QList<QVariantMap> itemsFromText(const QString &text);
// The text to store: "" for no items, else the compact JSON array.
QString textFromItems(const QList<QVariantMap> &items);
// True when a "target" value opens a new window: a true boolean or a number other than 0.
bool targetOpensNewWindow(const QVariant &target);
// The two items an empty menu gets before its first own item: Home and Archives.
QList<QVariantMap> defaultItems();
// Moves the items at `rows` (kept in their order) so that they sit from the drop position on: the
// proposed row less the dragged rows above it, at most the number of items left.
QList<QVariantMap> movedItems(const QList<QVariantMap> &items, const QList<int> &rows, int proposedRow);

} // namespace KPLSiteMenuData
