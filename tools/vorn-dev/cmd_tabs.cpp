// vorn-dev tabs: drives an off-screen document tab bar with mouse steps and prints its tabs, their
// states and what the bar posted after every step.
#include "tests/kit/DevCommand.h"

#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabCell.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabDataSource.h"
#include "editor/tabs/LITabModel.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QRegularExpression>
#include <QWindow>

#include <cstdio>

#include <memory>
#include <optional>

namespace CmdTabs {

namespace {

const char kUsage[] =
    "tabs [--count N] [--width W] [--dark] [--partial] [--png OUT] STEP...\n"
    "      drive an off-screen tab bar of N tabs \"Tab 1\"... (default 5), W px wide (default 800);\n"
    "      steps (tabs count from 0; a tab out of view is scrolled into view first): click:N dclick:N\n"
    "      press:N:DX (DX px left of the close image) menu:N (prints TITLE=0|1, 1 = enabled)\n"
    "      menu:N:close|others|left|right|confirm drag:N:M (one move per 5 px) state:N:S\n"
    "      more (presses the more-tabs button, prints the tabs list) pick:N edit:N:TEXT save-state\n"
    "      restore-state:JSON; after each step prints STEP<TAB>TITLE:STATE... (* = current), then\n"
    "      what the bar posted: posted selection, posted close TITLE, reordered TITLE,..., more shown|hidden";

// Items are the numbers 1..N; every item offers a one-action menu. Reported orders are adopted;
// close requests are only recorded.
class DevTabSource : public LITabDataSource
{
public:
    // Items keep their numbers for the whole run while steps count places from 0, so at the start
    // click:0 reaches item 1, "Tab 1". The posted list is borrowed and must outlive the source.
    DevTabSource(int count, QStringList *posted) : m_posted(posted)
    {
        m_menu.addAction(QStringLiteral("Close"));
        for (int i = 1; i <= count; ++i) {
            m_items.append(i);
            m_titles.insert(i, QStringLiteral("Tab %1").arg(i));
        }
    }

    // Titles are looked up by item number and not by place, so they stay with their tabs after a
    // reorder.
    QString title(const LITabItem &item) const { return m_titles.value(item.toInt()); }
    QList<LITabItem> items() const { return m_items; }

    int tabControlNumberOfTabs(LITabControl *) override { return int(m_items.size()); }
    // An index outside the list gives a default-constructed item.
    LITabItem tabControlItemAtIndex(LITabControl *, int index) override { return m_items.value(index); }
    QMenu *tabControlMenuForItem(LITabControl *, const LITabItem &) override { return &m_menu; }
    QString tabControlTitleForItem(LITabControl *, const LITabItem &item) override { return title(item); }
    void tabControlSetTitleForItem(LITabControl *, const QString &title, const LITabItem &item) override
    {
        m_titles.insert(item.toInt(), title);
    }
    bool tabControlCanReorderItem(LITabControl *, const LITabItem &) override { return true; }
    void tabControlDidReorderItems(LITabControl *, const QList<LITabItem> &orderedItems) override
    {
        // Taking over the order keeps later answers to tabControlItemAtIndex in step with what the
        // bar shows.
        m_items = orderedItems;
        QStringList titles;
        for (const LITabItem &item : orderedItems) {
            titles.append(title(item));
        }
        m_posted->append(QStringLiteral("reordered ") + titles.join(QLatin1Char(',')));
    }

private:
    QList<LITabItem> m_items;
    QHash<int, QString> m_titles;
    QMenu m_menu;
    QStringList *m_posted;
};

// Plays the mouse for the bar: press, move and release build events from a point in a widget's own
// coordinates, and send passes them through the window. The held button is remembered between
// calls, so a press has to come before its moves and release.
class Driver
{
public:
    Driver(LITabControl *bar, DevTabSource *source) : m_bar(bar), m_source(source) { }

    void press(QWidget *target, QPointF local, Qt::MouseButton button, bool doubleClick = false)
    {
        // The pointer comes over the place first, as a real one does (hover shows the close image).
        send(QEvent::MouseMove, target, local, Qt::NoButton, Qt::NoButton);
        // Only the event type differs for a double click; the caller sends the ordinary first
        // click beforehand.
        send(doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, target, local, button, button);
        m_held = button;
    }
    void move(QWidget *target, QPointF local)
    {
        // No button causes a move, so the held one goes only into the set of pressed buttons; that
        // is what tells a drag from hovering.
        send(QEvent::MouseMove, target, local, Qt::NoButton, Qt::MouseButtons(m_held));
    }
    void release(QWidget *target, QPointF local)
    {
        // The pressed set describes the state after the event and is therefore empty, while the
        // button itself is still named as the cause.
        send(QEvent::MouseButtonRelease, target, local, m_held, Qt::NoButton);
        m_held = Qt::NoButton;
    }

    // Tab n's button, scrolled into view when it is not.
    LITabButton *tab(int n)
    {
        // value() gives null for a place that does not exist, which the steps report as "no such
        // tab".
        LITabButton *button = m_bar->tabButtons().value(n);
        if (button) {
            m_bar->scrollView()->ensureWidgetVisible(button, 0, 0);
        }
        return button;
    }

private:
    // Mouse events enter through the window, so grabs and enter/leave apply as for a real pointer.
    void send(QEvent::Type type, QWidget *target, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The target only serves to compute the position. The event goes to the native window, and
        // Qt chooses the receiving widget from the position and any current grab.
        QWidget *window = m_bar->window();
        const QPointF inWindow = target->mapTo(window, local);
        const QPointF global = window->mapToGlobal(inWindow);
        QMouseEvent event(type, inWindow, inWindow, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        settle();
    }

public:
    // Runs the queued work to its end. processEvents alone does not carry out deleteLater requests
    // here, so they are sent explicitly, and the second pass handles what those deletions queued.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    LITabControl *m_bar;
    DevTabSource *m_source;
    Qt::MouseButton m_held = Qt::NoButton;
};

// Offscreen windows cannot raise or grab the keyboard; popups say so on every opening.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    // Other messages go to stderr, which keeps them apart from the printed results.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Checks only the shape of a step; whether a tab exists is found out when the step runs. The dot
// matches newlines too, so an edit text or a JSON value may span lines.
bool wellFormed(const QString &step)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(?:click|dclick|pick):\\d+|(?:press|drag|state):\\d+:-?\\d+"
        "|menu:\\d+(?::(?:close|others|left|right|confirm))?|more|save-state|edit:\\d+:.*|restore-state:.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(step).hasMatch();
}

// Empty on overflow as well: 99999999999 passes the step pattern but does not fit an int.
std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Popups can be stacked, and closing one makes the one below active, so this repeats until none is
// left. Settling in between lets each closing take effect.
void closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        Driver::settle();
    }
}

// Order, state and the current mark come from the bar, but titles come from the source, so the
// line shows both sides after a step.
QString stateLine(const QString &step, LITabControl *bar, DevTabSource *source)
{
    QString line = step;
    for (LITabButton *button : bar->tabButtons()) {
        line += QLatin1Char('\t') + source->title(button->cell()->representedObject()) + QLatin1Char(':')
            + QString::number(button->tabState());
        if (button->cell()->isCurrentTab()) {
            line += QLatin1Char('*');
        }
    }
    return line + QLatin1Char('\n');
}

int runTabs(int argc, char **argv, const QStringList &args)
{
    int count = 5;
    int width = 800;
    bool dark = false;
    bool partial = false;
    QString png;
    QStringList steps;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Advances the loop's own index, so the value is not read again as a step. At the end of
        // the list it gives nothing and leaves the index alone.
        auto value = [&]() -> std::optional<QString> {
            return i + 1 < args.size() ? std::optional<QString>(args[++i]) : std::nullopt;
        };
        if (arg == QLatin1String("--count") || arg == QLatin1String("--width")) {
            const auto text = value();
            const auto n = text ? number(*text) : std::nullopt;
            // The lower limit is 0 for the count, so an empty bar can be driven, and 40 for the
            // width.
            if (!n || *n < (arg == QLatin1String("--count") ? 0 : 40) || *n > 10000) {
                return DevCommand::fail(QStringLiteral("%1 needs a number (try vorn-dev help)").arg(arg));
            }
            (arg == QLatin1String("--count") ? count : width) = *n;
        } else if (arg == QLatin1String("--dark")) {
            dark = true;
        } else if (arg == QLatin1String("--partial")) {
            partial = true;
        } else if (arg == QLatin1String("--png")) {
            const auto path = value();
            if (!path) {
                return DevCommand::fail(QStringLiteral("--png needs a file"));
            }
            png = *path;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return DevCommand::fail(QStringLiteral("unknown option %1 (try vorn-dev help)").arg(arg));
        } else {
            steps.append(arg);
        }
    }

    // All steps are checked before the bar is built, so a typing error in the last one does not
    // leave half a run printed.
    for (const QString &step : std::as_const(steps)) {
        if (!wellFormed(step)) {
            return DevCommand::fail(QStringLiteral("bad step '%1' (try vorn-dev help)").arg(step));
        }
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Installed before the application object, so messages from its start-up pass through the
    // filter too.
    qInstallMessageHandler(quietOffscreenWarnings);
    int appArgc = 1;
    QApplication app(appArgc, argv);

    // The source and the handlers below write into this list, so it is declared first and
    // destroyed last; the bar in turn goes before the source it asks.
    QStringList posted;
    DevTabSource source(count, &posted);
    LITabControl bar;
    bar.resize(width, 30);
    bar.setNotifiesOnPartialReorder(partial);
    bar.show();
    bar.updateUIWithDarkMode(dark);
    // Attached after the size and reorder settings; settling then lets the bar finish its queued
    // work before the first step.
    bar.setDataSource(&source);
    Driver::settle();

    QObject observer;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The bar is named as sender, so the same notification from another object would not be
    // recorded.
    center.addObserver(&observer, LITabControlSelectionDidChangeNotification, &bar,
                       [&](const Notification &) { posted.append(QStringLiteral("posted selection")); });
    // The closed tab's item travels under "data". The source only records the request and keeps
    // the item, so the tab remains in its list.
    center.addObserver(&observer, LITabControlCloseButtonDidClickedNotification, &bar, [&](const Notification &n) {
        posted.append(QStringLiteral("posted close ") + source.title(n.userInfo.value(QStringLiteral("data"))));
    });

    Driver driver(&bar, &source);
    for (const QString &step : std::as_const(steps)) {
        // Edit texts and JSON may contain colons, so the parts serve for the verb, the tab number
        // and the count; those two steps cut their text from the whole step again.
        const QStringList parts = step.split(QLatin1Char(':'));
        const QString verb = parts.value(0);
        // Scrolls the tab into view as a side effect, so positions must be computed after this
        // call. Both an unusable number and a missing tab give null.
        auto tabArg = [&](int part) -> LITabButton * {
            const auto n = number(parts.value(part));
            return n ? driver.tab(*n) : nullptr;
        };
        auto bad = [&]() { return DevCommand::fail(QStringLiteral("step '%1': no such tab").arg(step)); };
        // Drops what earlier steps or the setup posted, so each output shows only its own step's
        // effects.
        posted.clear();
        // Remembered so that a change can be reported after the step, whichever action caused it.
        const bool moreHidden = bar.addButton()->isHidden();
        QString printed;

        if ((verb == QLatin1String("click") || verb == QLatin1String("dclick")) && parts.size() == 2) {
            LITabButton *button = tabArg(1);
            if (!button) {
                return bad();
            }
            const QPointF middle(button->width() / 2.0, button->height() / 2.0);
            driver.press(button, middle, Qt::LeftButton);
            driver.release(button, middle);
            // Sends press, release, double click, release, as Qt does for a real one. The tab is
            // looked up again because the first click may have changed the bar's buttons.
            if (verb == QLatin1String("dclick") && (button = tabArg(1))) {
                driver.press(button, middle, Qt::LeftButton, true);
                driver.release(button, middle);
            }
        } else if (verb == QLatin1String("press") && parts.size() == 3) {
            LITabButton *button = tabArg(1);
            const auto dx = number(parts[2]);
            if (!button || !dx) {
                return bad();
            }
            const QRectF image = button->cell()->popupRectWithFrame(QRectF(button->rect()));
            // DX counts leftwards from the image's left edge: with the image at x 180, a DX of 5
            // presses at 175 and a DX of -3 at 183, inside an image wider than that.
            const QPointF at(image.x() - *dx, button->height() / 2.0);
            driver.press(button, at, Qt::LeftButton);
            driver.release(button, at);
        } else if (verb == QLatin1String("menu") && (parts.size() == 2 || parts.size() == 3)) {
            LITabButton *button = tabArg(1);
            if (!button) {
                return bad();
            }
            const QPointF middle(button->width() / 2.0, button->height() / 2.0);
            driver.press(button, middle, Qt::RightButton);
            QMenu *menu = button->contextMenu();
            if (menu) {
                QList<QAction *> entries;
                for (QAction *action : menu->actions()) {
                    // Separators are left out so that the entry names further down can be matched
                    // by place.
                    if (!action->isSeparator()) {
                        entries.append(action);
                    }
                }
                if (parts.size() == 2) {
                    for (QAction *action : std::as_const(entries)) {
                        // Menu texts write a literal ampersand twice, so "R&&D" prints as "R&D".
                        printed += action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                            + (action->isEnabled() ? QStringLiteral("=1\n") : QStringLiteral("=0\n"));
                    }
                } else {
                    // The order must match the menu's entries, because the place in this list
                    // picks the action: "left" is 2, the third entry that is not a separator.
                    const QStringList names{QStringLiteral("close"), QStringLiteral("others"), QStringLiteral("left"),
                                            QStringLiteral("right"), QStringLiteral("confirm")};
                    const int which = int(names.indexOf(parts[2]));
                    if (which < 0 || which >= entries.size()) {
                        return bad();
                    }
                    // The popup is closed before the action runs, so whatever the action opens is
                    // not closed by this call. A disabled entry is left untriggered.
                    closePopups();
                    if (entries[which]->isEnabled()) {
                        entries[which]->trigger();
                    }
                }
            }
            // A popup left open would receive the mouse events of the next step.
            closePopups();
        } else if (verb == QLatin1String("drag") && parts.size() == 3) {
            LITabButton *button = tabArg(1);
            const auto from = number(parts[1]);
            const auto to = number(parts[2]);
            if (!button || !to) {
                return bad();
            }
            // Tab places are 213 px apart (214-px tabs sharing a border column); one move per 5 px.
            const QPointF start(button->width() / 2.0, button->height() / 2.0);
            // Taken in the bar's coordinates, because the button itself may move during the drag
            // and would shift a position measured from it.
            QPointF inBar = button->mapTo(&bar, start);
            // drag:0:2 covers 2 x 213 = 426 px; a drag to a lower place gives a negative distance.
            const double distance = (*to - *from) * (LITabModel::kTabWidth - 1);
            driver.press(button, start, Qt::LeftButton);
            // 426 px need 86 moves, since 85 reach only 425. A drag to its own place makes none
            // and amounts to a press and release.
            const int moves = int(std::ceil(std::abs(distance) / 5.0));
            for (int i = 1; i <= moves; ++i) {
                // The last move lands exactly on the distance and not on a multiple of 5, so the
                // drop place does not depend on rounding.
                const double dx = (i == moves) ? distance : (distance < 0 ? -5.0 : 5.0) * i;
                driver.move(&bar, inBar + QPointF(dx, 0));
            }
            driver.release(&bar, inBar + QPointF(distance, 0));
        } else if (verb == QLatin1String("state") && parts.size() == 3) {
            LITabButton *button = tabArg(1);
            const auto state = number(parts[2]);
            if (!button || !state) {
                return bad();
            }
            // Sets the state directly through the bar, without mouse events, and passes the number
            // on unchecked.
            bar.setButtonStateWithItem(button->cell()->representedObject(), *state);
        } else if (verb == QLatin1String("more") && parts.size() == 1) {
            // A hidden button cannot be pressed: nothing is listed then.
            LITabButton *more = bar.addButton();
            if (!more->isHidden()) {
                const QPointF middle(more->width() / 2.0, more->height() / 2.0);
                driver.press(more, middle, Qt::LeftButton);
                driver.release(more, middle);
                // The entries are read while the list is open, and the popup is closed only
                // afterwards.
                if (bar.tabsListMenu()->isVisible()) {
                    for (QAction *action : bar.tabsListMenu()->actions()) {
                        printed += action->text().replace(QStringLiteral("&&"), QStringLiteral("&")) + QLatin1Char('\n');
                    }
                }
            }
            closePopups();
        } else if (verb == QLatin1String("pick") && parts.size() == 2) {
            const auto n = number(parts[1]);
            if (!n) {
                return bad();
            }
            // Chooses from the list menu as it stands, without opening it, and counts its entries
            // from 0.
            QAction *entry = bar.tabsListMenu()->actions().value(*n);
            if (entry) {
                entry->trigger();
            } else {
                // With no such entry, the bar's handler is called with a made-up action carrying
                // the number, which shows how it treats an index outside the list.
                QAction outside;
                outside.setData(*n);
                bar.tabsListMenuItemDidClicked(&outside);
            }
        } else if (verb == QLatin1String("edit") && parts.size() >= 3) {
            LITabButton *button = tabArg(1);
            if (!button) {
                return bad();
            }
            // Everything after the second colon is the text, so edit:0:a:b types "a:b".
            const QString text = step.section(QLatin1Char(':'), 2);
            bar.editItem(button->cell()->representedObject());
            // When the bar opens no field, the step types nothing and only the state line follows.
            if (QLineEdit *field = bar.editingField()) {
                field->selectAll();
                // With everything selected, one Backspace empties the field, so edit:0: enters an
                // empty title.
                QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QCoreApplication::sendEvent(field, &erase);
                if (!text.isEmpty()) {
                    // The whole text arrives as a single key event; the line edit inserts the
                    // event's text, whatever the key code.
                    QKeyEvent type(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
                    QCoreApplication::sendEvent(field, &type);
                }
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(field, &enter);
            }
        } else if (verb == QLatin1String("save-state") && parts.size() == 1) {
            const QVariantMap state = bar.encodeRestorableState();
            QJsonObject json;
            // Only these two values are written, under the keys that restore-state hands back, so
            // the printed line can serve as that step's argument.
            json.insert(QStringLiteral("scrollOrigin"), state.value(QStringLiteral("scrollOrigin")).toDouble());
            json.insert(QStringLiteral("selectedButtonIndex"), state.value(QStringLiteral("selectedButtonIndex")).toLongLong());
            printed = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
        } else if (verb == QLatin1String("restore-state") && parts.size() >= 2) {
            QJsonParseError error;
            const QJsonDocument json = QJsonDocument::fromJson(step.section(QLatin1Char(':'), 1).toUtf8(), &error);
            // Covers both text that is not JSON and valid JSON of another kind, such as an array.
            if (!json.isObject()) {
                return DevCommand::fail(QStringLiteral("restore-state needs a JSON object: %1").arg(error.errorString()));
            }
            QVariantMap state = json.object().toVariantMap();
            const QString index = QStringLiteral("selectedButtonIndex");
            // The word "none" stands for the model's not-found index, so a step can ask for no
            // selection without knowing its number.
            if (state.value(index).toString() == QLatin1String("none")) {
                state.insert(index, LITabModel::kNotFound);
            }
            bar.restoreState(state);
        } else {
            return bad();
        }
        // Queued notifications and layout changes must be through before the state is read, or
        // they would be credited to the next step.
        Driver::settle();

        QString out = stateLine(step, &bar, &source);
        for (const QString &line : std::as_const(posted)) {
            out += line + QLatin1Char('\n');
        }
        if (bar.addButton()->isHidden() != moreHidden) {
            out += bar.addButton()->isHidden() ? QStringLiteral("more hidden\n") : QStringLiteral("more shown\n");
        }
        // Menu titles and saved state come last, after the state line and the posted lines.
        DevCommand::out(out + printed);
    }

    // The picture is taken once, after the last step, and shows the bar as that step left it.
    if (!png.isEmpty() && !bar.grab().save(png, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(png));
    }
    return 0;
}

} // namespace

static DevCommand tabsCommand("tabs", kUsage, runTabs);

} // namespace CmdTabs
