#include "platform/ActionDispatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <functional>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

namespace {

// Answers `toggleStrong:` and counts; enables it only while allowed.
class Responder : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int calls = 0;
    bool allowed = true;
    QObject *lastSender = nullptr;
    Q_INVOKABLE void toggleStrong(QObject *sender)
    {
        ++calls;
        lastSender = sender;
    }
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *) { return allowed; }
};

class Controller : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    Q_INVOKABLE void unindent(QObject *) { ++calls; }
};

struct DispatchFixture : ::testing::Test {
    QWidget window;
    Responder *responder = new Responder(&window);
    QWidget *leaf = new QWidget(responder);
    Controller controller;
    QStringList unanswered;

    void SetUp() override
    {
        ActionDispatcher::setWindowResponders([this](QWidget *w) {
            return w == &window ? QList<QObject *>{&controller} : QList<QObject *>{};
        });
        ActionDispatcher::setUnansweredHandler([this](const QString &s) { unanswered << s; });
    }
    void TearDown() override
    {
        ActionDispatcher::setWindowResponders({});
        ActionDispatcher::setUnansweredHandler({});
    }
};

TEST_F(DispatchFixture, ActionsWalkUpTheWidgetsThenTheWindowsController)
{
    QObject sender;
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("toggleStrong:"), &sender, leaf));
    EXPECT_EQ(responder->calls, 1);
    EXPECT_EQ(responder->lastSender, &sender);
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("unindent:"), nullptr, leaf));
    EXPECT_EQ(controller.calls, 1);
    EXPECT_FALSE(ActionDispatcher::sendAction(QStringLiteral("toggleEmphasis:"), nullptr, leaf));
    EXPECT_EQ(unanswered, QStringList{QStringLiteral("toggleEmphasis:")});
    // Signals and methods with other arguments do not answer.
    EXPECT_FALSE(ActionDispatcher::answers(responder, QStringLiteral("destroyed:")));

    // A field of a popup opened from the window reaches the window's controller too.
    QWidget *popup = new QWidget(responder, Qt::Popup);
    QWidget *field = new QWidget(popup);
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("unindent:"), nullptr, field));
    EXPECT_EQ(controller.calls, 2);
}

TEST_F(DispatchFixture, MenuItemsAskTheObjectThatWouldAnswer)
{
    QAction item;
    item.setProperty("selector", QStringLiteral("toggleStrong:"));
    EXPECT_TRUE(ActionDispatcher::validate(&item, leaf));
    responder->allowed = false;
    EXPECT_FALSE(ActionDispatcher::validate(&item, leaf));
    QAction other;
    other.setObjectName(QStringLiteral("unindent:"));
    EXPECT_TRUE(ActionDispatcher::validate(&other, leaf)); // no validation: enabled
    QAction none;
    none.setObjectName(QStringLiteral("nothing:"));
    EXPECT_FALSE(ActionDispatcher::validate(&none, leaf));
}

} // namespace

namespace {

bool settlesTo(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

} // namespace

// A menu opened from the keyboard, Alt and its letter, gives the menu bar the focus; its items
// still act on the widget that had the focus, as those of a menu opened with the mouse do.
TEST(ActionDispatcherMenuBar, AMenuOpenedWithAltAndItsLetterActsWhereTheFocusWas)
{
    QMainWindow window;
    auto *responder = new Responder;
    responder->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(responder);
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction *strong = edit->addAction(QStringLiteral("Strong"));
    strong->setProperty("selector", QStringLiteral("toggleStrong:"));
    window.show();
    QApplication::setActiveWindow(&window);
    responder->setFocus();
    ASSERT_TRUE(settlesTo([&] { return QApplication::focusWidget() == responder; }));

    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(settlesTo([&] { return edit->isVisible(); })) << "Alt+E opened no menu";
    ASSERT_EQ(QApplication::focusWidget(), window.menuBar());
    EXPECT_TRUE(ActionDispatcher::validate(strong));
    responder->allowed = false;
    EXPECT_FALSE(ActionDispatcher::validate(strong)) << "the widget's own answer counts";
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("toggleStrong:"), strong));
    EXPECT_EQ(responder->calls, 1);
    edit->close();
}

#include "ActionDispatcherTest.moc"
