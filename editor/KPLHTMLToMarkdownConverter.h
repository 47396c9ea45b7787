#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class WebPage;
class QTimer;

// The application's one HTML-to-Markdown converter: a hidden tool page without any channel object
// that loads jQuery, the to-markdown library and our GFM rules, and answers `toGFMMarkdown(html)`.
// The HTML is read into an inert document there, so nothing of it runs or loads. The page is made
// at the first conversion; conversions wait (in order) until it has loaded. A conversion that has
// no answer within the time limit, or a page that failed to load, reports failure.
class KPLHTMLToMarkdownConverter : public QObject
{
    Q_OBJECT
public:
    // `ok` false: no Markdown (no answer in time, no converter, or an answer that is no string).
    using Completion = std::function<void(bool ok, const QString &markdown)>;

    static KPLHTMLToMarkdownConverter *sharedConverter();

    // Converts `html` with the angle-bracket marks of the paste; `completion` runs on the main
    // thread unless `context` is gone by then.
    void convert(const QString &html, QObject *context, Completion completion);

    // The hidden page (made on first use); tests and the developer command look into it.
    WebPage *page();
    bool isLoaded() const { return m_loaded; }

    // The limit for one answer, in milliseconds (10 s).
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The page's HTML around the scripts.
    static QString converterPageHTML();

private:
    explicit KPLHTMLToMarkdownConverter(QObject *parent);
    struct Pending {
        QString html;
        Completion finish; // answers once; later answers are dropped
    };
    void run(const Pending &pending);

    WebPage *m_page = nullptr;
    bool m_loaded = false;
    bool m_failed = false;
    int m_timeoutMs = 10000;
    QList<Pending> m_waiting;
};
