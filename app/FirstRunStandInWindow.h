#pragma once

#include "KPLFirstRunWindowControllerInterface.h"

#include <QPointer>
#include <QString>

class QLabel;

// Shown in place of the first-run window while Vorn cannot install a library itself: names the
// library folder that is missing (or says none is set) and offers Quit, so that a missing library
// never leaves Vorn without a window.
class FirstRunStandInWindow : public KPLFirstRunWindowControllerInterface
{
public:
    FirstRunStandInWindow();
    ~FirstRunStandInWindow() override;

    void showWindow(QObject *sender) override;
    QWidget *window() const override;

    // The text the window shows for the main library folder `libraryPath` (empty: none is set).
    static QString messageForLibrary(const QString &libraryPath);

    // The Quit button runs this (quitting as the menu does); without one it closes the window.
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    void build();

    QPointer<QWidget> m_window;
    QLabel *m_message = nullptr;
    std::function<void()> m_quit;
};
