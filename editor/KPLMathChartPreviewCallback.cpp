#include "editor/KPLMathChartPreviewCallback.h"

#include "editor/KPLMDTextView.h"
#include "platform/web/WebChannelObject.h"

#include <cmath>

KPLMathChartPreviewCallback::KPLMathChartPreviewCallback(KPLMDTextView *textView, QWidget *settingView,
                                                         QObject *parent)
    : QObject(parent), m_textView(textView), m_settingView(settingView)
{
    m_channelObject = new WebChannelObject(QStringLiteral("previewCallBack"), this);
    m_channelObject->addMethod(QStringLiteral("invokeCallback_"), [this](const QVariantList &args) {
        double width = 0, height = 0;
        if (sizeArguments(args, &width, &height)) {
            invokeCallback(width, height);
        }
    });
}

bool KPLMathChartPreviewCallback::sizeArguments(const QVariantList &args, double *width, double *height)
{
    if (args.size() != 1) {
        return false;
    }
    const QVariantList size = args.first().toList();
    if (size.size() != 2) {
        return false;
    }
    double values[2];
    for (int i = 0; i < 2; ++i) {
        const QVariant &value = size.at(i);
        bool ok = false;
        const double number = value.toDouble(&ok);
        const int type = value.metaType().id();
        const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                             type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
        if (!ok || !numeric || !std::isfinite(number) || number < 0 || number > 10000) {
            return false;
        }
        values[i] = number;
    }
    *width = values[0];
    *height = values[1];
    return true;
}

void KPLMathChartPreviewCallback::invokeCallback(double width, double height)
{
    if (!(width > 0) || !(height > 0) || !m_settingView || !m_textView) {
        return;
    }
    QRectF frame = m_textView->toolContainerFrame(m_settingView);
    frame.setSize(QSizeF(width + 60, height + 80));
    frame.moveLeft(m_contentRect.x() + (m_contentRect.width() - (width + 60)) / 2);
    m_textView->setToolContainerFrame(m_settingView, frame);
}
