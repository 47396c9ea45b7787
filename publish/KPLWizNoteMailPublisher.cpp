/*
 * Turns a Markdown document into a mail and hands it to an external mail program, with the
 * document's text travelling on the clipboard. publishDocumentToWizNote composes the mail, starts
 * the program and fills the clipboard only after the program has reported success. composeMail
 * decides between the two forms: a rich mail embeds its images in HTML, a plain one attaches them
 * and puts numbered labels in the text. The later steps just read the finished Mail.
 */
#include "publish/KPLWizNoteMailPublisher.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "render/KPLDocumentPageBuilder.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The lazy quantifiers keep two images on one line apart: "![a](1.png) ![b](2.png)" gives two
// matches, with "1.png" and "2.png" as capture 1. The expression is built once and shared by later
// calls.
const QRegularExpression &imageMarkup()
{
    static const QRegularExpression re(QStringLiteral("\\!\\[.*?\\]\\((.*?)\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Returns an empty string when the file cannot be opened, which composeMail takes as a sign to
// leave the image's markup alone.
QString imageDataUrl(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    return QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(file.readAll().toBase64()));
}

} // namespace

KPLWizNoteMailPublisher::Mail KPLWizNoteMailPublisher::composeMail(const KPLPublishingServiceItem &account,
                                                                   const QString &text, const QString &baseFolder,
                                                                   const QString &title)
{
    Mail mail;
    mail.address = account.serviceKey();
    mail.subject = title + QStringLiteral(".md");
    mail.rich = account.exNum1() == 1;

    QStringList matchedTexts;
    QString html;
    // `copied` is the position in `text` up to which the source is already in `html`. For "a <
    // ![x](p.png) b" the match runs from 4 to 15: "a < " is escaped and added, then the img tag,
    // `copied` becomes 15, and " b" follows after the loop.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = imageMarkup().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(1);
        if (source.isEmpty() || source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            continue;
        }
        const QString decoded = QUrl::fromPercentEncoding(source.toUtf8());
        // Targets in Markdown are percent-encoded while file names are not: under "/docs",
        // "img/../my%20pic.png" becomes "/docs/my pic.png". Without a base folder the decoded
        // target is used as it stands.
        const QString path = baseFolder.isEmpty() ? decoded : QDir::cleanPath(baseFolder + QLatin1Char('/') + decoded);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        if (mail.rich) {
            const QString dataUrl = imageDataUrl(path);
            // `copied` has not moved, so the markup of an unreadable image reaches the HTML later
            // as ordinary escaped text.
            if (dataUrl.isEmpty()) {
                continue;
            }
            html += text.mid(copied, match.capturedStart() - copied).toHtmlEscaped();
            html += QStringLiteral("<img src=\"%1\">").arg(dataUrl);
            copied = match.capturedEnd();
            ++mail.embeddedImages;
        } else {
            mail.attachments << path;
            matchedTexts << match.captured(0);
        }
    }

    if (mail.rich) {
        html += text.mid(copied).toHtmlEscaped();
        mail.plainText = text;
        // The HTML holds the escaped Markdown source, not a rendering of it, so pre-wrap is what
        // keeps its line breaks and runs of spaces visible.
        mail.html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                   "<div style=\"white-space: pre-wrap\">%1</div></body></html>").arg(html);
        return mail;
    }
    mail.body = text;
    for (int n = 0; n < matchedTexts.size(); ++n) {
        // Label numbers follow the order of the attachments, so label 1 stands for the first file.
        // The replacement works on text, not positions: an identical markup further down takes the
        // label of the first one.
        mail.body.replace(matchedTexts[n], QStringLiteral("\n\n[Markdown Image %1]\n\n").arg(n + 1), Qt::CaseInsensitive);
    }
    return mail;
}

QStringList KPLWizNoteMailPublisher::xdgEmailArguments(const Mail &mail)
{
    // Each value is a list entry of its own and QProcess uses no shell, so spaces or quotes in a
    // subject or file path need no quoting.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), mail.subject,
                     QStringLiteral("--body"), QString()};
    for (const QString &file : mail.attachments) {
        args << QStringLiteral("--attach") << file;
    }
    // Everything but the address's own letters, digits and "@-._~" is escaped, so the address can
    // neither pass as an option nor add headers of its own to the message.
    args << QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(mail.address, "@"));
    return args;
}

// Returns at once; the answer comes through `done`, which is called without a check and so must
// not be empty. The process has no parent and deletes itself in the handler that reports the
// result.
void KPLWizNoteMailPublisher::sendMail(const Mail &mail, std::function<void(const QString &error)> done,
                                       const QString &program)
{
    auto *process = new QProcess;
    process->setProgram(program.isEmpty() ? QStringLiteral("xdg-email") : program);
    process->setArguments(xdgEmailArguments(mail));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Both handlers hold a copy of this pointer and so share one flag, which keeps `done` from
    // running twice.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done, finished](QProcess::ProcessError e) {
        // A program that fails to start never emits finished, so that case is reported here. Other
        // errors are left alone: a crash, for one, also emits finished and is reported there.
        if (e != QProcess::FailedToStart || *finished) {
            return;
        }
        *finished = true;
        done(QStringLiteral("No mail program could be started (%1): %2").arg(process->program(), process->errorString()));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, done, finished](int code, QProcess::ExitStatus status) {
        if (*finished) {
            return;
        }
        *finished = true;
        if (status != QProcess::NormalExit || code != 0) {
            // The program's own error output is preferred; the exit code is named only when that
            // output is blank.
            QString message = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (message.isEmpty()) {
                message = QStringLiteral("The mail program failed (exit code %1).").arg(code);
            }
            done(message);
        } else {
            done(QString());
        }
        process->deleteLater();
    });
    // Started after both connections are made, because a failure to start can be signalled from
    // within start().
    process->start();
}

void KPLWizNoteMailPublisher::putOnClipboard(const Mail &mail)
{
    auto *data = new QMimeData;
    if (mail.rich) {
        data->setText(mail.plainText);
        data->setHtml(mail.html);
    } else {
        data->setText(mail.body);
    }
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void KPLWizNoteMailPublisher::publishDocumentToWizNote(const std::shared_ptr<KPLPublishingServiceItem> &account,
                                                       KPLDocument *document, QWidget *window,
                                                       std::function<void(const QString &error)> done)
{
    Q_UNUSED(window);
    // These early returns do not run `done`, so a caller cannot rely on it to learn that nothing
    // was sent.
    if (!account || account->serviceType() != 19 || !document) {
        return;
    }
    const QUrl base = document->previewMarkdownBaseURL();
    const Mail mail = composeMail(*account, document->documentPureMarkdownString(),
                                  base.isLocalFile() ? base.toLocalFile() : QString(),
                                  document->documentTitleRemoveMark());
    // The mail is captured by value because the answer comes after this function has returned. On
    // failure the user's clipboard keeps what it had.
    sendMail(mail, [mail, done](const QString &error) {
        if (error.isEmpty()) {
            putOnClipboard(mail);
            if (!mail.rich) {
                KPLPublishSheetSupport::appNotice(
                    KPLLocalizedString(QStringLiteral("The document is on the clipboard")),
                    KPLLocalizedString(QStringLiteral("Paste it into the new message (Ctrl+V); its images are attached.")));
            }
        } else {
            KPLPublishSheetSupport::appAlert(KPLLocalizedString(QStringLiteral("Error:")), error);
        }
        if (done) {
            done(error);
        }
    });
}
