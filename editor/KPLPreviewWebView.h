#pragma once

#include "platform/web/WebPageSource.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class PreviewPage;
class WebPage;

// The live preview of an editor pane: a web view showing a preview page (WebPage, kind Preview).
//
// A new page whose head equals the shown one is shown in place, so typing neither flashes nor jumps:
// when both pages' bodies are cut into blocks (PreviewPage), only the blocks that differ from the
// shown ones are replaced and the typesetting scripts (MathJax, code colouring, charts) run on the
// new ones; otherwise the whole body is replaced and typeset again. Any other page loads whole. A
// body that carries scripts of its own always loads whole, so that they run as they would on a
// load.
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

    // Shows a complete preview page (`source.html`, taken apart in `page`), in place when it can.
    void showPage(const WebPageSource &source, std::shared_ptr<const PreviewPage> page);
    void showPage(const WebPageSource &source);
    // True once a page was handed to showPage.
    bool hasPage() const { return m_hasPage; }
    // True from showPage until that page (or a newer one) shows.
    bool isUpdating() const { return m_loading || m_replacing > 0; }
    // Pages shown (loads and in-place replacements) and whole-page loads since the view was made.
    int renderCount() const { return m_renders; }
    int loadCount() const { return m_loads; }
    // In-place updates that replaced only some blocks, and the blocks they put in, since the view
    // was made.
    int patchCount() const { return m_patches; }
    int patchedBlockCount() const { return m_patchedBlocks; }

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
    void loadWhole(const WebPageSource &source, const std::shared_ptr<const PreviewPage> &page);
    void showInPlace(const std::shared_ptr<const PreviewPage> &page);
    bool patchBlocks(const std::shared_ptr<const PreviewPage> &page);
    void replaceBody(const std::shared_ptr<const PreviewPage> &page);
    void inPlaceDone(bool shown);
    void onLoadFinished(bool ok);
    void sendRatioScroll(double ratio);
    void askForUserScrollEnd();

    WebPage *m_page = nullptr;
    bool m_hasPage = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_replacing = 0; // in-place updates on their way
    // The page whose head is shown or loading (null when its body can't be updated in place), and
    // the page the shown body's blocks are those of, once every update sent has been applied (null
    // when not known).
    std::shared_ptr<const PreviewPage> m_headPage;
    std::shared_ptr<const PreviewPage> m_bodyPage;
    // Updates are numbered; the page applies a block update only on top of the body it was made
    // for. `m_bodyVersion` is the number of the body the page will show once the updates sent are
    // applied (0: as loaded), `m_resetVersion` the number of the last whole load or body.
    quint64 m_versions = 0;
    quint64 m_bodyVersion = 0;
    quint64 m_resetVersion = 0;
    bool m_blocksTrusted = true; // false once the page's nodes did not match a page's blocks
    // What to show once the loading page has loaded.
    std::optional<WebPageSource> m_pendingSource;
    std::shared_ptr<const PreviewPage> m_pendingPage;
    WebPageSource m_latestSource; // the page last handed to showPage
    std::shared_ptr<const PreviewPage> m_latestPage;
    int m_renders = 0;
    int m_loads = 0;
    int m_patches = 0;
    int m_patchedBlocks = 0;
    bool m_ratioInFlight = false;
    std::optional<std::pair<double, std::function<void(double)>>> m_pendingRatio;
    QTimer m_userScrollTimer;
};
