#include "app/KPLHotKeyFailureNotice.h"

#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLWindow.h"

#include "core/LocalizedStrings.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStatusBar>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcNotice, "vorn.hotkeys")

constexpr int kStatusLineMilliseconds = 20000;
constexpr int kRetryMilliseconds = 2000;
constexpr int kRetries = 30;

KPLWindow *mainWindow()
{
    if (auto *active = qobject_cast<KPLWindow *>(QApplication::activeWindow()))
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<KPLWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

bool showOnStatusLine(const QString &message)
{
    KPLWindow *window = mainWindow();
    if (!window)
        return false;
    QStatusBar *bar = window->statusBar();
    bar->show();
    // The line goes again with its message.
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString &text) {
        if (text.isEmpty())
            bar->hide();
    }, Qt::UniqueConnection);
    bar->showMessage(message, kStatusLineMilliseconds);
    return true;
}

} // namespace

KPLHotKeyFailureNotice &KPLHotKeyFailureNotice::shared()
{
    static KPLHotKeyFailureNotice notice;
    return notice;
}

KPLHotKeyFailureNotice::KPLHotKeyFailureNotice() : m_statusLine(showOnStatusLine) {}

void KPLHotKeyFailureNotice::setTrayMessageHook(Show show)
{
    m_tray = std::move(show);
    showPending();
}

void KPLHotKeyFailureNotice::setStatusLineHook(StatusLine show)
{
    m_statusLine = std::move(show);
    showPending();
}

QString KPLHotKeyFailureNotice::title()
{
    return KPLLocalizedString(QStringLiteral("Global Shortcut Unavailable"));
}

QString KPLHotKeyFailureNotice::message(const QString &identifier, const KeyCombination &combination,
                                        const QString &reason)
{
    const bool quickNote = KPLHotKeyShortcutStore::keyForIdentifier(identifier) == KPLHotKeyShortcutStore::quickNoteKey();
    const QString what = KPLLocalizedString(quickNote ? QStringLiteral("the quick note") : QStringLiteral("the quick search"));
    const QString command = quickNote ? QStringLiteral("vorn --quick-note") : QStringLiteral("vorn --quick-search");
    return KPLLocalizedString(QStringLiteral("The shortcut %1 for %2 could not be set up: %3. A desktop shortcut that "
                                             "runs \"%4\" does the same."))
        .arg(combination.toPortableText(), what, reason, command);
}

bool KPLHotKeyFailureNotice::report(const QString &identifier, const KeyCombination &combination, const QString &reason)
{
    qCWarning(lcNotice, "global shortcut %s (%s) failed: %s", qPrintable(identifier),
              qPrintable(combination.toPortableText()), qPrintable(reason));
    if (m_told.contains(identifier))
        return false;
    m_told.insert(identifier);
    m_pending << message(identifier, combination, reason);
    showPending();
    return true;
}

bool KPLHotKeyFailureNotice::registerOrReport(HotKeyCenter *center, const QString &identifier,
                                              const KeyCombination &combination, HotKeyCenter::Callback callback)
{
    QString reason;
    if (center->registerHotKey(identifier, combination, std::move(callback), &reason))
        return true;
    report(identifier, combination, reason);
    return false;
}

void KPLHotKeyFailureNotice::watch(HotKeyCenter *center)
{
    center->setFailureHandler([this, center](const QString &identifier, const QString &reason) {
        report(identifier, center->combination(identifier), reason);
    });
}

void KPLHotKeyFailureNotice::resetForTesting()
{
    m_told.clear();
    m_pending.clear();
    m_retryCount = 0;
}

void KPLHotKeyFailureNotice::showPending()
{
    if (m_pending.isEmpty())
        return;
    if (m_tray) {
        m_tray(title(), m_pending.join(QLatin1Char('\n')));
        m_pending.clear();
    } else if (m_statusLine && m_statusLine(m_pending.join(QLatin1Char(' ')))) {
        m_pending.clear();
    } else if (m_retryCount < kRetries && QCoreApplication::instance()) {
        ++m_retryCount;
        QTimer::singleShot(kRetryMilliseconds, &m_retries, [this] { showPending(); });
    }
}
