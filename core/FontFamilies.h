#pragma once

#include <QString>

// Font families named by settings written elsewhere (the defaults, the editor's font presets and
// settings files of other systems name "Menlo", "Courier", "Helvetica Neue", "Georgia"): the family
// this system draws each with. An installed family is itself; a known family of another system
// becomes an installed family of the same kind (monospaced, sans-serif, serif), so that code and
// tables keep lining up; any other family stays as it is. Needs the GUI application.
namespace FontFamilies {

QString systemFamily(const QString &family);

} // namespace FontFamilies
