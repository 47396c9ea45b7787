// The text view's two floating web boxes: the inline math preview and the table builder.
#include "editor/KPLMDTextView.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMathChartPreviewCallback.h"
#include "editor/KPLTableBuilderPreviewCallback.h"
#include "editor/KPLTableBuilderWebView.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "core/MyPreferences.h"
#include "render/MarkdownTableSource.h"
#include "render/MarkdownWrap.h"
#include "render/PreviewAssetSnippets.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"

#include <QDir>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

const char kContentFrameProperty[] = "vornContentFrame";

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// A tool page: transparent, no scroll bars, served from the main library's docs folder (or the
// preview resources when there is no library) with the preview resources as its only other root.
void loadToolPage(LibraryRegistry *libraries, QWebEngineView *view, WebPage *page, const QString &html)
{
    page->setBackgroundColor(Qt::transparent);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    view->setPage(page);
    WebPageSource source;
    source.html = html;
    source.resourceRoots = {PreviewAssetSnippets::previewAssetFullPath()};
    QString base;
    if (libraries) {
        const QUrl docs = libraries->libraryModeDocsURLByLibURL(QUrl());
        if (docs.isLocalFile()) {
            base = QDir::cleanPath(docs.toLocalFile());
        }
    }
    source.baseFolder = base.isEmpty() ? PreviewAssetSnippets::previewAssetFullPath() : base;
    source.documentRoot = source.baseFolder;
    page->loadPage(source);
}

QWidget *makeContainer(QWidget *parent, const QSize &size)
{
    auto *container = new QWidget(parent);
    container->setAttribute(Qt::WA_TranslucentBackground);
    container->resize(size);
    container->hide();
    return container;
}

} // namespace

// ---- Web views and script objects ----

void KPLMDTextView::ensurePreviewWebView()
{
    if (m_previewWebView) {
        return;
    }
    m_previewContainerView = makeContainer(viewport(), QSize(150, 60));
    m_previewContainerView->setProperty(kContentFrameProperty, QRectF(0, 0, 150, 60));
    m_previewWebView = new QWebEngineView(m_previewContainerView);
    m_previewWebView->setGeometry(0, 0, 150, 60);
    m_previewWebView->setFocusPolicy(Qt::NoFocus);
    m_previewWebView->setContextMenuPolicy(Qt::NoContextMenu);
    m_mathChartPreviewCallBack = new KPLMathChartPreviewCallback(this, m_previewContainerView, this);
    auto *page = new WebPage(WebPage::Kind::Tool, m_previewWebView);
    page->addChannelObject(m_mathChartPreviewCallBack->channelObject());
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) { m_webViewIsLoaded = true; });
    QString html = PreviewAssetSnippets::mathChartPreviewHTMLTemplate();
    html.replace(QStringLiteral("{{customScripts}}"), PreviewAssetSnippets::mathChartPreviewScriptsString());
    loadToolPage(owners().libraries, m_previewWebView, page, html);
}

void KPLMDTextView::ensureTableBuilderWebView()
{
    if (m_tableBuilderWebView) {
        return;
    }
    m_tableBuilderContainerView = makeContainer(viewport(), QSize(550, 260));
    m_tableBuilderContainerView->setProperty(kContentFrameProperty, QRectF(0, 0, 550, 260));
    m_tableBuilderWebView = new KPLTableBuilderWebView(m_tableBuilderContainerView);
    m_tableBuilderWebView->setGeometry(0, 0, 550, 260);
    m_tableBuilderCallBack = new KPLTableBuilderPreviewCallback(this, m_tableBuilderContainerView, this);
    auto *page = new WebPage(WebPage::Kind::Tool, m_tableBuilderWebView);
    page->addChannelObject(m_tableBuilderCallBack->channelObject());
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        if (m_tableBuildWebViewIsLoaded) {
            return;
        }
        m_tableBuildWebViewIsLoaded = true;
        if (m_tableBuilderRequested) {
            m_tableBuilderRequested = false;
            showTableBuilderContainerViewWithHtml(std::exchange(m_tableBuilderRequestedHtml, QString()),
                                                  std::exchange(m_tableBuilderRequestedSource, QVariantMap()));
        }
    });
    QString html = PreviewAssetSnippets::tableBuilderHTMLTemplate();
    html.replace(QStringLiteral("{{customScripts}}"), PreviewAssetSnippets::tableBuilderScriptsString());
    loadToolPage(owners().libraries, m_tableBuilderWebView, page, html);
    // Scrolling moves the boxes with the text.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &KPLMDTextView::placeToolContainers,
            Qt::UniqueConnection);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &KPLMDTextView::placeToolContainers,
            Qt::UniqueConnection);
}

QWebEngineView *KPLMDTextView::previewWebView()
{
    ensurePreviewWebView();
    return m_previewWebView;
}

QWidget *KPLMDTextView::previewContainerView()
{
    ensurePreviewWebView();
    return m_previewContainerView;
}

KPLTableBuilderWebView *KPLMDTextView::tableBuilderWebView()
{
    ensureTableBuilderWebView();
    return m_tableBuilderWebView;
}

QWidget *KPLMDTextView::tableBuilderContainerView()
{
    ensureTableBuilderWebView();
    return m_tableBuilderContainerView;
}

KPLMathChartPreviewCallback *KPLMDTextView::mathChartPreviewCallBack()
{
    ensurePreviewWebView();
    return m_mathChartPreviewCallBack;
}

KPLTableBuilderPreviewCallback *KPLMDTextView::tableBuilderCallBack()
{
    ensureTableBuilderWebView();
    return m_tableBuilderCallBack;
}

QRectF KPLMDTextView::toolContainerFrame(QWidget *container) const
{
    return container ? container->property(kContentFrameProperty).toRectF() : QRectF();
}

void KPLMDTextView::setToolContainerFrame(QWidget *container, const QRectF &frame)
{
    if (!container) {
        return;
    }
    container->setProperty(kContentFrameProperty, frame);
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    container->setGeometry(frame.toRect().translated(-offset));
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->resize(frame.size().toSize());
    }
}

void KPLMDTextView::placeToolContainers()
{
    for (QWidget *container : {m_previewContainerView.data(), m_tableBuilderContainerView.data()}) {
        if (container) {
            setToolContainerFrame(container, toolContainerFrame(container));
        }
    }
}

// ---- Math preview ----

bool KPLMDTextView::isPreviewContainerShowing() const
{
    return m_previewContainerView && !m_previewContainerView->isHidden();
}

void KPLMDTextView::showPreviewContainerViewIn(const QRectF &rect, const QString &markdown)
{
    ensurePreviewWebView();
    if (!m_webViewIsLoaded) {
        return;
    }
    QRectF r = rect;
    if (isLibaryDocument()) {
        r.translate(0, 30);
    }
    const QRectF contentRect(0, 0, viewport()->width(), contentHeight());
    m_mathChartPreviewCallBack->setContentRect(contentRect);
    QRectF frame = toolContainerFrame(m_previewContainerView);
    frame.moveTo((contentRect.width() - frame.width()) / 2, r.y());
    setToolContainerFrame(m_previewContainerView, frame);
    if (m_previewContainerView->isHidden()) {
        m_previewContainerView->show();
        m_previewContainerView->raise();
    }
    if (!markdown.isNull() && markdown != m_previewMarkdownString) {
        m_previewMarkdownString = markdown;
        const QString html = MarkdownWrap::markdownToHtmlEscapingRawHTML(markdown, MarkdownRenderTypeDefault);
        static_cast<WebPage *>(m_previewWebView->page())->callFunction(QStringLiteral("updateContentString"), {html});
    }
}

void KPLMDTextView::hidePreviewContainerView()
{
    if (m_previewContainerView) {
        m_previewContainerView->hide();
    }
}

// ---- Table builder ----

bool KPLMDTextView::isTableBuilderShowing() const
{
    return m_tableBuilderContainerView && !m_tableBuilderContainerView->isHidden();
}

int KPLMDTextView::findTwoLineNewLineWithString(const QString &string, const TextRange &range, bool isEndToStart)
{
    const int size = int(string.size());
    const int start = std::clamp(range.location, 0, size);
    const int end = std::clamp(range.end(), start, size);
    if (isEndToStart) {
        for (int i = end - 1; i > start; --i) {
            if (isLineBreak(string.at(i)) && isLineBreak(string.at(i - 1))) {
                return i - 1;
            }
        }
        return TextRange::NotFound;
    }
    for (int i = start; i < end; ++i) {
        if (!isLineBreak(string.at(i))) {
            continue;
        }
        if (i == size - 1) {
            return size;
        }
        if (i + 1 < end && isLineBreak(string.at(i + 1))) {
            return i + 1;
        }
    }
    return TextRange::NotFound;
}

void KPLMDTextView::insertTableSample(QObject *sender)
{
    showTableBuilderHelperAction(sender);
}

void KPLMDTextView::showTableBuilderHelperAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (assignDocument() && assignDocument()->isQuickNoteDocument()) {
        return; // the builder exists only in editor panes, not in the quick note
    }
    const std::optional<MarkdownTableSource> table = MarkdownTableSource::tableAt(string(), selectedRange().location);
    if (!table) {
        showTableBuilderContainerViewWithHtml(QString());
        return;
    }
    setSelectedRange(table->range());
    showTableBuilderContainerViewWithHtml(table->html(), table->toVariant());
}

void KPLMDTextView::showTableBuilderContainerViewWithHtml(const QString &html, const QVariantMap &source)
{
    ensureTableBuilderWebView();
    if (!m_tableBuildWebViewIsLoaded) {
        // Opened as soon as the page is there, rather than dropping the user's first command.
        m_tableBuilderRequested = true;
        m_tableBuilderRequestedHtml = html;
        m_tableBuilderRequestedSource = source;
        return;
    }
    if (isTableBuilderShowing()) {
        hideTableBuilderContainerView();
        return;
    }
    m_tableBuilderContainerView->show();
    m_tableBuilderContainerView->raise();
    m_isFixTableBuilderPosition = true;
    updateTableBuilderPosition();
    QString content = html;
    QVariantMap written = source;
    if (content.isEmpty()) {
        written.clear();
        if (SharedServices *services = owners().services) {
            content = services->markdownTableBuilderCacheString();
        }
    }
    static_cast<WebPage *>(m_tableBuilderWebView->page())->callFunction(QStringLiteral("updateContentString"),
                                                                         {content, written});
    m_tableBuilderWebView->setFocus(Qt::OtherFocusReason);
}

QRectF KPLMDTextView::glyphRectForTableBuilder() const
{
    const TextRange selection = selectedRange();
    if (selection.length > 1) {
        return lineFragmentRect(std::min(selection.end(), int(string().size())));
    }
    QRectF rect = lineFragmentRect(selection.location);
    if (selection.length == 1) {
        rect = rect.united(lineFragmentRect(selection.end()));
    }
    return rect;
}

void KPLMDTextView::updateTableBuilderPosition()
{
    if (!isTableBuilderShowing()) {
        return;
    }
    const QRectF r = glyphRectForTableBuilder();
    const double top = r.y() + r.height() + double(MyPreferences::sharedInstance()->editorTextInsetsV()) - 10;
    const double width = std::min(0.9 * viewport()->width(), 900.0);
    QRectF frame = toolContainerFrame(m_tableBuilderContainerView);
    if (m_isFixTableBuilderPosition) {
        const QRectF visible = visibleRect();
        const double room = visible.y() + visible.height() - top;
        if (room < 400) {
            m_isFixTableBuilderPosition = false;
            QScrollBar *bar = verticalScrollBar();
            const int target = std::min(bar->maximum(), bar->value() + int(std::ceil(400 - room)));
            auto *animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(200);
            animation->setStartValue(bar->value());
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    frame = QRectF((viewport()->width() - width) / 2, top + (isLibaryDocument() ? 30 : 0), width, frame.height());
    setToolContainerFrame(m_tableBuilderContainerView, frame);
    m_tableBuilderWebView->page()->runJavaScript(QStringLiteral("calWidthAndHeight();"));
}

void KPLMDTextView::hideTableBuilderContainerView()
{
    const bool wasShowing = isTableBuilderShowing();
    if (m_tableBuilderContainerView) {
        m_tableBuilderContainerView->hide();
    }
    const TextRange selection = selectedRange();
    if (wasShowing && selection.length >= 2) {
        setSelectedRange({selection.end(), 0});
    }
    if (owners().isEmpty()) {
        return;
    }
    PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(0);
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    if (KPLEditorViewController *pane = controller ? controller->currentEditorViewController() : nullptr) {
        pane->setupTextViewContainerInsetWithHeight(PreviewAssetSnippets::theEditorBottomSpaceHeight());
    }
}
