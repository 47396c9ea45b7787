/*
 * Runs a publish as a chain of prepare, upload, post and record, each step started by the answer
 * to the one before. As addresses arrive they are written into both the HTML and the Markdown, so
 * the body is complete when the post step picks one of them. Each run has a number that its
 * callbacks carry; a callback whose number is stale, or that arrives when nothing is running, is
 * ignored. A run ends with the finished, failed or cancelled signal.
 */
#include "publish/core/BlogPublishJob.h"

#include "upload/core/MarkdownLinkTargets.h"
#include "core/DateExt.h"

#include <QDateTime>
#include <QStringView>

BlogPublishJob::BlogPublishJob(BlogPublishClient *client, QObject *parent) : QObject(parent), m_client(client) {}

BlogPublishJob::~BlogPublishJob() = default;

void BlogPublishJob::setUpdate(bool isUpdate, const QString &postId)
{
    m_isUpdate = isUpdate;
    m_postId = postId;
}

void BlogPublishJob::setRecord(std::shared_ptr<KPLPublishUpdateData> record, RecordWhen when, RecordWriter writer,
                               std::function<void(KPLPublishUpdateData &)> edit)
{
    m_record = std::move(record);
    m_recordWhen = when;
    m_writer = std::move(writer);
    m_editRecord = std::move(edit);
}

// ---- The run ----------------------------------------------------------------------------------------

bool BlogPublishJob::start()
{
    if (m_running || !m_client) {
        return false;
    }
    // All run state is set before prepare, since a client may answer inside the call. The whole
    // chain can then be over before start returns, so true means the run began, not that it is
    // still going.
    m_running = true;
    const quint64 run = ++m_run;
    m_errorText.clear();
    m_failedStep = Step::None;
    m_uploadErrorText.clear();
    m_client->prepare([this, run](const QString &error) {
        if (run != m_run || !m_running) {
            return;
        }
        if (!error.isEmpty()) {
            fail(Step::Prepare, error);
            return;
        }
        uploadStep(run);
    });
    return true;
}

void BlogPublishJob::cancel()
{
    if (!m_running) {
        return;
    }
    // The number moves on before the client is told to stop, so an answer delivered from inside
    // cancel() is already stale.
    ++m_run;
    m_running = false;
    m_client->cancel();
    emit cancelled();
}

void BlogPublishJob::uploadStep(quint64 run)
{
    QList<BlogPublishMedia> uploads;
    QStringList queued;
    for (const BlogPublishMedia &file : std::as_const(m_media)) {
        // A known address is reused only if the m_reuse callback is set and agrees; otherwise the
        // file is uploaded again. A source that occurs twice is queued once, unless
        // m_uploadEachShowing asks for every occurrence.
        if (m_publishedMedia.contains(file.source) && m_reuse && m_reuse(file.source)) {
            replaceLocalMedia(file.source, m_publishedMedia.value(file.source).toString());
        } else if (m_uploadEachShowing || !queued.contains(file.source)) {
            queued << file.source;
            uploads << file;
        }
    }
    if (uploads.isEmpty()) {
        postStep(run);
        return;
    }
    m_client->uploadMedia(uploads, [this, run](const BlogUploadResult &result) { uploaded(run, result); });
}

void BlogPublishJob::uploaded(quint64 run, const BlogUploadResult &result)
{
    if (run != m_run || !m_running) {
        return; // cancelled: a late answer
    }
    // Addresses are applied before the error text is looked at. If two of three files went up,
    // both are remembered even though the run may fail just below.
    for (auto it = result.addresses.cbegin(); it != result.addresses.cend(); ++it) {
        const QString remote = it.value().toString();
        if (it.key().isEmpty() || remote.isEmpty()) {
            continue;
        }
        replaceLocalMedia(it.key(), remote);
        if (!m_uploadedSources.contains(it.key())) {
            m_uploadedSources << it.key();
        }
    }
    if (!result.errorText.isEmpty()) {
        if (!m_postDespiteUploadFailures) {
            // Posting now would publish local addresses: stop; what went up stays known.
            fail(Step::Upload, result.errorText);
            return;
        }
        m_uploadErrorText = result.errorText;
    }
    postStep(run);
}

void BlogPublishJob::postStep(quint64 run)
{
    const QString body = m_publishMarkdown ? m_markdown : m_html;
    m_client->sendPost(body, m_isUpdate, m_postId, [this, run](const BlogPostResult &result) { posted(run, result); });
    // The post may already have been answered here, so this signal can follow finished. It is
    // skipped when the run was cancelled or a new one began during the call.
    if (run == m_run && !m_uploadErrorText.isEmpty()) {
        emit uploadsFailed(m_uploadErrorText);
    }
}

void BlogPublishJob::posted(quint64 run, const BlogPostResult &result)
{
    if (run != m_run || !m_running) {
        return;
    }
    if (!result.ok()) {
        fail(Step::Post, result.errorText);
        return;
    }
    // Cleared before the signal below, so a slot on finished can start the next run.
    m_running = false;
    Result done;
    done.post = result;
    done.uploadErrorText = m_uploadErrorText;
    const bool record = m_recordWhen == RecordWhen::Always
                        || (m_recordWhen == RecordWhen::WhenPostIdGiven && result.postId.isValid());
    if (record) {
        if (!m_record) {
            m_record = std::make_shared<KPLPublishUpdateData>();
        }
        m_record->setMedias(m_publishedMedia);
        // Whole-number ids are stored as numbers and other valid ones as text; an invalid id
        // leaves the record's present one untouched.
        if (result.postId.metaType().id() == QMetaType::LongLong || result.postId.metaType().id() == QMetaType::Int) {
            m_record->setPublishedUUID(result.postId.toLongLong());
        } else if (result.postId.isValid()) {
            m_record->setPublishedUUID(result.postId.toString());
        }
        // Runs after the media and id are set, so the edit sees them and can override them.
        if (m_editRecord) {
            m_editRecord(*m_record);
        }
        done.record = m_record;
        if (m_writer) {
            // A failed write does not fail the publish, because the post is already with the
            // service; the error travels in the result instead.
            done.recordWritten = m_writer(m_record, &done.recordError);
            if (done.recordWritten) {
                done.recordError.clear();
            }
        }
    }
    // Only a successful post clears this list. After a failure or a cancel it still names what
    // went up.
    m_uploadedSources.clear();
    emit finished(done);
}

// The state is set before the signal, so a slot can read the failed step or start again.
void BlogPublishJob::fail(Step step, const QString &text)
{
    m_running = false;
    m_failedStep = step;
    m_errorText = text;
    emit failed(text);
}

// ---- Rewriting addresses --------------------------------------------------------------------------

QString BlogPublishJob::replaceInHtml(const QString &html, const QString &source, const QString &remote, HtmlAddress form)
{
    if (source.isEmpty()) {
        return html;
    }
    QString written = remote;
    if (form == HtmlAddress::HtmlEscaped) {
        written = remote.toHtmlEscaped();
    } else {
        // A quote inside the address would end the attribute early.
        written.replace(QLatin1Char('"'), QStringLiteral("%22"));
    }
    // Matching the equals sign and both quotes limits the change to whole attribute values:
    // "a.png" is not replaced inside "b/a.png".
    const QString needle = QStringLiteral("=\"") + source + QLatin1Char('"');
    const QString replacement = QStringLiteral("=\"") + written + QLatin1Char('"');
    QString out;
    qsizetype from = 0;
    qsizetype at = 0;
    // In <img src="a.png"> the needle is found at 8 and is 8 long, so the search goes on from 16.
    // It reads the original text, not `out`, so an inserted address is never searched again.
    while ((at = html.indexOf(needle, from, Qt::CaseInsensitive)) >= 0) {
        out += QStringView(html).mid(from, at - from);
        out += replacement;
        from = at + needle.size();
    }
    out += QStringView(html).mid(from);
    return out;
}

void BlogPublishJob::replaceLocalMedia(const QString &source, const QString &remote)
{
    if (source.isEmpty()) {
        return;
    }
    if (!m_publishedMedia.contains(source)) {
        m_publishedMedia.insert(source, remote);
    }
    m_html = replaceInHtml(m_html, source, remote, m_htmlAddress);
    if (!m_markdown.isEmpty()) {
        m_markdown = MarkdownLinkTargets::replaceTarget(m_markdown, source, remote);
    }
}

BlogPublishJob::RecordWriter BlogPublishJob::fileWriter(const QString &path)
{
    // The path is captured by value, so the writer can outlive the caller's string. `error` may be
    // null, and the publish date is set just before the write so that the file contains it.
    return [path](const std::shared_ptr<KPLPublishUpdateData> &record, QString *error) {
        if (!record || path.isEmpty()) {
            if (error) {
                *error = QStringLiteral("The document has no place for its publish record (it has no file, or there is no library).");
            }
            return false;
        }
        record->setLastPublishDateString(DateExt::stringFormDate(QDateTime::currentDateTime()));
        return record->writeToFile(path, error);
    };
}
