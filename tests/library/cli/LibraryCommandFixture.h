// A small library made with vorn-dev lib, and vorn-dev run on it as a user runs it.
#pragma once

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

QStringList lines(const QString &out)
{
    return out.split('\n', Qt::SkipEmptyParts);
}

// Top > SubA > SubSub, Top > SubB. Documents: "One" in Top, "Two" in SubA and SubB, "Three" in
// SubSub, "Loose" in none (tagged red, like "Three").
class LibraryWindowCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/runtime"));
        dir = home.path() + "/lib";
        ASSERT_EQ(run({"lib", "create", dir}).code, 0);
        top = add({"add-cat", dir, "Top"});
        subA = add({"add-cat", dir, "SubA", "--parent", top, "--type", "13"});
        subB = add({"add-cat", dir, "SubB", "--parent", top, "--type", "13"});
        subSub = add({"add-cat", dir, "SubSub", "--parent", subA, "--type", "13"});
        one = article({"--cat", top}, "# One\nfirst\n");
        two = article({"--cat", subA, "--cat", subB}, "# Two\nsecond\n");
        three = article({"--cat", subSub, "--tag", "red"}, "# Three\nthird\n");
        loose = article({"--tag", "red"}, "# Loose\nfree\n");
    }

    Result run(const QStringList &args)
    {
        const VornTest::ProgramRun r = VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), args,
                                                            VornTest::homeEnvironment(home.path()), 90000);
        return {r.code, QString::fromUtf8(r.out), r.err};
    }

    QString add(const QStringList &args)
    {
        const Result r = run(QStringList{"lib"} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.trimmed();
    }

    QString article(const QStringList &args, const QByteArray &text)
    {
        const QString id = add(QStringList{"add-article", dir} + args);
        EXPECT_TRUE(VornTest::writeFile(dir + "/docs/" + id + ".md", text));
        return id;
    }

    QStringList list(const QStringList &args)
    {
        const Result r = run(QStringList{"lib", "list", dir} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return lines(r.out);
    }

    QStringList window(const QStringList &args, const QString &shot)
    {
        const Result r = run(QStringList{"ui", "library", dir} + args + QStringList{"--shot", home.path() + "/" + shot});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return lines(r.out);
    }

    QTemporaryDir home;
    QString dir, top, subA, subB, subSub, one, two, three, loose;
};

} // namespace
