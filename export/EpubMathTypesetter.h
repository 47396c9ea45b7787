#pragma once

#include "export/EpubXhtml.h"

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
// off-screen. The formulas of one call share one page, so equation numbers and references run
// through a book page as they do in the preview. Each picture is drawn on its own (no glyphs shared
// between pictures), so it can stand in a file of its own.
//
// A page that has not typeset its formulas within the deadline is dropped (with the process that
// runs it); its formulas get no picture.
class EpubMathTypesetter : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        // The folder that holds "MathJax".
        QString previewAssetPath;
        // The script elements that load and configure MathJax from that folder (the preview's).
        QString mathJaxScript;
        int deadlineMs = 60000;
    };
    using Done = std::function<void(const QStringList &svgs)>;

    // The SVG document of each formula, in order; an empty string for one MathJax could not typeset.
    // Any thread: a worker waits while the main thread typesets; the main thread runs its event loop
    // until the pictures are there. Without a running application nothing is typeset.
    static QStringList typeset(const QList<EpubXhtml::Formula> &formulas, const Settings &settings);

    // The page that typesets `formulas` with the MathJax of `mathJaxScript`.
    static QString pageHtml(const QList<EpubXhtml::Formula> &formulas, const QString &mathJaxScript);

private:
    explicit EpubMathTypesetter(const Settings &settings);
    ~EpubMathTypesetter() override;
    // Starts typesetting on the main thread; `done` runs once, then the object deletes itself.
    void start(const QList<EpubXhtml::Formula> &formulas, Done done);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void collect();
    void finish(const QStringList &svgs);

    Settings m_settings;
    qsizetype m_count = 0;
    Done m_done;
    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    QTimer m_deadline;
    bool m_loaded = false;
    bool m_finished = false;
};
