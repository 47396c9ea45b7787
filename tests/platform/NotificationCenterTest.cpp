/*
 * Checks who receives a posted notification, in which order and on which thread, and when a
 * registration ends. A registration joins an observer, a name and an optional sender to a
 * callback; post runs the matching callbacks before it returns, which is why the tests can look at
 * the results straight away. Registrations end by explicit removal or with the observer's
 * destruction, even while a post is running.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Logs each delivery as label, name and the "k" value, for example "any:changed:1"; without a "k"
// the last part is empty, as in "any:changed:". The callback keeps a pointer to the recorder, so
// the recorder has to stay alive and in place for as long as posts are made.
struct NotificationRecorder {
    QStringList seen;
    void attach(NotificationCenter &nc, QObject *observer, const QString &name, const QObject *object,
                const QString &label)
    {
        nc.addObserver(observer, name, object, [this, label](const Notification &n) {
            seen << label + QLatin1Char(':') + n.name + QLatin1Char(':')
                        + n.userInfo.value(QStringLiteral("k")).toString();
        });
    }
};

} // namespace

TEST(NotificationCenter, DeliversByNameAndObjectInRegistrationOrder)
{
    NotificationCenter nc;
    QObject observer, senderA, senderB;
    NotificationRecorder r;
    r.attach(nc, &observer, QStringLiteral("changed"), nullptr, QStringLiteral("any"));
    r.attach(nc, &observer, QStringLiteral("changed"), &senderA, QStringLiteral("fromA"));
    // An empty name matches every name, and a null object matches every sender, including a post
    // that has none.
    r.attach(nc, &observer, QString(), nullptr, QStringLiteral("all"));
    r.attach(nc, &observer, QStringLiteral("other"), nullptr, QStringLiteral("other"));

    nc.post(QStringLiteral("changed"), &senderA, {{QStringLiteral("k"), QStringLiteral("1")}});
    nc.post(QStringLiteral("changed"), &senderB, {{QStringLiteral("k"), QStringLiteral("2")}});
    nc.post(QStringLiteral("changed"), nullptr, {});

    // The first post reaches three registrations; the other two reach two each, because "fromA"
    // wants senderA. That makes seven entries, with "other" in none of them.
    EXPECT_EQ(r.seen, (QStringList{QStringLiteral("any:changed:1"), QStringLiteral("fromA:changed:1"),
                                   QStringLiteral("all:changed:1"), QStringLiteral("any:changed:2"),
                                   QStringLiteral("all:changed:2"), QStringLiteral("any:changed:"),
                                   QStringLiteral("all:changed:")}));
}

TEST(NotificationCenter, DestroyedObserverIsRemovedAndNeverCalled)
{
    NotificationCenter nc;
    int calls = 0;
    {
        // The inner scope destroys the observer while the centre lives on, which must drop both of
        // its registrations without a call to removeObserver.
        QObject observer;
        nc.addObserver(&observer, QStringLiteral("n"), [&](const Notification &) { ++calls; });
        nc.addObserver(&observer, QStringLiteral("m"), [&](const Notification &) { ++calls; });
        nc.post(QStringLiteral("n"));
        EXPECT_EQ(nc.observerCount(), 2);
    }
    EXPECT_EQ(nc.observerCount(), 0);
    nc.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalByNameAndObjectKeepsTheRest)
{
    NotificationCenter nc;
    QObject observer, sender;
    QStringList seen;
    // The first two registrations differ only in their sender, so a post of "a" from sender
    // matches both until one is removed.
    nc.addObserver(&observer, QStringLiteral("a"), &sender, [&](const Notification &) { seen << "a-sender"; });
    nc.addObserver(&observer, QStringLiteral("a"), nullptr, [&](const Notification &) { seen << "a-any"; });
    nc.addObserver(&observer, QStringLiteral("b"), nullptr, [&](const Notification &) { seen << "b"; });

    // Naming the sender removes just the registration made with it; "a-any" still hears the same
    // sender.
    nc.removeObserver(&observer, QStringLiteral("a"), &sender);
    nc.post(QStringLiteral("a"), &sender);
    EXPECT_EQ(seen, QStringList{"a-any"});

    nc.removeObserver(&observer, QStringLiteral("a"));
    nc.post(QStringLiteral("a"), &sender);
    nc.post(QStringLiteral("b"));
    EXPECT_EQ(seen, (QStringList{"a-any", "b"}));

    nc.removeObserver(&observer);
    nc.post(QStringLiteral("b"));
    EXPECT_EQ(seen, (QStringList{"a-any", "b"}));
    EXPECT_EQ(nc.observerCount(), 0);
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalledAfterwards)
{
    NotificationCenter nc;
    QObject first;
    // Held by pointer so that the first callback can destroy it in the middle of the post.
    auto second = std::make_unique<QObject>();
    int secondCalls = 0;
    nc.addObserver(&first, QStringLiteral("n"), [&](const Notification &) {
        second.reset(); // destroys the next observer while the post is running
        // Adding from inside a callback must work too, so the centre cannot hold a non-recursive
        // lock while it calls out.
        nc.addObserver(&first, QStringLiteral("n"), [](const Notification &) {});
    });
    nc.addObserver(second.get(), QStringLiteral("n"), [&](const Notification &) { ++secondCalls; });
    nc.post(QStringLiteral("n"));
    EXPECT_EQ(secondCalls, 0);
    // The two are the first observer's original registration and the one added during the post;
    // the destroyed observer's is gone.
    EXPECT_EQ(nc.observerCount(), 2);
}

TEST(NotificationCenter, DeliversOnThePostingThreadAndRegistersSafelyFromManyThreads)
{
    NotificationCenter nc;
    QObject observer;
    std::atomic<int> calls{0};
    std::atomic<bool> wrongThread{false};
    // Each post carries a hash of its thread's id, and the callback compares it with the thread it
    // runs on. Callbacks may run on several threads at once, hence the atomics.
    nc.addObserver(&observer, QStringLiteral("ping"), [&](const Notification &n) {
        if (n.userInfo.value(QStringLiteral("thread")).toULongLong()
            != qulonglong(std::hash<std::thread::id>{}(std::this_thread::get_id()))) {
            wrongThread = true;
        }
        ++calls;
    });

    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<QObject>> extra(4);
    for (int t = 0; t < 4; ++t) {
        extra[t] = std::make_unique<QObject>();
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([&, t] {
            const auto id = qulonglong(std::hash<std::thread::id>{}(std::this_thread::get_id()));
            for (int i = 0; i < 200; ++i) {
                nc.addObserver(extra[t].get(), QStringLiteral("other"), [](const Notification &) {});
                nc.post(QStringLiteral("ping"), nullptr, {{QStringLiteral("thread"), id}});
                nc.removeObserver(extra[t].get(), QStringLiteral("other"));
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Four threads post 200 times each, which gives 800 calls. Every "other" registration was
    // removed again, so only "ping" remains.
    EXPECT_EQ(calls.load(), 800);
    EXPECT_FALSE(wrongThread.load());
    EXPECT_EQ(nc.observerCount(), 1);
}
