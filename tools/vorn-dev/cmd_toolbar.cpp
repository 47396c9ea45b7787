// vorn-dev toolbar --width W [--dark] [--png OUT]: lays the formatting toolbar out in a bar W px
// wide, off-screen, and prints one line per item in order: TAG X Y shown|hidden.
#include "tests/kit/DevCommand.h"

#include "editor/KPLToolbarViewController.h"

#include <QApplication>

namespace CmdToolbar {

namespace {

// Builds the formatting toolbar inside a plain bar widget, lets it lay itself out at the requested
// width, and prints where each item ended up. The arguments are checked before any Qt application
// exists; the widgets are then created, shown and laid out before positions are read. An image of
// the bar can be saved as well.
const char kUsage[] =
    "toolbar --width W [--dark] [--png OUT]\n"
    "      lays the formatting toolbar out in a 32-px bar W px wide and prints one line per item in\n"
    "      layout order: TAG X Y shown|hidden (x and y from the bar's top left)";

int runToolbar(int argc, char **argv, const QStringList &args)
{
    // -1 means --width was not given; 0 is an accepted width.
    int width = -1;
    bool dark = false;
    QString png;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An option that comes last without its value fails this test and ends in the usage
        // message.
        if (arg == QLatin1String("--width") && i + 1 < args.size()) {
            bool ok = false;
            width = args[++i].toInt(&ok);
            if (!ok || width < 0 || width > 100000) {
                return DevCommand::fail(QStringLiteral("--width needs a number of pixels"));
            }
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--png") && i + 1 < args.size()) {
            png = args[++i];
        } else {
            return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
        }
    }
    if (width < 0) {
        return DevCommand::fail(QStringLiteral("--width is required"));
    }
    // Must be set before QApplication is constructed, which picks the platform then. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A count of 1 shows Qt only the program name, keeping this command's options out of its own
    // parsing.
    int appArgc = 1;
    QApplication app(appArgc, argv);

    QWidget bar;
    bar.setAutoFillBackground(true);
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, dark ? QColor::fromRgbF(0.18f, 0.18f, 0.18f) : QColor(Qt::white));
    bar.setPalette(palette);
    bar.resize(width, 32);
    // Owned by bar as its parent, hence no delete.
    auto *toolbar = new KPLToolbarViewController(&bar);
    toolbar->setGeometry(0, 0, width, 32);
    toolbar->updateUIWithDarkMode(dark);
    bar.show();
    QApplication::processEvents();
    toolbar->layoutButtons();

    QString out;
    for (QWidget *item : toolbar->items()) {
        out += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(KPLToolbarViewController::tagOfItem(item))
                   .arg(item->x())
                   .arg(item->y())
                   .arg(item->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"));
    }
    DevCommand::out(out);
    // The listing is already out by now, so a failed save loses only the image.
    if (!png.isEmpty() && !bar.grab().save(png, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(png));
    }
    return 0;
}

} // namespace

static DevCommand toolbarCommand("toolbar", kUsage, runToolbar);

} // namespace CmdToolbar
