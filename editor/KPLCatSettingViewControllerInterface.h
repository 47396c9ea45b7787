#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// The content of a library document's settings popover (its categories, tags and other
// settings), opened from the categories-and-tags strip. The library browser installs the maker;
// without one the strip opens nothing.
class KPLCatSettingViewControllerInterface
{
public:
    virtual ~KPLCatSettingViewControllerInterface() = default;

    // The popover's content, made on first use and owned by the controller.
    virtual QWidget *view() = 0;
    // Loads the settings of article `docUUID` of the library `libURL` and clears the changed flag.
    virtual void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) = 0;
    // Whether the user changed the article in the popover since the last setup.
    virtual bool isDataChnaged() const = 0;

    using Maker = std::function<std::unique_ptr<KPLCatSettingViewControllerInterface>()>;
    static void setMaker(Maker maker) { makerSlot() = std::move(maker); }
    // A new controller, or null when no maker is installed.
    static std::unique_ptr<KPLCatSettingViewControllerInterface> make()
    {
        return makerSlot() ? makerSlot()() : nullptr;
    }

private:
    static Maker &makerSlot()
    {
        static Maker maker;
        return maker;
    }
};
