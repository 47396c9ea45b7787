#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

class KPLBaseWindowControllerInterface;
class KPLMDTextView;
class WebChannelObject;

// The table builder page's script object "tableCallBack": the page reports its box size
// (`invokeCallback_`), hands the finished table's Markdown (`insertMarkdown_`) or closes with the
// edited table's HTML (`closeBuilder_`). Only these three are published; arguments are checked
// (sizes finite numbers from 0 to 10000, texts strings of at most 1 MB).
//
// The builder writes into the text view of the window's current editor pane (`winCtl`); without a
// window controller nothing is written and the editor's bottom space stays.
class KPLTableBuilderPreviewCallback : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTextLength = 1024 * 1024;

    KPLTableBuilderPreviewCallback(KPLMDTextView *textView, QWidget *settingView, QObject *parent = nullptr);

    // The controller of the text view's window, looked up at each use (so it is never stale).
    KPLBaseWindowControllerInterface *winCtl() const;
    QWidget *settingView() const { return m_settingView; }
    QRectF contentRect() const { return m_contentRect; }
    QRectF currentSelectedRect() const { return m_currentSelectedRect; }

    // With both at least 1: the box takes the page's height + 80 at the builder's width; the
    // editor's bottom space grows when the box reaches below the text.
    void invokeCallback(double width, double height);
    // Puts the table's Markdown in place of the selection of the current pane's text view (with a
    // line break on each side when at most 3 characters were selected; nothing when that is the
    // text already there), closes the builder and forgets the unfinished table.
    void insertMarkdown(const QString &markdown);
    // Closes the builder and keeps `html` as the unfinished table for the next opening.
    void closeBuilder(const QString &html);

    WebChannelObject *channelObject() const { return m_channelObject; }

    // A page call's one text argument of at most 1 MB; false for anything else.
    static bool textArgument(const QVariantList &args, QString *text);

private:
    KPLMDTextView *targetTextView() const;

    QPointer<KPLMDTextView> m_textView;
    QPointer<QWidget> m_settingView;
    QRectF m_contentRect;
    QRectF m_currentSelectedRect;
    WebChannelObject *m_channelObject = nullptr;
};
