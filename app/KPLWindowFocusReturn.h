#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// When a window of the program closes while it has the keys, the window that had them before
// (the window below it) gets them back, as on the rest of the desktop: closing Preferences leaves
// the keys in the document window, so Ctrl+, works again without a click. It follows the
// activation of the application's windows (not of pop-ups and tool tips); a window that is only
// minimised is left to the window manager.
class KPLWindowFocusReturn : public QObject
{
    Q_OBJECT
public:
    // Watches the windows of the running application from now on; lives with `parent`.
    explicit KPLWindowFocusReturn(QObject *parent = nullptr);
    ~KPLWindowFocusReturn() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isTracked(const QWidget *window);
    void windowClosed(QWidget *window);

    // Windows in the order they last had the keys, latest first.
    QList<QPointer<QWidget>> m_order;
};
