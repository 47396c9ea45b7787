#include "tests/kit/LibMove.h"

#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/DevCommand.h"

#include "app/KPLLibraryMove.h"

#include <QFileInfo>
#include <QGuiApplication>

int runLibMove(int argc, char **argv, const QStringList &args)
{
    if (args.size() != 2) {
        return DevCommand::fail(QStringLiteral("usage: lib move OLD NEW"));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    AppDelegateHolder delegate = AppDelegateHolder::made();
    bool done = false;
    KPLLibraryMove::Result result;
    KPLLibraryMove::saveMainLibraryAs(delegate.get(), QFileInfo(args[0]).absoluteFilePath(),
                                      QFileInfo(args[1]).absoluteFilePath(), [&](const KPLLibraryMove::Result &r) {
                                          result = r;
                                          done = true;
                                      });
    DevCommand::waitFor([&] { return done; }, 24 * 3600 * 1000);
    using Outcome = KPLLibraryMove::Result::Outcome;
    switch (result.outcome) {
    case Outcome::Moved:
        DevCommand::out(QStringLiteral("moved\n") + result.errors);
        return 0;
    case Outcome::Unchanged:
        DevCommand::out(QStringLiteral("unchanged\n"));
        return 0;
    case Outcome::Refused:
        DevCommand::out(QStringLiteral("refused %1\n").arg(result.refusalKey));
        return 1;
    case Outcome::Failed:
        break;
    }
    DevCommand::out(QStringLiteral("failed\n") + result.errors);
    return 1;
}
