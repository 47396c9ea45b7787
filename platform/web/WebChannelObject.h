#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>

// An object a tool page talks to through QWebChannel. The page sees it as a global of the object's
// name with exactly the methods added here (`tableCallBack.insertMarkdown_(text)`); nothing else of
// the program is reachable through it. Calls arrive on the main thread with the script's arguments.
class WebChannelObject : public QObject
{
    Q_OBJECT
public:
    using Method = std::function<void(const QVariantList &args)>;

    explicit WebChannelObject(const QString &name, QObject *parent = nullptr);

    QString name() const;

    // Adds (or replaces) a method the page may call. Names are script identifiers.
    void addMethod(const QString &method, Method handler);
    QStringList methodNames() const;

    // The channel's entry point: runs the named method, ignores every other name.
    Q_INVOKABLE void invoke(const QString &method, const QVariantList &args);

private:
    QString m_name;
    QMap<QString, Method> m_methods;
};
