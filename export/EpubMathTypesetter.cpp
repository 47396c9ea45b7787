#include "export/EpubMathTypesetter.h"

#include "platform/Dispatch.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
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
constexpr int kPollMs = 50;

// Each picture holds its own glyphs; only \(...\) and \[...\] are formulas, as on a book page; the
// page typesets the batches it is handed, nothing on its own.
const char kConfiguration[] =
    "<script type=\"text/x-mathjax-config\">MathJax.Hub.Config({skipStartupTypeset: true, SVG: {useFontCache: "
    "false, useGlobalCache: false}, tex2jax: {inlineMath: [['\\\\(', '\\\\)']], displayMath: [['\\\\[', '\\\\]']], "
    "processEscapes: false}});</script>\n";

// The page's side of the batches. `vornTypesetBatch` puts a batch on the page and has MathJax
// typeset it; `vornBatchResult` answers null until it is done, then its pictures as serialised SVG
// documents (a picture MathJax sized in percent of the line, a numbered equation, gets its drawn
// width in ex, so that it can stand on its own), the formulas whose references name no equation
// typeset so far ([index, equation number before it]) and the numbering and labels so far; the
// batch then leaves the page.
//
// The equation numbering carries on from `vornCarried` (the state after the batches of an earlier
// page). In the references pass (`fixing`: the equation number before each formula by its id), the
// formulas are typeset again as MathJax itself typesets a formula whose reference it resolved later
// in the same typesetting: with their own equation numbers and without recording their labels again.
const char kBatchScript[] = R"JS(<script>
window.vornTypesetter = {unresolved: [], fixing: null, batch: null};
function vornTypesetBatch(k, html, fixing) {
    var t = window.vornTypesetter;
    var box = document.createElement('div');
    box.innerHTML = html;
    document.body.appendChild(box);
    var ids = [];
    box.querySelectorAll('[id^="@ID@"]').forEach(function (e) { ids.push(e.id); });
    t.fixing = fixing;
    t.batch = {k: k, done: false, box: box, ids: ids};
    var batch = t.batch;
    MathJax.Hub.Queue(['Typeset', MathJax.Hub, box], function () { t.fixing = null; batch.done = true; });
    return true;
}
function vornBatchResult(k) {
    var t = window.vornTypesetter, batch = t.batch;
    if (!batch || batch.k !== k || !batch.done) {
        return null;
    }
    var probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;width:100ex';
    document.body.appendChild(probe);
    var ex = probe.getBoundingClientRect().width / 100;
    probe.parentNode.removeChild(probe);
    var svgs = [];
    batch.ids.forEach(function (id) {
        var host = document.getElementById(id);
        var svg = host ? host.querySelector('.MathJax_SVG svg, .MathJax_SVG_Display svg') : null;
        if (!svg || svg.querySelector('.noError') || host.querySelector('.noError, .MathJax_Error')) {
            svgs.push('');
            return;
        }
        var copy = svg.cloneNode(true);
        if (/%$/.test(copy.getAttribute('width') || '') && ex > 0) {
            copy.setAttribute('width', (svg.getBoundingClientRect().width / ex).toFixed(3) + 'ex');
        }
        svgs.push(new XMLSerializer().serializeToString(copy));
    });
    var AMS = MathJax.Extension['TeX/AMSmath'];
    var known = AMS ? AMS.labels : {};
    var pending = [];
    t.unresolved.forEach(function (u) {
        var refs = /\\(?:eq)?ref\s*\{([^}]*)\}/g, m;
        while ((m = refs.exec(u.tex)) !== null) {
            if (!known.hasOwnProperty(m[1])) {
                pending.push([u.index, u.start]);
                return;
            }
        }
    });
    t.unresolved = [];
    t.batch = null;
    batch.box.parentNode.removeChild(batch.box);
    return {svgs: svgs, pending: pending,
            carried: AMS ? {number: AMS.startNumber, labels: AMS.labels, ids: AMS.IDs} : {}};
}
</script>
)JS";

const char kNumberingScript[] = R"JS(<script type="text/x-mathjax-config">
MathJax.Hub.Register.StartupHook('TeX AMSmath Ready', function () {
    var AMS = MathJax.Extension['TeX/AMSmath'], TEX = MathJax.InputJax.TeX, carried = @CARRIED@;
    if (carried.number !== undefined) {
        AMS.startNumber = AMS.number = carried.number;
        AMS.labels = carried.labels || {};
        AMS.IDs = carried.ids || {};
    }
    TEX.prefilterHooks.Add(function (data) {
        var t = window.vornTypesetter, host = data.script.parentNode;
        if (t.fixing && host && t.fixing.hasOwnProperty(host.id)) {
            AMS.refUpdate = true;
            data.script.MathJax.startNumber = t.fixing[host.id];
        }
    }, 5);
    TEX.postfilterHooks.Add(function (data) {
        var t = window.vornTypesetter, host = data.script.parentNode;
        if (host && !t.fixing && !AMS.refUpdate && AMS.badref && host.id.indexOf('@ID@') === 0) {
            t.unresolved.push({index: parseInt(host.id.substring(@IDLENGTH@), 10), start: data.script.MathJax.startNumber,
                               tex: data.script.text});
        }
    }, 110);
});
</script>
)JS";

} // namespace

EpubMathTypesetter::EpubMathTypesetter(const Settings &settings) : m_settings(settings)
{
    m_settings.batchSize = qMax(1, m_settings.batchSize);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &EpubMathTypesetter::onDeadline);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &EpubMathTypesetter::poll);
}

EpubMathTypesetter::~EpubMathTypesetter()
{
    m_finished = true;
    dropPage();
}

QString EpubMathTypesetter::formulasHtml(const QList<EpubXhtml::Formula> &formulas, qsizetype firstIndex)
{
    QString html;
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        const EpubXhtml::Formula &formula = formulas[i];
        const QString id = QLatin1String(kFormulaId) + QString::number(firstIndex + i);
        html += formula.display
                    ? QStringLiteral("<div id=\"%1\">\\[%2\\]</div>\n").arg(id, EpubXhtml::escape(formula.tex))
                    : QStringLiteral("<p><span id=\"%1\">\\(%2\\)</span></p>\n").arg(id, EpubXhtml::escape(formula.tex));
    }
    return html;
}

QString EpubMathTypesetter::pageHtml() const
{
    // The carried state is a script's text: "</" would end the script element.
    QString carried = QString::fromUtf8(QJsonDocument(m_carried).toJson(QJsonDocument::Compact));
    carried.replace(QLatin1String("</"), QLatin1String("<\\/"));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n");
    html += QString::fromLatin1(kBatchScript).replace(QLatin1String("@ID@"), QLatin1String(kFormulaId));
    html += QLatin1String(kConfiguration);
    html += QString::fromLatin1(kNumberingScript)
                .replace(QLatin1String("@ID@"), QLatin1String(kFormulaId))
                .replace(QLatin1String("@IDLENGTH@"), QString::number(qstrlen(kFormulaId)))
                .replace(QLatin1String("@CARRIED@"), carried);
    html += m_settings.mathJaxScript;
    // A numbered equation fills the line, its number at the end: the line of a small reader.
    html += QStringLiteral("\n<style>body { width: 30em; font-size: 16px; }</style>\n</head><body>\n</body></html>\n");
    return html;
}

void EpubMathTypesetter::start(const QList<EpubXhtml::Formula> &formulas, Done done)
{
    m_done = std::move(done);
    m_formulas = formulas;
    m_svgs = QStringList(formulas.size(), QString());
    makePage();
}

void EpubMathTypesetter::makePage()
{
    m_pageReady = false;
    m_page = new WebPage(WebPage::Kind::Preview, this);
    m_view = new QWebEngineView();
    m_view->setPage(m_page);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(800, 600);
    m_view->show();
    connect(m_page, &QWebEnginePage::loadingChanged, this, &EpubMathTypesetter::onLoadingChanged);
    m_deadline.start(m_settings.deadlineMs);

    WebPageSource source;
    source.html = pageHtml();
    source.baseFolder = m_settings.previewAssetPath;
    source.resourceRoots = {m_settings.previewAssetPath};
    m_page->loadPage(source);
}

// The view does not own the page: it goes first. The page answers its pending script calls while it
// goes; those answers name a batch that is no longer under way.
void EpubMathTypesetter::dropPage()
{
    ++m_batchId;
    m_poll.stop();
    m_polling = false;
    m_pageReady = false;
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    delete std::exchange(m_view, nullptr);
    delete std::exchange(m_page, nullptr);
}

void EpubMathTypesetter::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_finished || m_pageReady || info.status() == QWebEngineLoadingInfo::LoadStartedStatus
        || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
        return;
    }
    disconnect(m_page, &QWebEnginePage::loadingChanged, this, &EpubMathTypesetter::onLoadingChanged);
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage()) {
        finish();
        return;
    }
    const QPointer<EpubMathTypesetter> self(this);
    const QPointer<WebPage> page(m_page);
    WebPageReadyWatcher::watch(
        m_page,
        [self, page](bool ready) {
            if (!self || self->m_finished || !page || self->m_page != page) {
                return;
            }
            if (!ready) {
                self->finish();
                return;
            }
            self->m_pageReady = true;
            self->nextBatch();
        },
        qMax(1, m_deadline.remainingTime()));
}

void EpubMathTypesetter::nextBatch()
{
    QString html;
    QVariantMap fixing;
    if (m_next < m_formulas.size()) {
        m_referencesPass = false;
        m_first = m_next;
        m_count = qMin<qsizetype>(m_settings.batchSize, m_formulas.size() - m_next);
        m_next += m_count;
        html = formulasHtml(m_formulas.mid(m_first, m_count), m_first);
    } else if (!m_referencesPass && !m_pending.isEmpty()) {
        // The references to equations of later batches, now that every equation has its number.
        m_referencesPass = true;
        m_referencesBatch = std::exchange(m_pending, {});
        for (const Pending &p : std::as_const(m_referencesBatch)) {
            html += formulasHtml({m_formulas[p.index]}, p.index);
            fixing.insert(QLatin1String(kFormulaId) + QString::number(p.index), p.startNumber);
        }
    } else {
        finish();
        return;
    }
    const quint64 batch = ++m_batchId;
    const auto json = [](const QJsonDocument &document) {
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    };
    const QString call = QStringLiteral("vornTypesetBatch(") + QString::number(batch) + QStringLiteral(", ") +
                         json(QJsonDocument(QJsonArray{html})).mid(1).chopped(1) + QStringLiteral(", ") +
                         (fixing.isEmpty() ? QStringLiteral("null") : json(QJsonDocument(QJsonObject::fromVariantMap(fixing)))) +
                         QStringLiteral(")");
    m_page->runJavaScript(call, QWebEngineScript::MainWorld);
    m_deadline.start(m_settings.deadlineMs);
    m_poll.start();
}

void EpubMathTypesetter::poll()
{
    if (m_polling || !m_page) {
        return;
    }
    m_polling = true;
    const QPointer<EpubMathTypesetter> self(this);
    const quint64 batch = m_batchId;
    m_page->runJavaScript(QStringLiteral("vornBatchResult(%1)").arg(batch), QWebEngineScript::MainWorld,
                          [self, batch](const QVariant &result) {
                              if (!self || self->m_finished || self->m_batchId != batch) {
                                  return;
                              }
                              self->m_polling = false;
                              if (result.typeId() == QMetaType::QVariantMap) {
                                  self->takeBatch(result.toMap());
                              }
                          });
}

void EpubMathTypesetter::takeBatch(const QVariantMap &result)
{
    m_poll.stop();
    m_deadline.stop();
    const QVariantList svgs = result.value(QStringLiteral("svgs")).toList();
    if (m_referencesPass) {
        // A formula typeset again replaces its first picture only with a picture.
        for (qsizetype i = 0; i < m_referencesBatch.size() && i < svgs.size(); ++i) {
            const QString svg = svgs[i].toString();
            if (!svg.isEmpty()) {
                m_svgs[m_referencesBatch[i].index] = svg;
            }
        }
        m_referencesBatch.clear();
    } else {
        for (qsizetype i = 0; i < m_count && i < svgs.size(); ++i) {
            m_svgs[m_first + i] = svgs[i].toString();
        }
        for (const QVariant &entry : result.value(QStringLiteral("pending")).toList()) {
            const QVariantList pair = entry.toList();
            const qsizetype index = pair.value(0).toLongLong();
            if (pair.size() == 2 && index >= 0 && index < m_formulas.size()) {
                m_pending.append({index, pair.value(1).toInt()});
            }
        }
        m_carried = QJsonObject::fromVariantMap(result.value(QStringLiteral("carried")).toMap());
    }
    emit batchEnded();
    if (!m_finished) {
        nextBatch();
    }
}

void EpubMathTypesetter::onDeadline()
{
    if (m_finished) {
        return;
    }
    // A page that never got ready can't typeset anything.
    if (!m_pageReady) {
        finish();
        return;
    }
    // The batch stays without pictures; the next one goes to a fresh page (the page may be stuck).
    dropPage();
    emit batchEnded();
    if (m_finished) {
        return;
    }
    if (m_referencesPass || (m_next >= m_formulas.size() && m_pending.isEmpty())) {
        finish();
        return;
    }
    makePage();
}

void EpubMathTypesetter::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_deadline.stop();
    dropPage();
    if (m_done) {
        m_done(m_svgs);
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

    // The worker waits for the main thread as long as batches keep ending: each ends by its
    // deadline, and a main thread that no longer runs its loop (the program quitting) ends the wait
    // a little later.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        quint64 batches = 0;
        QStringList svgs;
    };
    auto shared = std::make_shared<Shared>();
    Dispatch::mainAsync([shared, formulas, settings] {
        auto *typesetter = new EpubMathTypesetter(settings);
        connect(typesetter, &EpubMathTypesetter::batchEnded, [shared] {
            std::lock_guard lock(shared->mutex);
            ++shared->batches;
            shared->changed.notify_all();
        });
        typesetter->start(formulas, [shared](const QStringList &svgs) {
            std::lock_guard lock(shared->mutex);
            shared->svgs = svgs;
            shared->finished = true;
            shared->changed.notify_all();
        });
    });
    const auto patience = std::chrono::milliseconds(settings.deadlineMs) + std::chrono::seconds(30);
    std::unique_lock lock(shared->mutex);
    while (!shared->finished) {
        const quint64 seen = shared->batches;
        if (!shared->changed.wait_for(lock, patience,
                                      [&shared, seen] { return shared->finished || shared->batches != seen; })) {
            return QStringList(formulas.size(), QString());
        }
    }
    return shared->svgs;
}
