#include "platform/web/WebChannelObject.h"

#include <QDebug>

WebChannelObject::WebChannelObject(const QString &name, QObject *parent)
    : QObject(parent), m_name(name)
{
}

QString WebChannelObject::name() const
{
    return m_name;
}

void WebChannelObject::addMethod(const QString &method, Method handler)
{
    m_methods.insert(method, std::move(handler));
}

QStringList WebChannelObject::methodNames() const
{
    return m_methods.keys();
}

void WebChannelObject::invoke(const QString &method, const QVariantList &args)
{
    const auto it = m_methods.constFind(method);
    if (it == m_methods.constEnd()) {
        qWarning() << "web page called an unknown method" << m_name << method;
        return;
    }
    const Method handler = *it; // the handler may remove this object
    if (handler) {
        handler(args);
    }
}
