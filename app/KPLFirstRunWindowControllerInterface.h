#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;

// The window shown when no library is installed yet (or the main library is not usable): it
// installs or chooses the library. Made by the installed maker, else KPLFirstRunWindowController.
class KPLFirstRunWindowControllerInterface
{
public:
    virtual ~KPLFirstRunWindowControllerInterface() = default;

    virtual void showWindow(QObject *sender) = 0;
    virtual QWidget *window() const = 0;

    using Maker = std::function<std::unique_ptr<KPLFirstRunWindowControllerInterface>()>;
    static void setMaker(Maker maker);
    // A new window from the installed maker; the first-run window without one.
    static std::unique_ptr<KPLFirstRunWindowControllerInterface> make();
};
