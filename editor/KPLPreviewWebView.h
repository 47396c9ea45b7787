#pragma once

#include "platform/web/WebPageSource.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

#include <functional>
#include <optional>

class WebPage;

// The live preview of an editor pane: a web view showing a preview page (WebPage, kind Preview).
//
// A new page whose head equals the shown one only replaces the body in place and runs the
// typesetting scripts (MathJax, code colouring, charts) on it again, so typing neither flashes nor
// jumps; any other page loads whole. A body that carries scripts of its own always loads whole, so
// that they run as they would on a load.
//
// Scrolling: the view's own scrolls (synchronisation, jumps) are marked inside the page, in a
// script world the page's scripts can't reach; any other scroll of the page counts as the user's,
// and 150 ms after the last one `userScrollEnded` reports where the user left the page.
class KPLPreviewWebView : public QWebEngineView
{
    Q_OBJECT
public:
    static constexpr int kUserScrollEndMs = 150;

    explicit KPLPreviewWebView(QWidget *parent = nullptr);
    ~KPLPreviewWebView() override;

    WebPage *previewPage() const { return m_page; }

    // Shows a complete preview page, in place when it can.
    void showPage(const WebPageSource &source);
    // True once a page was handed to showPage.
    bool hasPage() const { return m_hasPage; }
    // True from showPage until that page (or a newer one) shows.
    bool isUpdating() const { return m_loading || m_replacing > 0; }
    // Pages shown (loads and in-place replacements) and whole-page loads since the view was made.
    int renderCount() const { return m_renders; }
    int loadCount() const { return m_loads; }

    // Scrolls the page (a scroll of the view's own) to the fraction `ratio` of its scroll range
    // (content height less visible height), which may lie outside 0..1; `done` gets the offset
    // asked for, unclamped. While one such scroll is on its way, newer requests replace each
    // other and only the last one is sent after it.
    void scrollToRatio(double ratio, std::function<void(double y)> done = {});
    // Scrolls the page (a scroll of the view's own) to `y`.
    void scrollToOffset(double y);
    // Scrolls (a scroll of the view's own) to the element with `id`, or to the top when there is
    // none; an empty id does nothing.
    void jumpToElement(const QString &id);
    // A scroll that counts as the user's (the developer tool and tests stand in for a user).
    void userScrollTo(double y);
    // Reads the page's vertical offset and the most it can scroll (content less visible height).
    void readScrollMetrics(std::function<void(double y, double max)> done);

signals:
    // A page became visible: loaded whole (`fullLoad`; also a failed load), or its body replaced.
    void pageShown(bool fullLoad);
    // The user stopped scrolling the page, leaving it at `y`.
    void userScrollEnded(double y);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct SplitPage {
        QString head; // everything up to and including the body's start tag
        QString body; // the body's content
    };
    static std::optional<SplitPage> splitPage(const QString &html);
    static bool bodyRunsScripts(const QString &body);
    void loadWhole(const WebPageSource &source, const std::optional<SplitPage> &split);
    void replaceBody(const QString &body);
    void onLoadFinished(bool ok);
    void sendRatioScroll(double ratio);
    void askForUserScrollEnd();

    WebPage *m_page = nullptr;
    bool m_hasPage = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_replacing = 0; // body replacements on their way
    QString m_shownHead;           // head of the page shown or loading; empty when it can't be split
    // What to show once the loading page has loaded: a whole page, or a body for it.
    std::optional<WebPageSource> m_pendingSource;
    std::optional<QString> m_pendingBody;
    WebPageSource m_latestSource; // the page last handed to showPage
    int m_renders = 0;
    int m_loads = 0;
    bool m_ratioInFlight = false;
    std::optional<std::pair<double, std::function<void(double)>>> m_pendingRatio;
    QTimer m_userScrollTimer;
};
