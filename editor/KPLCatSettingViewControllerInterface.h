#pragma once

#include <QRect>
#include <QUrl>

#include <functional>

class QWidget;

// What the editor needs of a library document's settings popup (categories, tags, HTML file
// name, date, page flag), which lives in the library browser: the editor asks the application
// delegate for one (the composition gives it the maker). The editor keeps one per pane, hands it
// the document before each showing and, once it closed, asks whether categories, tags or date
// changed. Main thread only.
class KPLCatSettingViewControllerInterface
{
public:
    virtual ~KPLCatSettingViewControllerInterface() = default;

    // Loads everything for article `docUUID` of the library at `libURL` and clears the changed flag.
    virtual void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) = 0;
    // True once categories, tags or the date were changed since the last setupDataWithLibURL.
    virtual bool isDataChnaged() const = 0;
    // The popup's content; focusing it puts the keys into the field that is there to be typed in.
    virtual QWidget *view() = 0;
    // Shows the content on its own as a popup (frameless, closing on a click outside) beside
    // `rect` of `anchor`; `closed` runs when it has closed. The editor pane does not use this: it
    // puts view() into a popover of its own, placed as the strip asks.
    virtual void showRelativeToRect(const QRect &rect, QWidget *anchor, std::function<void()> closed) = 0;
};
