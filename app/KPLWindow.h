#pragma once

#include <QMainWindow>

// A main window that never shows the document icon or the versions button in its title bar and
// can't be made smaller than 550 by 300.
class KPLWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The title-bar buttons a window may have.
    enum StandardWindowButton {
        CloseButton = 0,
        MiniaturizeButton = 1,
        ZoomButton = 2,
        ToolbarButton = 3,
        DocumentIconButton = 4,
        DocumentVersionsButton = 6,
    };
    static constexpr int kMinimumWidth = 550;
    static constexpr int kMinimumHeight = 300;

    explicit KPLWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Says aboutToBeDestroyed() first, while the window is still whole.
    ~KPLWindow() override;

    // Whether the title bar has the button: every kind but the document icon and the versions
    // button.
    static bool hasStandardWindowButton(int kind);

signals:
    // The window is being deleted: whoever filters its events removes the filter now, before the
    // window's parts go and their events reach a filter that takes it for a main window still.
    void aboutToBeDestroyed();
};
