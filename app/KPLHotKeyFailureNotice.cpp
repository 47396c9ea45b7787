#include "KPLHotKeyFailureNotice.h"

#include "KPLHotKeyShortcutStore.h"
#include "core/LocalizedStrings.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>

namespace {

Q_LOGGING_CATEGORY(lcHotKeys, "vorn.hotkeys")

constexpr int kStatusLineMs = 20000;

void tellDefault(const QString &message, QSystemTrayIcon *tray)
{
    if (tray && tray->isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray->showMessage(QStringLiteral("Vorn"), message, QSystemTrayIcon::Warning);
        return;
    }
    QWidget *window = QApplication::activeWindow();
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if ((main = qobject_cast<QMainWindow *>(top)) && main->isVisible()) {
                break;
            }
            main = nullptr;
        }
    }
    if (main) {
        main->statusBar()->showMessage(message, kStatusLineMs);
    }
}

} // namespace

QString KPLHotKeyFailureNotice::messageFor(const QString &key, const QString &keys, const QString &reason)
{
    const bool note = KPLHotKeyShortcutStore::keyForIdentifier(key) == KPLHotKeyShortcutStore::quickNoteKey();
    const QString name = note ? KPLLocalizedString(QStringLiteral("Quick Note"))
                              : KPLLocalizedString(QStringLiteral("Open Quick Search"));
    const QString command = note ? QStringLiteral("vorn --quick-note") : QStringLiteral("vorn --quick-search");
    return KPLLocalizedString(QStringLiteral(
                                  "The shortcut %1 for %2 could not be set up: %3. A desktop shortcut running “%4” does the same."))
        .arg(keys, name, reason, command);
}

bool KPLHotKeyFailureNotice::report(const QString &key, const QString &keys, const QString &reason,
                                    QSystemTrayIcon *tray)
{
    const QString message = messageFor(key, keys, reason);
    qCWarning(lcHotKeys).noquote() << message;
    const QString which = KPLHotKeyShortcutStore::keyForIdentifier(key);
    if (m_told.contains(which)) {
        return false;
    }
    m_told.insert(which);
    if (m_teller) {
        m_teller(message, tray);
    } else {
        tellDefault(message, tray);
    }
    return true;
}
