#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KPLDocument;
class KPLPublishingServiceItem;
class QWidget;

// Publishing to a WizNote account by mail: a new message in the user's mail program (through
// xdg-email), addressed to the account's mail-in address and titled "<title>.md". It carries
// either the Markdown text with the document's local images attached (each image's markup in the
// body replaced by a numbered label), or, for an account set to paste, an empty body while the
// clipboard gets the document as text and as HTML with the images embedded in place.
class KPLWizNoteMailPublisher
{
public:
    // xdg-email passes the body as one argument, and Linux limits an argument to 128 KiB.
    static constexpr qsizetype kMaxBodyBytes = 100 * 1024;

    struct Mail {
        QString address;
        QString subject;
        QString body;
        QStringList attachments;   // local files, in the order of their markup
        bool rich = false;
        // Rich mode only: what goes to the clipboard.
        QString plainText;
        QString html;
        int embeddedImages = 0;
    };

    // The message for `text` (the document's Markdown), its images looked up under `baseFolder`;
    // remote and missing images keep their markup.
    static Mail composeMail(const KPLPublishingServiceItem &account, const QString &text, const QString &baseFolder,
                            const QString &title);
    // The arguments of xdg-email; the address only inside the percent-encoded mailto: URI.
    static QStringList xdgEmailArguments(const Mail &mail);
    // Hands the message to `program` (xdg-email on PATH unless given); `done` gets an empty text
    // on success, else why it failed. A body over kMaxBodyBytes is refused before anything runs.
    static void sendMail(const Mail &mail, std::function<void(const QString &error)> done,
                         const QString &program = QString());
    // Puts a rich message's text and HTML on the clipboard.
    static void putOnClipboard(const Mail &mail);

    // The main window's step for a WizNote account: does nothing for other codes; a failure shows
    // an "Error:" alert on `window`. `done` (optional) runs when the mail program has answered.
    static void publishDocumentToWizNote(const std::shared_ptr<KPLPublishingServiceItem> &account,
                                         KPLDocument *document, QWidget *window,
                                         std::function<void(const QString &error)> done = {});
};
