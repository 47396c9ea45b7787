#pragma once

class QMenu;

// Ending menus that may be on the screen. A menu deleted while Qt is opening or showing it (its
// aboutToShow, a hover that pops a submenu) leaves Qt with a dangling pointer: menus made in code
// are replaced through here and never deleted in place.
class MenuLifetime
{
public:
    // Deletes `menu` on a later turn of the event loop; one that is open is deleted once it has
    // closed. Null is ignored.
    static void deleteWhenClosed(QMenu *menu);
};
