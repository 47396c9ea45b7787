#pragma once

#include "publish/core/BlogPublishClient.h"
#include "publish/core/KPLPublishUpdateData.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// One publish of a document to a blog, without widgets: the document's HTML (and Markdown), the
// local files it shows, the files an earlier publish uploaded, the uploads through a client, the
// local addresses rewritten to the remote ones, the post sent and the update record updated and
// written. A sheet fills the job, starts it and watches its signals; the sheet keeps its fields,
// its busy indicator and its alerts.
//
// The run: prepare (the client's), upload the files not known yet, send the post, record it.
// - A file whose source the known media hold is put back in place instead of uploaded, when the
//   reuse rule says so; each other source is uploaded once (or once per showing, see
//   setUploadEachShowing).
// - When an upload fails nothing is posted (unless setPostDespiteUploadFailures): the job fails
//   with the client's text, and what did upload stays known (uploadedSources(), publishedMedia())
//   for the retry.
// - The remote address replaces the local one wherever the HTML has it as a double-quoted attribute
//   value (any letter case), and in the Markdown wherever it is an image or link target.
// - After the post was taken the record (made when there is none) gets the document's uploaded
//   media, the post's id when the service named one, and the sheet's own values; then it is
//   written. A record that can't be written doesn't fail the publish: finished() carries the
//   writer's text.
// - cancel() stops the client; answers that come later are dropped and nothing more is sent or
//   recorded.
//
// Main thread only. The client is not owned and must outlive the job's run.
class BlogPublishJob : public QObject
{
    Q_OBJECT
public:
    // Where a failed run stopped.
    enum class Step { None, Prepare, Upload, Post };
    // How a remote address is written into an HTML attribute value.
    enum class HtmlAddress {
        QuotesEscaped, // a '"' as "%22"
        HtmlEscaped,   // '&', '<', '>' and '"' as character references
    };
    // When a taken post is recorded.
    enum class RecordWhen {
        Never,
        WhenPostIdGiven, // only when the service named the post's id
        Always,          // an update without an id keeps the record's id
    };
    // Writes the record; false with `error` set when it could not.
    using RecordWriter = std::function<bool(const std::shared_ptr<KPLPublishUpdateData> &record, QString *error)>;

    struct Result {
        BlogPostResult post;
        // The record as written (null when nothing was recorded).
        std::shared_ptr<KPLPublishUpdateData> record;
        // Whether the writer wrote the record, and its text when it could not.
        bool recordWritten = false;
        QString recordError;
        // With setPostDespiteUploadFailures: the client's text for the files that did not go up.
        QString uploadErrorText;
    };

    explicit BlogPublishJob(BlogPublishClient *client, QObject *parent = nullptr);
    ~BlogPublishJob() override;

    // ---- What to publish (set before start) ----
    void setHtml(const QString &html) { m_html = html; }
    QString html() const { return m_html; }
    // The Markdown for publish; rewritten along with the HTML when not empty.
    void setMarkdown(const QString &markdown) { m_markdown = markdown; }
    QString markdown() const { return m_markdown; }
    // Sends the Markdown as the post's body instead of the HTML.
    void setPublishMarkdown(bool markdown) { m_publishMarkdown = markdown; }
    bool publishMarkdown() const { return m_publishMarkdown; }
    // The local files the HTML shows, in document order.
    void setMedia(const QList<BlogPublishMedia> &media) { m_media = media; }
    // Files uploaded before: source -> remote address. Grows as files go up.
    void setPublishedMedia(const QVariantMap &media) { m_publishedMedia = media; }
    QVariantMap publishedMedia() const { return m_publishedMedia; }
    // Which known sources are put back instead of uploaded; none without a rule.
    void setReuse(std::function<bool(const QString &source)> reuse) { m_reuse = std::move(reuse); }
    // Uploads a source as often as the HTML shows it (the first address wins).
    void setUploadEachShowing(bool each) { m_uploadEachShowing = each; }
    // Sends the post although some files did not go up (their local addresses stay).
    void setPostDespiteUploadFailures(bool post) { m_postDespiteUploadFailures = post; }
    void setHtmlAddress(HtmlAddress form) { m_htmlAddress = form; }
    // Updates the post `postId` instead of making a new one.
    void setUpdate(bool isUpdate, const QString &postId = QString());
    bool isUpdate() const { return m_isUpdate; }
    QString postId() const { return m_postId; }
    // The record of the document's earlier publish (may be null), when to record and how to write
    // it; `edit` adds the sheet's own values to the record before it is written.
    void setRecord(std::shared_ptr<KPLPublishUpdateData> record, RecordWhen when, RecordWriter writer,
                   std::function<void(KPLPublishUpdateData &record)> edit = {});
    std::shared_ptr<KPLPublishUpdateData> record() const { return m_record; }

    // ---- The run ----
    // Starts the run; false (and nothing happens) while one is under way. Signals may come before
    // it returns when the client answers at once.
    bool start();
    // Stops the run under way: the client is cancelled and cancelled() emitted; nothing otherwise.
    void cancel();
    bool isRunning() const { return m_running; }
    // The sources this job uploaded since its last taken post, in the order they went up: after a
    // failure, the files a retry need not upload again.
    QStringList uploadedSources() const { return m_uploadedSources; }
    // The last run's error text, and where it stopped.
    QString errorText() const { return m_errorText; }
    Step failedStep() const { return m_failedStep; }

    // ---- Rewriting addresses ----
    // `html` with every attribute value ="<source>" (any letter case) written ="<remote>".
    static QString replaceInHtml(const QString &html, const QString &source, const QString &remote, HtmlAddress form);
    // Records source -> remote unless the source is known, and rewrites the HTML and Markdown.
    void replaceLocalMedia(const QString &source, const QString &remote);

    // A writer of the record to the file `path`: the record is stamped with the current local time
    // and replaces the file at once. An empty path is an error.
    static RecordWriter fileWriter(const QString &path);

signals:
    // The post was taken (and recorded as the record rule says).
    void finished(const BlogPublishJob::Result &result);
    // The run stopped at failedStep() with `errorText`.
    void failed(const QString &errorText);
    // With setPostDespiteUploadFailures: some files did not go up; the post was sent without them.
    void uploadsFailed(const QString &errorText);
    void cancelled();

private:
    void uploadStep(quint64 run);
    void uploaded(quint64 run, const BlogUploadResult &result);
    void postStep(quint64 run);
    void posted(quint64 run, const BlogPostResult &result);
    void fail(Step step, const QString &text);

    BlogPublishClient *m_client;
    QString m_html;
    QString m_markdown;
    bool m_publishMarkdown = false;
    QList<BlogPublishMedia> m_media;
    QVariantMap m_publishedMedia;
    std::function<bool(const QString &)> m_reuse;
    bool m_uploadEachShowing = false;
    bool m_postDespiteUploadFailures = false;
    HtmlAddress m_htmlAddress = HtmlAddress::QuotesEscaped;
    bool m_isUpdate = false;
    QString m_postId;
    std::shared_ptr<KPLPublishUpdateData> m_record;
    RecordWhen m_recordWhen = RecordWhen::Never;
    RecordWriter m_writer;
    std::function<void(KPLPublishUpdateData &)> m_editRecord;

    quint64 m_run = 0;
    bool m_running = false;
    QStringList m_uploadedSources;
    QString m_uploadErrorText;
    QString m_errorText;
    Step m_failedStep = Step::None;
};
