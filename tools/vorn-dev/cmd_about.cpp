// vorn-dev about [--click TAG]... --shot PNG: the About window off-screen. Prints
// "version=TEXT", then for each click the page it opens ("open URL"; nothing for a tag without
// one), and writes a picture of the window. A tag no button carries is clicked as a button of
// that tag would be.
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLAbout.h"
#include "app/SharedWindows.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPixmap>

namespace CmdAbout {

namespace {

int runAbout(int, char **, const QStringList &args)
{
    QList<int> clicks;
    QString shot;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if ((arg == QLatin1String("--click") || arg == QLatin1String("--shot")) && i + 1 < args.size()) {
            const QString value = args.at(++i);
            if (arg == QLatin1String("--shot")) {
                shot = value;
                continue;
            }
            bool ok = false;
            clicks << value.toInt(&ok);
            if (!ok) {
                return DevCommand::fail(QStringLiteral("--click takes a tag number, not %1").arg(value));
            }
        } else {
            return DevCommand::fail(QStringLiteral("usage: about [--click TAG]... --shot PNG"));
        }
    }
    if (shot.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: about [--click TAG]... --shot PNG"));
    }
    const QString error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication app;
    UrlOpener::Backend backend = UrlOpener::backend();
    backend.openExternally = [](const QUrl &url) {
        DevCommand::out(QStringLiteral("open %1\n").arg(url.toString()));
        return true;
    };
    UrlOpener::setBackend(backend);

    AppDelegateHolder delegate;
    delegate.make();
    SharedWindows *windows = delegate.owners().windows;
    windows->showAboutVorn();
    KPLAbout *about = windows->aboutWC();
    QWidget *window = about->window();
    devUiRunFor(50);
    DevCommand::out(QStringLiteral("version=%1\n").arg(about->lbVersion()->text()));
    for (int tag : clicks) {
        QAbstractButton *button = nullptr;
        for (QObject *child : window->children()) {
            auto *candidate = qobject_cast<QAbstractButton *>(child);
            if (candidate && candidate->property("tag").toInt() == tag) {
                button = candidate;
                break;
            }
        }
        if (button) {
            button->click();
        } else {
            QObject standIn;
            standIn.setProperty("tag", tag);
            about->gotoTheURLAction(&standIn);
        }
    }
    if (!window->grab().toImage().save(shot, "PNG")) {
        return DevCommand::fail(QStringLiteral("could not write %1").arg(shot));
    }
    return 0;
}

DevCommand cmd("about", "about [--click TAG]... --shot PNG", runAbout);

} // namespace

} // namespace CmdAbout
