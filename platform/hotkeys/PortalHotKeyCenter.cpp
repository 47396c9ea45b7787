#include "platform/hotkeys/PortalHotKeyCenter.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcPortal, "vorn.hotkeys.portal")

const char kRequestInterface[] = "org.freedesktop.portal.Request";
const char kSessionInterface[] = "org.freedesktop.portal.Session";

struct NamedKey {
    int key;
    const char *name;
};

// xkb key names of the keys beyond letters, digits and function keys.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, "Escape"},     {Qt::Key_Tab, "Tab"},           {Qt::Key_Backspace, "BackSpace"},
    {Qt::Key_Return, "Return"},     {Qt::Key_Enter, "KP_Enter"},    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"},     {Qt::Key_Pause, "Pause"},       {Qt::Key_Print, "Print"},
    {Qt::Key_Home, "Home"},         {Qt::Key_End, "End"},           {Qt::Key_Left, "Left"},
    {Qt::Key_Up, "Up"},             {Qt::Key_Right, "Right"},       {Qt::Key_Down, "Down"},
    {Qt::Key_PageUp, "Page_Up"},    {Qt::Key_PageDown, "Page_Down"}, {Qt::Key_Menu, "Menu"},
    {Qt::Key_Space, "space"},       {Qt::Key_Minus, "minus"},       {Qt::Key_Equal, "equal"},
    {Qt::Key_Comma, "comma"},       {Qt::Key_Period, "period"},     {Qt::Key_Slash, "slash"},
    {Qt::Key_Semicolon, "semicolon"}, {Qt::Key_Apostrophe, "apostrophe"}, {Qt::Key_QuoteLeft, "grave"},
    {Qt::Key_BracketLeft, "bracketleft"}, {Qt::Key_BracketRight, "bracketright"}, {Qt::Key_Backslash, "backslash"},
};

QString keyName(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(key - Qt::Key_A + 'a'));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(key));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const NamedKey &named : kNamedKeys) {
        if (named.key == key)
            return QString::fromLatin1(named.name);
    }
    return {};
}

// A path element of our own bus name: ":1.42" → "1_42", as the portal builds request handles.
QString senderElement(const QDBusConnection &bus)
{
    QString name = bus.baseService();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<PortalHotKeyCenter::Shortcut>();
        qDBusRegisterMetaType<QList<PortalHotKeyCenter::Shortcut>>();
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalHotKeyCenter::Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalHotKeyCenter::Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QString PortalHotKeyCenter::serviceName()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString PortalHotKeyCenter::objectPath()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QString PortalHotKeyCenter::interfaceName()
{
    return QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
}

uint PortalHotKeyCenter::offeredVersion(const QDBusConnection &bus, int timeoutMs)
{
    if (!bus.isConnected())
        return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(serviceName(), objectPath(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interfaceName() << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

QString PortalHotKeyCenter::triggerText(const KeyCombination &combination)
{
    const QString key = keyName(combination.key);
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (combination.modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (combination.modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QList<PortalHotKeyCenter::Shortcut> PortalHotKeyCenter::shortcutList(const QStringList &order,
                                                                     const QHash<QString, KeyCombination> &entries,
                                                                     const QHash<QString, QString> &descriptions)
{
    QList<Shortcut> list;
    for (const QString &identifier : order) {
        const QString description = descriptions.value(identifier, identifier);
        list << Shortcut{identifier,
                         {{QStringLiteral("description"), description},
                          {QStringLiteral("preferred_trigger"), triggerText(entries.value(identifier))}}};
    }
    return list;
}

PortalHotKeyCenter::PortalHotKeyCenter(const QDBusConnection &bus) : m_bus(bus)
{
    registerTypes();
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
}

PortalHotKeyCenter::~PortalHotKeyCenter()
{
    closeSession();
}

void PortalHotKeyCenter::setDescription(const QString &identifier, const QString &description)
{
    m_descriptions.insert(identifier, description);
}

bool PortalHotKeyCenter::registerHotKey(const QString &identifier, const KeyCombination &combination,
                                        Callback callback, QString *error)
{
    if (combination.isNull()) {
        unregisterHotKey(identifier);
        return true;
    }
    QString reason;
    if (triggerText(combination).isEmpty())
        reason = QStringLiteral("The desktop cannot take %1 as a global shortcut").arg(combination.toPortableText());
    else if (isTaken(combination, identifier))
        reason = QStringLiteral("%1 is already in use").arg(combination.toPortableText());
    if (!reason.isEmpty()) {
        qCWarning(lcPortal, "global shortcut %s not registered: %s", qPrintable(identifier), qPrintable(reason));
        if (error)
            *error = reason;
        return false;
    }
    const auto existing = m_entries.find(identifier);
    if (existing != m_entries.end() && existing->combination == combination) {
        existing->callback = std::move(callback);
        return true;
    }
    if (existing == m_entries.end())
        m_order << identifier;
    m_entries.insert(identifier, Entry{combination, std::move(callback)});
    scheduleBind();
    return true;
}

void PortalHotKeyCenter::unregisterHotKey(const QString &identifier)
{
    if (!m_entries.remove(identifier))
        return;
    m_order.removeAll(identifier);
    m_granted.removeAll(identifier);
    scheduleBind();
}

bool PortalHotKeyCenter::isRegistered(const QString &identifier) const
{
    return m_entries.contains(identifier);
}

KeyCombination PortalHotKeyCenter::combination(const QString &identifier) const
{
    return m_entries.value(identifier).combination;
}

bool PortalHotKeyCenter::isTaken(const KeyCombination &combination, const QString &exceptIdentifier) const
{
    if (combination.isNull())
        return false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key() != exceptIdentifier && it->combination == combination)
            return true;
    }
    return false;
}

bool PortalHotKeyCenter::isBusy() const
{
    return m_bindScheduled || m_pending != Pending::None;
}

void PortalHotKeyCenter::scheduleBind()
{
    // Several changes in a row (start-up registers both shortcuts) make one binding.
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        bindNow();
    });
}

void PortalHotKeyCenter::bindNow()
{
    if (m_pending != Pending::None) {
        // Bound again once the answer under way is in.
        m_bindScheduled = true;
        return;
    }
    if (m_sessionBound)
        closeSession();
    if (m_entries.isEmpty())
        return;
    if (m_session.isEmpty())
        createSession();
    else
        bindShortcuts();
}

QString PortalHotKeyCenter::expectResponse(const QString &token)
{
    // Listen before asking, on the handle the portal will use, so no answer can slip by.
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderElement(m_bus), token);
    m_bus.connect(serviceName(), path, QString::fromLatin1(kRequestInterface), QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_pendingRequest = path;
    return path;
}

void PortalHotKeyCenter::createSession()
{
    const QString token = QStringLiteral("vorn_%1").arg(++m_tokenCounter);
    expectResponse(token);
    m_pending = Pending::Session;
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("vorn_session_%1").arg(m_tokenCounter)}};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            m_pending = Pending::None;
            failAll(QStringLiteral("The desktop did not open a global shortcuts session: %1").arg(reply.error().message()));
        }
    });
}

void PortalHotKeyCenter::bindShortcuts()
{
    QHash<QString, KeyCombination> combinations;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        combinations.insert(it.key(), it->combination);
    const QString token = QStringLiteral("vorn_%1").arg(++m_tokenCounter);
    expectResponse(token);
    m_pending = Pending::Bind;
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session))
         << QVariant::fromValue(shortcutList(m_order, combinations, m_descriptions)) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            m_pending = Pending::None;
            failAll(QStringLiteral("The desktop did not take the shortcuts: %1").arg(reply.error().message()));
        }
    });
}

void PortalHotKeyCenter::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(serviceName(), m_session, QString::fromLatin1(kSessionInterface),
                                                   QStringLiteral("Close")));
    m_session.clear();
    m_sessionBound = false;
    m_granted.clear();
}

void PortalHotKeyCenter::failAll(const QString &reason)
{
    qCWarning(lcPortal, "%s", qPrintable(reason));
    for (const QString &identifier : std::as_const(m_order))
        reportFailure(identifier, reason);
}

void PortalHotKeyCenter::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    m_bus.disconnect(serviceName(), message.path(), QString::fromLatin1(kRequestInterface), QStringLiteral("Response"),
                     this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    if (message.path() != m_pendingRequest)
        return;
    const Pending pending = m_pending;
    m_pending = Pending::None;
    m_pendingRequest.clear();
    const bool rebind = m_bindScheduled;
    m_bindScheduled = false;
    // Request responses: 0 done, 1 the user cancelled, 2 anything else.
    const QString refused = response == 1 ? QStringLiteral("The user turned the shortcuts down")
                                          : QStringLiteral("The desktop refused the shortcuts");
    if (pending == Pending::Session) {
        if (response != 0) {
            failAll(refused);
        } else {
            // Portals before version 2 answer with a string, not an object path.
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            m_session = handle.canConvert<QDBusObjectPath>() && handle.typeId() == qMetaTypeId<QDBusObjectPath>()
                            ? handle.value<QDBusObjectPath>().path()
                            : handle.toString();
            if (m_session.isEmpty())
                failAll(QStringLiteral("The desktop opened no global shortcuts session"));
            else if (m_entries.isEmpty())
                closeSession();
            else
                bindShortcuts();
        }
        return;
    }
    if (pending == Pending::Bind) {
        m_sessionBound = true;
        if (rebind) {
            bindNow();
            return;
        }
        if (response != 0) {
            failAll(refused);
            return;
        }
        QList<Shortcut> given;
        const QVariant list = results.value(QStringLiteral("shortcuts"));
        if (list.canConvert<QDBusArgument>())
            given = qdbus_cast<QList<Shortcut>>(list.value<QDBusArgument>());
        else
            given = list.value<QList<Shortcut>>();
        m_granted.clear();
        for (const Shortcut &shortcut : std::as_const(given))
            m_granted << shortcut.id;
        for (const QString &identifier : std::as_const(m_order)) {
            if (!m_granted.contains(identifier)) {
                const QString reason =
                    QStringLiteral("The desktop did not grant %1").arg(m_entries.value(identifier).combination.toPortableText());
                qCWarning(lcPortal, "global shortcut %s: %s", qPrintable(identifier), qPrintable(reason));
                reportFailure(identifier, reason);
            }
        }
    }
}

void PortalHotKeyCenter::onActivated(const QDBusMessage &message)
{
    // Activated (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].value<QDBusObjectPath>().path() != m_session || isPaused())
        return;
    const auto it = m_entries.constFind(args[1].toString());
    if (it == m_entries.cend() || !it->callback)
        return;
    const QVariant optionsArgument = args.value(3);
    const QVariantMap options = optionsArgument.canConvert<QDBusArgument>()
                                    ? qdbus_cast<QVariantMap>(optionsArgument.value<QDBusArgument>())
                                    : optionsArgument.toMap();
    // The windowing system's activation takes the token from here when a window is raised next.
    const QString token = options.value(QStringLiteral("activation_token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const Callback callback = it->callback;
    callback();
}
