#pragma once

#include "export/EpubXhtml.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWebEngineLoadingInfo;
class QWebEngineView;
class WebPage;

// Typesets the TeX formulas of a book page as SVG pictures, with the program's own MathJax and the
// preview's configuration (SVG output in the chosen font, AMS equation numbers), in a web page
// off-screen. Each picture is drawn on its own (no glyphs shared between pictures), so it can stand
// in a file of its own.
//
// The formulas go to the page in batches, one after the other, and each batch leaves the page once
// its pictures are taken: the page stays small however many formulas a book page has, so the time
// grows with their number and no more. Equation numbers, labels and references run on from batch
// to batch as they do through a preview page; a reference to an equation of a later batch is
// typeset again once every batch is done.
//
// Each batch has its own deadline. A batch that has not been typeset by then is dropped with the
// page (and the process that runs it), its formulas get no picture, and the next batch goes on in a
// fresh page that carries on the equation numbers and labels so far. A page that never gets ready
// to typeset ends the typesetting: the formulas not typeset by then get no picture.
class EpubMathTypesetter : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        // The folder that holds "MathJax".
        QString previewAssetPath;
        // The script elements that load and configure MathJax from that folder (the preview's).
        QString mathJaxScript;
        // The time a page has to get ready, and each batch to be typeset.
        int deadlineMs = 60000;
        // Formulas per batch.
        int batchSize = 100;
    };
    using Done = std::function<void(const QStringList &svgs)>;

    // The SVG document of each formula, in order; an empty string for one MathJax could not typeset.
    // Any thread: a worker waits while the main thread typesets; the main thread runs its event loop
    // until the pictures are there. Without a running application nothing is typeset.
    static QStringList typeset(const QList<EpubXhtml::Formula> &formulas, const Settings &settings);

    // The markup of `formulas` as the page takes them, the first one numbered `firstIndex`.
    static QString formulasHtml(const QList<EpubXhtml::Formula> &formulas, qsizetype firstIndex);

signals:
    // A batch was typeset or given up.
    void batchEnded();

private:
    struct Pending {
        qsizetype index = 0; // of the formula
        int startNumber = 0; // the equation number before it
    };

    explicit EpubMathTypesetter(const Settings &settings);
    ~EpubMathTypesetter() override;
    // Starts typesetting on the main thread; `done` runs once, then the object deletes itself.
    void start(const QList<EpubXhtml::Formula> &formulas, Done done);
    // A fresh page with MathJax, carrying on the equation numbers and labels so far.
    void makePage();
    void dropPage();
    QString pageHtml() const;
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void nextBatch();
    void poll();
    void takeBatch(const QVariantMap &result);
    void onDeadline();
    void finish();

    Settings m_settings;
    QList<EpubXhtml::Formula> m_formulas;
    QStringList m_svgs;
    Done m_done;
    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    QTimer m_deadline;
    QTimer m_poll;
    bool m_pageReady = false;
    bool m_polling = false;
    bool m_finished = false;
    // The batch under way: its first formula and count.
    qsizetype m_first = 0;
    qsizetype m_count = 0;
    qsizetype m_next = 0; // the first formula not yet sent
    bool m_referencesPass = false;
    quint64 m_batchId = 0;
    // The equation numbering and labels after the last batch typeset, for a fresh page.
    QJsonObject m_carried;
    // Formulas whose references named no equation typeset by the end of their batch.
    QList<Pending> m_pending;
    QList<Pending> m_referencesBatch;
};
