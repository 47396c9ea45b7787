#pragma once

#include "platform/web/WebPageSource.h"

#include <QHash>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

// Serves our URL scheme. The host of a URL names a page (one origin per page); its path is a
// file-system path. The page itself comes from memory; every other file only as the page's
// WebPageSource allows. Requests that another origin starts are refused.
class WebSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit WebSchemeHandler(QObject *parent = nullptr);

    // A new page host, unique in this process and hard to guess.
    QString newHost();

    // Installs (or replaces) what the page at `host` serves; removing stops serving it.
    void setSource(const QString &host, const WebPageSource &source);
    void removeSource(const QString &host);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QHash<QString, std::shared_ptr<const WebPageSource>> m_sources;
    quint64 m_counter = 0;
};
