#include "export/EpubMathTypesetter.h"

#include "platform/Dispatch.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {

const char kFormulaId[] = "vorn-formula-";

// Each picture holds its own glyphs; only \(...\) and \[...\] are formulas, as on a book page.
const char kConfiguration[] =
    "<script type=\"text/x-mathjax-config\">MathJax.Hub.Config({SVG: {useFontCache: false, useGlobalCache: "
    "false}, tex2jax: {inlineMath: [['\\\\(', '\\\\)']], displayMath: [['\\\\[', '\\\\]']], processEscapes: "
    "false}});</script>\n";

// The pictures as serialised SVG documents. A picture MathJax sized in percent of the line (a
// numbered equation) gets its drawn width in ex, so that it can stand on its own.
QString collectScript(qsizetype count)
{
    return QStringLiteral(R"JS((function () {
    var probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;width:100ex';
    document.body.appendChild(probe);
    var ex = probe.getBoundingClientRect().width / 100;
    probe.parentNode.removeChild(probe);
    var out = [];
    for (var i = 0; i < %1; ++i) {
        var host = document.getElementById('%2' + i);
        var svg = host ? host.querySelector('.MathJax_SVG svg, .MathJax_SVG_Display svg') : null;
        if (!svg || svg.querySelector('.noError') || host.querySelector('.noError, .MathJax_Error')) {
            out.push('');
            continue;
        }
        var copy = svg.cloneNode(true);
        if (/%$/.test(copy.getAttribute('width') || '') && ex > 0) {
            copy.setAttribute('width', (svg.getBoundingClientRect().width / ex).toFixed(3) + 'ex');
        }
        out.push(new XMLSerializer().serializeToString(copy));
    }
    return out;
})())JS")
        .arg(count)
        .arg(QLatin1String(kFormulaId));
}

} // namespace

EpubMathTypesetter::EpubMathTypesetter(const Settings &settings) : m_settings(settings)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish({}); });
}

EpubMathTypesetter::~EpubMathTypesetter()
{
    // The view does not own the page: it goes first. The page answers its pending script calls
    // while it goes; nothing is finished from those answers.
    m_finished = true;
    delete std::exchange(m_view, nullptr);
    delete std::exchange(m_page, nullptr);
}

QString EpubMathTypesetter::pageHtml(const QList<EpubXhtml::Formula> &formulas, const QString &mathJaxScript)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n");
    html += QLatin1String(kConfiguration);
    html += mathJaxScript;
    // A numbered equation fills the line, its number at the end: the line of a small reader.
    html += QStringLiteral("\n<style>body { width: 30em; font-size: 16px; }</style>\n</head><body>\n");
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        const EpubXhtml::Formula &formula = formulas[i];
        const QString id = QLatin1String(kFormulaId) + QString::number(i);
        html += formula.display
                    ? QStringLiteral("<div id=\"%1\">\\[%2\\]</div>\n").arg(id, EpubXhtml::escape(formula.tex))
                    : QStringLiteral("<p><span id=\"%1\">\\(%2\\)</span></p>\n").arg(id, EpubXhtml::escape(formula.tex));
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

void EpubMathTypesetter::start(const QList<EpubXhtml::Formula> &formulas, Done done)
{
    m_done = std::move(done);
    m_count = formulas.size();
    m_page = new WebPage(WebPage::Kind::Preview, this);
    m_view = new QWebEngineView();
    m_view->setPage(m_page);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(800, 600);
    m_view->show();
    connect(m_page, &QWebEnginePage::loadingChanged, this, &EpubMathTypesetter::onLoadingChanged);
    m_deadline.start(m_settings.deadlineMs);

    WebPageSource source;
    source.html = pageHtml(formulas, m_settings.mathJaxScript);
    source.baseFolder = m_settings.previewAssetPath;
    source.resourceRoots = {m_settings.previewAssetPath};
    m_page->loadPage(source);
}

void EpubMathTypesetter::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_finished || m_loaded || info.status() == QWebEngineLoadingInfo::LoadStartedStatus
        || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage()) {
        finish({});
        return;
    }
    m_loaded = true;
    const QPointer<EpubMathTypesetter> self(this);
    WebPageReadyWatcher::watch(
        m_page,
        [self](bool ready) {
            if (!self) {
                return;
            }
            if (ready) {
                self->collect();
            } else {
                self->finish({});
            }
        },
        m_deadline.remainingTime());
}

void EpubMathTypesetter::collect()
{
    const QPointer<EpubMathTypesetter> self(this);
    m_page->runJavaScript(collectScript(m_count), QWebEngineScript::MainWorld, [self](const QVariant &result) {
        if (self) {
            self->finish(result.toStringList());
        }
    });
}

void EpubMathTypesetter::finish(const QStringList &svgs)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_deadline.stop();
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    QStringList out = svgs;
    while (out.size() < m_count) {
        out.append(QString());
    }
    if (m_done) {
        m_done(out.mid(0, m_count));
    }
    deleteLater();
}

QStringList EpubMathTypesetter::typeset(const QList<EpubXhtml::Formula> &formulas, const Settings &settings)
{
    if (formulas.isEmpty() || !QCoreApplication::instance()) {
        return QStringList(formulas.size(), QString());
    }
    if (Dispatch::isMainThread()) {
        QEventLoop loop;
        bool finished = false;
        QStringList result;
        (new EpubMathTypesetter(settings))->start(formulas, [&](const QStringList &svgs) {
            result = svgs;
            finished = true;
            loop.quit();
        });
        if (!finished) {
            loop.exec();
        }
        return result;
    }

    // The worker waits for the main thread; the main thread's typesetter ends by its deadline, and
    // a main thread that no longer runs its loop (the program quitting) ends the wait a little later.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        QStringList svgs;
    };
    auto shared = std::make_shared<Shared>();
    Dispatch::mainAsync([shared, formulas, settings] {
        (new EpubMathTypesetter(settings))->start(formulas, [shared](const QStringList &svgs) {
            std::lock_guard lock(shared->mutex);
            shared->svgs = svgs;
            shared->finished = true;
            shared->changed.notify_all();
        });
    });
    std::unique_lock lock(shared->mutex);
    if (!shared->changed.wait_for(lock, std::chrono::milliseconds(settings.deadlineMs) + std::chrono::seconds(30),
                                  [&shared] { return shared->finished; })) {
        return QStringList(formulas.size(), QString());
    }
    return shared->svgs;
}
