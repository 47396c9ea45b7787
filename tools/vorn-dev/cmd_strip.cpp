// vorn-dev strip [--cats A,B] [--tags X,Y] --ago SECONDS --width W [--content-width C]
//                [--line-color #RRGGBB] [--hover] [--png OUT]
// Draws the categories-and-tags strip of a library document, W x 40, for a text column C wide
// (W when not given), last edited SECONDS ago, off-screen. Prints "box X Y W H FILL BORDER"
// (colours #rrggbb) or "box none", then "item KIND X Y W H [TEXT]" for each drawn item (icon-cats,
// cats, icon-tags, tags, date), in the strip's top-left coordinates. --png writes the drawing.
#include "tests/kit/DevCommand.h"

#include "editor/KPLCategoriesAndTagsInfoView.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <optional>

namespace CmdStrip {

namespace {

// Both the parse errors and the registration at the end use this text, so a changed option needs
// changing here and in the parser.
const char *const kUsage = "strip [--cats A,B] [--tags X,Y] --ago SECONDS --width W [--content-width C] "
                           "[--line-color #RRGGBB] [--hover] [--png OUT]";

// Rounds to hundredths, and the 'g' format drops trailing zeros: 3.14159 becomes 314, then 3.14,
// while 40.0 prints as 40.
QString number(double value)
{
    return QString::number(std::round(value * 100) / 100, 'g', 10);
}

// Checks every argument before the application object exists, then fills the view, asks it for its
// drawing and turns that into text. The text is gathered and printed last, so a failed PNG write
// leaves no listing behind.
int runStrip(int argc, char **argv, const QStringList &arguments)
{
    QStringList cats, tags;
    // An empty optional means the option was not given, which keeps --ago 0 a valid value.
    std::optional<double> ago, width, contentWidth;
    QColor lineColor;
    bool hover = false;
    QString png;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--hover")) {
            hover = true;
            continue;
        }
        // Options that take a value. A name added here without its own branch below would fall to
        // the last else and be taken as the PNG path.
        static const QStringList valued{QStringLiteral("--cats"), QStringLiteral("--tags"), QStringLiteral("--ago"),
                                        QStringLiteral("--width"), QStringLiteral("--content-width"),
                                        QStringLiteral("--line-color"), QStringLiteral("--png")};
        if (!valued.contains(arg)) {
            return DevCommand::fail(QStringLiteral("unknown argument '%1' (usage: vorn-dev %2)").arg(arg, QString::fromLatin1(kUsage)));
        }
        if (i + 1 >= arguments.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
        }
        // Consumes the value whatever it looks like, so "--cats --hover" gives a category named
        // "--hover".
        const QString value = arguments[++i];
        bool ok = true;
        if (arg == QLatin1String("--cats")) {
            // Empty parts are dropped: "A,,B" gives A and B, and an empty value gives no
            // categories.
            cats = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--tags")) {
            tags = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("--ago")) {
            ago = value.toDouble(&ok);
            ok = ok && std::isfinite(*ago) && *ago >= 0;
        } else if (arg == QLatin1String("--width")) {
            width = value.toDouble(&ok);
            // NaN fails both comparisons, so the range check needs no separate test for it.
            ok = ok && *width >= 1 && *width <= 10000;
        } else if (arg == QLatin1String("--content-width")) {
            contentWidth = value.toDouble(&ok);
            ok = ok && std::isfinite(*contentWidth) && *contentWidth >= 0;
        } else if (arg == QLatin1String("--line-color")) {
            lineColor = QColor::fromString(value);
            // QColor also understands colour names such as "red"; the leading # limits the option
            // to the hex form.
            ok = lineColor.isValid() && value.startsWith(QLatin1Char('#'));
        } else {
            png = value;
        }
        if (!ok) {
            return DevCommand::fail(QStringLiteral("bad value for %1: '%2'").arg(arg, value));
        }
    }
    if (!ago || !width) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
    }
    // QApplication picks its platform plugin when constructed, so this has to come first. A
    // platform already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    KPLCategoriesAndTagsInfoView strip(QRect(0, 0, int(std::lround(*width)), 40));
    strip.setCategories(cats);
    strip.setTags(tags);
    const QDateTime now = QDateTime::currentDateTime();
    // The same moment serves here and in drawing(), so the age is exactly the one asked for; 1.5
    // seconds becomes -1500 ms.
    strip.setLastModif(now.addMSecs(-qint64(*ago * 1000)));
    // An invalid colour means the option was absent, and the view keeps its own.
    if (lineColor.isValid()) {
        strip.setLineColorLight(lineColor);
    }
    strip.setContentWidth(contentWidth.value_or(*width));
    strip.setIsMouseEnter(hover);

    const KPLCategoriesAndTagsInfoView::Drawing drawing = strip.drawing(now);
    QString out;
    if (drawing.hasBox) {
        const QRectF &b = drawing.box;
        out += QStringLiteral("box %1 %2 %3 %4 %5 %6\n")
                   .arg(number(b.x()), number(b.y()), number(b.width()), number(b.height()),
                        drawing.fill.name(QColor::HexRgb), drawing.border.name(QColor::HexRgb));
    } else {
        out += QStringLiteral("box none\n");
    }
    for (const KPLCategoriesAndTagsInfoView::Item &item : drawing.items) {
        QString line = QStringLiteral("item %1 %2 %3 %4 %5")
                           .arg(item.kind, number(item.rect.x()), number(item.rect.y()), number(item.rect.width()),
                                number(item.rect.height()));
        // Added outside the template, so an item without text gets no trailing space.
        if (!item.text.isEmpty()) {
            line += QLatin1Char(' ') + item.text;
        }
        out += line + QLatin1Char('\n');
    }
    if (!png.isEmpty()) {
        QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it needs a background before the strip is rendered
        // over it.
        image.fill(Qt::white);
        strip.render(&image);
        if (!image.save(png)) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(png));
        }
    }
    DevCommand::out(out);
    return 0;
}

DevCommand cmd("strip", kUsage, runStrip);

} // namespace

} // namespace CmdStrip
