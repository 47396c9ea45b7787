#include "editor/KPLTableBuilderPreviewCallback.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLMathChartPreviewCallback.h"
#include "app/SharedServices.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/web/WebChannelObject.h"
#include "render/PreviewAssetSnippets.h"

#include <algorithm>

KPLTableBuilderPreviewCallback::KPLTableBuilderPreviewCallback(KPLMDTextView *textView, QWidget *settingView,
                                                               QObject *parent)
    : QObject(parent), m_textView(textView), m_settingView(settingView)
{
    m_channelObject = new WebChannelObject(QStringLiteral("tableCallBack"), this);
    m_channelObject->addMethod(QStringLiteral("invokeCallback_"), [this](const QVariantList &args) {
        double width = 0, height = 0;
        if (KPLMathChartPreviewCallback::sizeArguments(args, &width, &height)) {
            invokeCallback(width, height);
        }
    });
    m_channelObject->addMethod(QStringLiteral("insertMarkdown_"), [this](const QVariantList &args) {
        QString text;
        if (textArgument(args, &text)) {
            insertMarkdown(text);
        }
    });
    m_channelObject->addMethod(QStringLiteral("closeBuilder_"), [this](const QVariantList &args) {
        QString text;
        if (textArgument(args, &text)) {
            closeBuilder(text);
        }
    });
}

bool KPLTableBuilderPreviewCallback::textArgument(const QVariantList &args, QString *text)
{
    if (args.size() != 1 || args.first().metaType().id() != QMetaType::QString) {
        return false;
    }
    *text = args.first().toString();
    return text->size() <= kMaxTextLength;
}

KPLBaseWindowControllerInterface *KPLTableBuilderPreviewCallback::winCtl() const
{
    return m_textView ? KPLBaseWindowControllerInterface::forWidget(m_textView) : nullptr;
}

KPLMDTextView *KPLTableBuilderPreviewCallback::targetTextView() const
{
    KPLBaseWindowControllerInterface *controller = winCtl();
    KPLEditorViewController *pane = controller ? controller->currentEditorViewController() : nullptr;
    return pane ? pane->textView() : nullptr;
}

void KPLTableBuilderPreviewCallback::invokeCallback(double width, double height)
{
    if (width < 1 || height < 1 || !m_settingView || !m_textView) {
        return;
    }
    const double superWidth = m_textView->viewport()->width();
    const double boxWidth = std::min(0.9 * superWidth, 900.0);
    QRectF frame = m_textView->toolContainerFrame(m_settingView);
    frame = QRectF((superWidth - boxWidth) / 2, frame.y(), boxWidth, height + 80);
    m_textView->setToolContainerFrame(m_settingView, frame);

    KPLBaseWindowControllerInterface *controller = winCtl();
    KPLEditorViewController *pane = controller ? controller->currentEditorViewController() : nullptr;
    if (!pane || !pane->textView() || pane->owners().isEmpty()) {
        return;
    }
    const double bottom = frame.y() + frame.height();
    const double textHeight = pane->textView()->contentHeight();
    if (bottom > textHeight) {
        PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(
            bottom - textHeight + 250 + PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight());
        pane->setupTextViewContainerInsetWithHeight(PreviewAssetSnippets::theEditorBottomSpaceHeight());
    }
}

void KPLTableBuilderPreviewCallback::insertMarkdown(const QString &markdown)
{
    KPLMDTextView *target = targetTextView();
    if (markdown.isNull() || !target) {
        return;
    }
    const TextRange selection = target->selectedRange();
    const QString text = selection.length <= 3 ? QLatin1Char('\n') + markdown + QLatin1Char('\n') : markdown;
    // A table given back as it stands writes nothing: no change to save, no step to undo.
    if (target->string().mid(selection.location, selection.length) != text) {
        target->replaceText(text, selection);
    }
    if (m_textView) {
        m_textView->hideTableBuilderContainerView();
    }
    target->setFocus(Qt::OtherFocusReason);
    if (SharedServices *services = m_textView ? m_textView->owners().services : nullptr) {
        services->setMarkdownTableBuilderCacheString(QString());
    }
}

void KPLTableBuilderPreviewCallback::closeBuilder(const QString &html)
{
    if (m_textView) {
        m_textView->hideTableBuilderContainerView();
        m_textView->setFocus(Qt::OtherFocusReason);
    }
    if (SharedServices *services = m_textView ? m_textView->owners().services : nullptr) {
        services->setMarkdownTableBuilderCacheString(html);
    }
}
