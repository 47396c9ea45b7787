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
// either the document's local images attached while the clipboard gets the Markdown text (each
// image's markup replaced by a numbered label) for the user to paste, or, for an account set to
// paste, no attachments while the clipboard gets the document as text and as HTML with the images
// embedded in place. The document's text never goes on the mail program's argument list, where
// every user of the computer could read it (xdg-email and the mail programs take a body only
// there): the message always starts with an empty body.
class KPLWizNoteMailPublisher
{
public:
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
    // The arguments of xdg-email: subject, an empty body, attachments, and the address only inside
    // the percent-encoded mailto: URI.
    static QStringList xdgEmailArguments(const Mail &mail);
    // Hands the message to `program` (xdg-email on PATH unless given); `done` gets an empty text
    // on success, else why it failed.
    static void sendMail(const Mail &mail, std::function<void(const QString &error)> done,
                         const QString &program = QString());
    // Puts the message's text on the clipboard: a rich message's text and HTML, else the body.
    static void putOnClipboard(const Mail &mail);

    // The main window's step for a WizNote account: does nothing for other codes; once the mail
    // program has the message, the clipboard gets the text (a Markdown mail also tells the user
    // to paste it); a failure shows an "Error:" alert on `window`. `done` (optional) runs when the mail program has answered.
    static void publishDocumentToWizNote(const std::shared_ptr<KPLPublishingServiceItem> &account,
                                         KPLDocument *document, QWidget *window,
                                         std::function<void(const QString &error)> done = {});
};
