// The guarded delegate pointer that panes keep: it never hands out a destroyed delegate or its
// owners, and an empty one answers for the running application.
#include "app/AppDelegatePointer.h"

#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <memory>

TEST(AppDelegatePointer, AKeptDelegateReadsNullWithNoOwnersOnceItIsDestroyed)
{
    auto app = std::make_unique<AppDelegate>();
    const AppDelegatePointer kept(app.get());
    ASSERT_EQ(kept.data(), app.get());
    EXPECT_EQ(kept.owners().libraries, app->libraryRegistry());
    EXPECT_EQ(kept.owners().services, app->sharedServices());

    app.reset();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(kept.data(), nullptr);
    EXPECT_TRUE(kept.owners().isEmpty());
    EXPECT_EQ(kept.owners().services, nullptr);
}

TEST(AppDelegatePointer, AnEmptyPointerAnswersForTheRunningApplicationAndAKeptOneForItself)
{
    auto handedIn = std::make_unique<AppDelegate>();
    auto running = std::make_unique<AppDelegate>();
    ASSERT_EQ(AppDelegatePointer::runningApplication(), running.get());

    AppDelegatePointer pointer;
    EXPECT_EQ(pointer.data(), nullptr);
    EXPECT_EQ(pointer.orRunningApplication(), running.get());

    pointer = handedIn.get();
    EXPECT_EQ(pointer.orRunningApplication(), handedIn.get());

    // The handed-in delegate gone, the pointer falls back to the one still running.
    handedIn.reset();
    EXPECT_EQ(pointer.orRunningApplication(), running.get());
    running.reset();
    EXPECT_EQ(pointer.orRunningApplication(), nullptr);
}
