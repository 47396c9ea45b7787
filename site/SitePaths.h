#pragma once

#include <QString>

// Paths of a site build made from stored text (theme names, build paths, HTML names, include
// names, media lists). Each must resolve, on canonical paths, inside the folder it belongs to, so
// that neither "..", an absolute name nor a symbolic link leads a read or a write elsewhere.
namespace SitePaths {

// The canonical form of `path`, which need not exist: the canonical path of its longest existing
// ancestor followed by the rest of the cleaned path. Empty for an empty or relative path.
QString canonicalOrPlanned(const QString &path);

// True when the canonical `path` equals `root` or lies below it (both canonical).
bool isInside(const QString &path, const QString &root);

// `root` + "/" + `relative`, cleaned, as it resolves canonically, when that lies inside the
// canonical root (strictly below it unless `allowRoot`); empty otherwise, and for an empty root.
QString resolveInside(const QString &root, const QString &relative, bool allowRoot = false);

// True when a stored name can be used as one file name: no "/", "\" nor NUL.
bool isPlainName(const QString &name);

// The name with every "/", "\" and NUL turned into "-".
QString plainName(const QString &name);

} // namespace SitePaths
