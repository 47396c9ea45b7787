#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>

class KPLMDTextView;
class WebChannelObject;

// The math preview page's script object "previewCallBack": the page reports the typeset formula's
// size through `invokeCallback_([width, height])` and the box around it follows. Only that method
// is published; its arguments are checked (finite numbers from 0 to 10000).
class KPLMathChartPreviewCallback : public QObject
{
    Q_OBJECT
public:
    explicit KPLMathChartPreviewCallback(KPLMDTextView *textView, QWidget *settingView, QObject *parent = nullptr);

    QWidget *settingView() const { return m_settingView; }
    // The text view's frame (content coordinates) at the last show.
    QRectF contentRect() const { return m_contentRect; }
    void setContentRect(const QRectF &rect) { m_contentRect = rect; }
    QRectF currentSelectedRect() const { return m_currentSelectedRect; }

    // With both above 0: the box becomes (width + 60) x (height + 80), centred on `contentRect`.
    void invokeCallback(double width, double height);

    // The object to publish in the page.
    WebChannelObject *channelObject() const { return m_channelObject; }

    // [w, h] of a page call as two finite numbers from 0 to 10000; false for anything else.
    static bool sizeArguments(const QVariantList &args, double *width, double *height);

private:
    QPointer<KPLMDTextView> m_textView;
    QPointer<QWidget> m_settingView;
    QRectF m_contentRect;
    QRectF m_currentSelectedRect;
    WebChannelObject *m_channelObject = nullptr;
};
