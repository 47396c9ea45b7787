/*
 * Checks that termination signals become quitRequested emissions from the event loop, and that one
 * notifier at a time takes them. The notifier must exist before a signal is raised, since the
 * default action would end the test process.
 */
#include "platform/QuitSignalNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

TEST(QuitSignalNotifier, TerminationSignalsArriveOnTheEventLoopInOrder)
{
    QList<int> received;
    {
        QuitSignalNotifier notifier;
        ASSERT_TRUE(notifier.isActive());
        QObject::connect(&notifier, &QuitSignalNotifier::quitRequested, [&](int number) { received << number; });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(received.isEmpty()); // nothing runs inside the handler
        QElapsedTimer clock;
        clock.start();
        // Events are processed until both numbers arrive; the five-second limit turns a lost
        // signal into a failure instead of a hang.
        while (received.size() < 2 && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
    // The handlers that were there before come back.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(QuitSignalNotifier, OnlyOneNotifierTakesTheSignals)
{
    QuitSignalNotifier first;
    QuitSignalNotifier second;
    EXPECT_TRUE(first.isActive());
    EXPECT_FALSE(second.isActive());
}
