#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QScreen>
#include <QWidget>

TEST(WindowPlacement, AWindowIsShrunkToTheScreenAndMovedTheLeastIntoIt)
{
    const QRect screen(0, 30, 800, 470); // a panel takes the top 30
    const QMargins frame(1, 24, 1, 1);
    const struct {
        const char *name;
        QRect wanted;
        QRect fitted;
    } cases[] = {
        {"fits", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"past the bottom", QRect(100, 315, 400, 300), QRect(100, 199, 400, 300)},
        {"past the right", QRect(600, 100, 400, 300), QRect(399, 100, 400, 300)},
        {"above the panel", QRect(-50, 0, 400, 300), QRect(1, 54, 400, 300)},
        {"larger than the screen", QRect(200, 100, 1100, 700), QRect(1, 54, 798, 445)},
    };
    for (const auto &c : cases) {
        const QRect fitted = WindowPlacement::fitted(c.wanted, frame, screen);
        EXPECT_EQ(fitted, c.fitted) << c.name;
        EXPECT_TRUE(screen.contains(fitted.marginsAdded(frame))) << c.name;
    }
}

// Every window shown, placed by the program or not, opens wholly on its screen, its frame too
// once it is drawn: a main window of its usual size on a small screen (a large scale factor), a
// window restored off the screen's edge, a dialog.
TEST(WindowPlacement, EveryWindowShownFitsItsScreen)
{
    WindowPlacement::installForApplication();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.resize(available.width() + 300, available.height() + 100);
    QWidget restored;
    restored.setGeometry(available.right() - 100, available.bottom() - 100, 400, 300);
    QDialog dialog;
    dialog.resize(available.width() * 2, 200);
    for (QWidget *window : {&main, &restored, static_cast<QWidget *>(&dialog)}) {
        window->show();
        const QDeadlineTimer deadline(5000);
        while (!available.contains(window->frameGeometry()) && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        EXPECT_TRUE(available.contains(window->frameGeometry())) << window->metaObject()->className();
        EXPECT_TRUE(available.contains(window->geometry())) << window->metaObject()->className();
    }
    EXPECT_EQ(restored.size(), QSize(400, 300));
}
