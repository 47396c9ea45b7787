#include "app/KPLWindowFocusReturn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

QWidget *shownActive(QWidget *window, const QString &title)
{
    window->setWindowTitle(title);
    window->resize(200, 100);
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

// The window that had the keys before the one that closed gets them back; one that closes
// without the keys leaves them where they are.
TEST(WindowFocusReturn, AClosedWindowHandsTheKeysToTheWindowBelow)
{
    KPLWindowFocusReturn focusReturn;
    QWidget document, other, preferences;
    ASSERT_TRUE(shownActive(&other, QStringLiteral("other")));
    ASSERT_TRUE(shownActive(&document, QStringLiteral("document")));
    ASSERT_TRUE(shownActive(&preferences, QStringLiteral("preferences")));

    preferences.close();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&document));
    EXPECT_EQ(QApplication::activeWindow(), &document);

    other.close();
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &document);
}

} // namespace
