#pragma once

#include <QWidget>

// The quick panel's window: a frameless tool window above the others that closes on Escape and
// says when it stops being the active window.
class KPLSearchWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KPLSearchWindow(QWidget *parent = nullptr);

signals:
    // Another window became the active one.
    void didResignKey();
    // The window is closing (Escape, or its controller closed it).
    void windowWillClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
