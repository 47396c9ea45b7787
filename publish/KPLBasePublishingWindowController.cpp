/*
 * Carries a document through the steps of a publish for the sheets built on this class.
 * getThePublishHTMLString() renders the Markdown and returns the HTML; a derived sheet must put it
 * in m_publishHTML itself before imagesToUpload() can scan it. replaceLocalMedia() then swaps
 * local sources for remote ones, changing m_publishHTML and m_documentAllPublishedMedia together.
 * After the service accepts the post, recordWithPublishedMedia() copies that map into the update
 * record and savePublishUpdateData() stores it under a name derived from the document and the
 * account. A later sheet reads it with publishUpdateData() and feeds it to showUpdateRecord(),
 * which makes earlier uploads reusable.
 */
#include "publish/KPLBasePublishingWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "app/AppDelegatePointer.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "external/core/KPLExternalSettingData.h"
#include "core/DateExt.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "platform/TextEncoding.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/KPLPageImageInliner.h"
#include "render/MarkdownWrap.h"
#include "upload/KPLLocalMediaCheck.h"
#include "upload/KPLUploadSheetDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

KPLBasePublishingWindowController::KPLBasePublishingWindowController(QObject *parent) : QObject(parent) {}

KPLBasePublishingWindowController::~KPLBasePublishingWindowController()
{
    // The dialog is not a QObject child of this controller, so it is deleted by hand. The QPointer
    // is null when the dialog was never made or is already gone, and deleting null does nothing.
    // The dialog's cancel callback holds `this`, so the dialog must not outlive the controller.
    delete m_window.data();
}

MyPreferences *KPLBasePublishingWindowController::prfs()
{
    if (!m_prfs) {
        m_prfs = MyPreferences::sharedInstance();
    }
    return m_prfs;
}

void KPLBasePublishingWindowController::setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item)
{
    m_serviceItem = std::move(item);
}

KPLDocument *KPLBasePublishingWindowController::doc() const
{
    return m_doc.data();
}

void KPLBasePublishingWindowController::setDoc(KPLDocument *doc)
{
    m_doc = doc;
}

AppDelegate *KPLBasePublishingWindowController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();
}

AppOwners KPLBasePublishingWindowController::appOwners() const
{
    return AppOwners::of(appDelegate());
}


QDialog *KPLBasePublishingWindowController::window()
{
    // The QPointer also becomes null if something else deletes the dialog; the next call then
    // makes a new one and runs windowDidLoad() again.
    if (!m_window) {
        // Escape and the close button ask for Cancel; the window that began the sheet ends it. The
        // window goes with this controller.
        m_window = new KPLUploadSheetDialog([this] { cancelButtonAction(nullptr); });
        // Must follow the assignment to m_window: an override that calls window() while building
        // its controls then gets this dialog instead of recursing into a second one.
        windowDidLoad();
    }
    return m_window;
}

// Does nothing here, so Escape and the close button have no effect in a sheet that does not
// override it.
void KPLBasePublishingWindowController::cancelButtonAction(QObject *) {}

void KPLBasePublishingWindowController::windowDidLoad() {}

// ---- The document for a service ---------------------------------------------------------------------

QString KPLBasePublishingWindowController::stringByRemoveMutableStringNotXMLCharaterSet(const QString &string)
{
    QString result;
    result.reserve(string.size());
    for (qsizetype i = 0; i < string.size(); ++i) {
        char32_t c = string.at(i).unicode();
        qsizetype length = 1;
        // A surrogate pair is joined before its category is looked up, since each half alone would
        // count as a surrogate and be kept. For example, 0xDB40 0xDC01 becomes U+E0001, which is
        // in category Cf and is dropped as a whole.
        if (string.at(i).isHighSurrogate() && i + 1 < string.size() && string.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(string.at(i), string.at(i + 1));
            length = 2;
        }
        const QChar::Category category = QChar::category(c);
        const bool kept = c == '\n' || c == '\r' || c == '\t' || c == 0x0B || c == 0x0C
            || (category != QChar::Other_Control && category != QChar::Other_Format);
        if (kept) {
            result += string.mid(i, length);
        }
        // The loop's own ++i covers one unit, so this adds the remainder: 1 after a pair, 0
        // otherwise.
        i += length - 1;
    }
    return result;
}

QString KPLBasePublishingWindowController::getThePublishHTMLString(quint64 kind, QString *title,
                                                                   KPLMarkdownToHTMLInfo *info)
{
    KPLDocument *document = doc();
    // Without a document the text is empty and rendering still goes ahead, so callers get a
    // rendered empty body rather than an error.
    QString text = document ? document->documentPureMarkdownString() : QString();
    // Done before the title is split off, so that the title and the body are both filtered.
    if (kind == KPLPublishHTMLKindEvernote) {
        text = stringByRemoveMutableStringNotXMLCharaterSet(text);
    }
    const bool titled = document && document->isLibraryDocument();
    if (titled) {
        // With "# Trip\nDay one", `end` is 6: the first line is "# Trip" and the body is "\nDay
        // one". A text without a line break is all title and leaves an empty body.
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        const QString firstLine = end < 0 ? text : text.left(end);
        if (title) {
            *title = StringExt::documentTitleRemoveMark(firstLine);
        }
        m_markdownStringForPublish = end < 0 ? QString() : text.mid(end);
    } else {
        // completeBaseName() cuts at the last dot, so "notes.v2.md" gives the title "notes.v2".
        if (title && document && !document->fileURL().isEmpty()) {
            *title = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
        }
        m_markdownStringForPublish = text;
    }

    // Headings are numbered as in the whole document (a library document's title line counts,
    // though the post shows it apart), so that a link "#toc_2" of the text reaches on the blog the
    // heading it reaches in the preview. A blog post's headings always carry their anchors.
    const int firstHeading = titled ? MarkdownWrap::headingsOfTitleLine(text) : 0;
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    QString html;
    if (kind == KPLPublishHTMLKindEvernote) {
        // Where the blog branch passes a fixed true for heading anchors, this one passes the table
        // of contents setting, so Evernote headings depend on that setting for their anchors.
        html = MarkdownWrap::markdownToHtml(m_markdownStringForPublish, prefs->isSmartypants(), prefs->isRenderTOC(),
                                            prefs->isRenderTOC(), prefs->isTranslateNewlineToBRtags(), prefs->isEnableMath(),
                                            MarkdownRenderTypeEvernote, nullptr, info, firstHeading);
    } else {
        // Any kind other than Evernote and Latex is rendered as plain. `info` is handed on for
        // Latex but not for plain, where the caller's object stays untouched.
        const bool latex = kind == KPLPublishHTMLKindLatex;
        html = MarkdownWrap::markdownToHtml(m_markdownStringForPublish, prefs->isSmartypants(), true, prefs->isRenderTOC(),
                                            prefs->isTranslateNewlineToBRtags(), prefs->isEnableMath(),
                                            latex ? MarkdownRenderTypeLatexPublish : MarkdownRenderTypeDefault, nullptr,
                                            latex ? info : nullptr, firstHeading);
    }
    static const QRegularExpression more(QStringLiteral("<!-- more -->"), QRegularExpression::CaseInsensitiveOption);
    // Runs on the finished HTML and covers each occurrence. WordPress recognises the marker in the
    // form without spaces.
    html.replace(more, QStringLiteral("<!--more-->"));
    return html;
}

QList<QVariantMap> KPLBasePublishingWindowController::allMediasWithHtml(const QString &html, bool isGetAttachments,
                                                                        const QStringList &extraRoots)
{
    QList<QVariantMap> records;
    KPLDocument *document = doc();
    if (!document) {
        return records;
    }
    QString folderName;
    int folderType = 0;
    // Relative sources are read where the preview reads them: in the document's image folder,
    // else (a file opened on its own) beside its file.
    QString base = document->mediaSaveURL(&folderName, &folderType).toLocalFile();
    // This fallback applies when the document has no image folder. If it has no local file either,
    // `base` stays empty and relative sources cannot be resolved.
    if (base.isEmpty() && document->fileURL().isLocalFile()) {
        base = QFileInfo(document->fileURL().toLocalFile()).absolutePath();
    }
    QStringList roots{document->pageSnapshot().documentRoot};
    roots += extraRoots;

    // Returns true when the source may name a local file and its percent-decoding succeeded. Just
    // http, https and empty sources are ruled out here; anything else, such as "#toc_2" or a
    // mailto link, goes on as a path and is left to allowedFile() to judge.
    auto sourceOf = [](const QString &source, QString *decoded) {
        if (source.isEmpty() || source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
            return false;
        }
        return KPLPageImageInliner::percentDecode(source, decoded);
    };
    // cleanPath() resolves ".." in the text of the path without touching the disk, before the root
    // check: base "/docs/media" with "../a.png" gives "/docs/a.png". An empty base gives an empty
    // path instead of one starting at the disk's root.
    auto joined = [&base](const QString &relative) {
        return base.isEmpty() ? QString() : QDir::cleanPath(base + QLatin1Char('/') + relative);
    };

    // Capture 1 is the whole element and capture 2 the source. The lazy quantifiers stop at the
    // nearest closing quote and ">", so neighbouring images match separately. From `<img
    // src="a%20b.png">` capture 2 is "a%20b.png", which decodes to "a b.png".
    static const QRegularExpression images(
        QStringLiteral("(<img\\s[\\s\\S]*?src\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = images.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        QString filename;
        if (!sourceOf(source, &filename)) {
            continue;
        }
        // A source starting with "/" is taken as an absolute path if such a file exists; otherwise
        // it is tried below `base`, so "/img/a.png" becomes base + "/img/a.png". Either way the
        // result must still pass the root check that follows.
        QString path = filename.startsWith(QLatin1Char('/')) && QFileInfo(filename).isFile() ? filename : joined(filename);
        path = KPLLocalMediaCheck::allowedFile(path, roots, true);
        if (path.isEmpty()) {
            continue;
        }
        // The undecoded source is kept beside the decoded one because imagesToUpload() and
        // replaceLocalMedia() look for the text exactly as the HTML holds it.
        records.append({{QStringLiteral("html"), match.captured(1)},
                        {QStringLiteral("path"), path},
                        {QStringLiteral("filename"), filename},
                        {QStringLiteral("filenameEncoded"), source}});
    }
    if (!isGetAttachments) {
        return records;
    }
    // Capture 3 is the markup between the tags, so "linkText" can itself hold HTML: for a linked
    // image it is the image element, which the first pass has looked at separately.
    static const QRegularExpression links(
        QStringLiteral("(<a\\s[\\s\\S]*?href\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>(.*?)</a>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = links.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        QString filename;
        if (!sourceOf(source, &filename)) {
            continue;
        }
        // Unlike images, links have no absolute form: "/x.pdf" is looked up below `base`. The
        // false lets files through that are not images.
        const QString path = KPLLocalMediaCheck::allowedFile(joined(filename), roots, false);
        if (path.isEmpty()) {
            continue;
        }
        records.append({{QStringLiteral("html"), match.captured(1)},
                        {QStringLiteral("path"), path},
                        {QStringLiteral("linkText"), match.captured(3)},
                        {QStringLiteral("filename"), filename},
                        {QStringLiteral("filenameEncoded"), source}});
    }
    return records;
}

QString KPLBasePublishingWindowController::displayUpdateTitleStringByDate(const QDateTime &date)
{
    const QString when = date.isValid() ? date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    // The date goes in after translation, so each language can place "%@" where its sentence needs
    // it. An invalid date, as from a stored string that cannot be parsed, leaves that place blank.
    return KPLLocalizedString(QStringLiteral("Update published document ( published in %@ )")).replace(QStringLiteral("%@"), when);
}

// ---- Update records --------------------------------------------------------------------------------

QString KPLBasePublishingWindowController::publishedMetaDataPath()
{
    KPLDocument *document = doc();
    if (!document || document->fileURL().isEmpty() || !m_serviceItem) {
        return QString();
    }
    const QString file = document->fileURL().toLocalFile();
    QString key;
    QString folder;
    if (document->isLibraryDocument()) {
        // Built from the document's id and not its path, so the record is still found after the
        // file is renamed or moved.
        key = QStringLiteral("main-%1").arg(document->libraryDocumentUUID());
    } else if (document->isExternalInnerDocument() && document->externalCateroryItem()) {
        QString root = document->externalCateroryItem()->fullPath();
        // Trailing slashes go so that the prefix test can add exactly one. With root "/notes",
        // "/notes/a/b.md" gets the key "/a/b.md", while "/notes2/b.md" does not match. A key
        // relative to the root, with the record kept inside it, still fits when the whole folder
        // is moved.
        while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) {
            root.chop(1);
        }
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/'))) {
            key = file.mid(root.size());
            folder = root + QLatin1Char('/') + kKPLExternalMetaDataFolderName;
        }
    }
    // Covers files opened on their own as well as external documents whose path did not match
    // their root; these also take the library's folder below.
    if (key.isEmpty()) {
        key = file;
    }
    if (folder.isEmpty()) {
        const AppOwners owners = appOwners();
        folder = owners.isEmpty() ? QString() : owners.libraries->libraryModeMetaDataURLByLibURL(QUrl()).toLocalFile();

    }
    // mkpath() also succeeds when the folder exists already. As publishUpdateData() comes through
    // here too, merely looking for a record can create the folder.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return QString();
    }
    // Hashing turns a key full of slashes into a plain file name. The account's address is part of
    // it, so one document has separate records for accounts at different addresses. Changing the
    // key, the separator or the address format makes existing records impossible to find.
    return QDir(folder).filePath(StringExt::MD5Hash(key + QLatin1Char('-') + m_serviceItem->url()) + QStringLiteral(".data"));
}

std::shared_ptr<KPLPublishUpdateData> KPLBasePublishingWindowController::publishUpdateData()
{
    const QString path = publishedMetaDataPath();
    if (path.isEmpty()) {
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // The encoding is detected first and the text converted back because fromJson() takes UTF-8. A
    // missing, unreadable or malformed file gives the caller the same null.
    const TextEncoding::Detection text = TextEncoding::detect(file.readAll());
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return nullptr;
    }
    return KPLPublishUpdateData::fromJSON(json.object());
}

bool KPLBasePublishingWindowController::savePublishUpdateData(const std::shared_ptr<KPLPublishUpdateData> &data,
                                                              QString *error)
{
    auto fail = [error](const QString &message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    if (!data) {
        return fail(QStringLiteral("There is no publish record to save."));
    }
    // Stamped before writing so that the date reaches the file. The caller's record keeps the new
    // date even when the save then fails.
    data->setLastPublishDateString(DateExt::stringFormDate(QDateTime::currentDateTime()));
    const QString path = publishedMetaDataPath();
    if (path.isEmpty()) {
        return fail(QStringLiteral("The document has no place for its publish record (it has no file, or there is no library)."));
    }
    return data->writeToFile(path, error);
}

SecretStore::ReadResult KPLBasePublishingWindowController::serviceItemSecret() const
{
    SecretStore::ReadResult none;
    // Having no account to look up counts as an answer and not as a keyring failure, so
    // readServiceSecret() reports an empty password without an error.
    none.ok = true;
    if (!m_serviceItem || m_serviceItem->serviceValue().isEmpty()) {
        return none;
    }
    return SecretStore::shared()->read(QLatin1String(KPLPublishingServiceManager::kKeychainService),
                                       m_serviceItem->serviceValue());
}

// ---- A publish under way ----------------------------------------------------------------------------

void KPLBasePublishingWindowController::replaceLocalMedia(const QString &local, const QString &remote)
{
    KPLPublishSheetSupport::replaceLocalMedia(m_publishHTML, m_documentAllPublishedMedia, local, remote);
}

void KPLBasePublishingWindowController::finishPublish()
{
    // Cleared before the buttons are restored, so that an override of enableCancelAndOKButton()
    // already sees isPublishing() as false.
    m_publishing = false;
    enableCancelAndOKButton();
}

void KPLBasePublishingWindowController::postPublishedAndOpenBlog(const QString &address)
{
    // Slots connected directly run before the next line, and members are still read after that. A
    // slot that disposes of the controller must therefore use deleteLater() instead of deleting it
    // at once.
    emit buttonClicked(int(KPLDialogButtonTagConfirm));
    const auto account = serviceItem();
    if (account && !account->url().isEmpty() && prfs()->isOpenBlogWhenPublished()) {
        KPLPublishSheetSupport::openURL(address.isEmpty() ? account->url() : address);
    }
}

void KPLBasePublishingWindowController::postCancelled()
{
    emit buttonClicked(int(KPLDialogButtonTagCancel));
}

// ---- Building a sheet's window ----------------------------------------------------------------------

QProgressBar *KPLBasePublishingWindowController::makeBusyIndicator(QWidget *parent, int maximumWidth)
{
    auto *indicator = new QProgressBar(parent);
    // Equal minimum and maximum of 0 is how QProgressBar is told to show endless activity instead
    // of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    if (maximumWidth > 0) {
        indicator->setMaximumWidth(maximumWidth);
    }
    indicator->setVisible(false);
    return indicator;
}

QLabel *KPLBasePublishingWindowController::makePlainTextLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel's default guesses the format and would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QDateTimeEdit *KPLBasePublishingWindowController::makePublishDateEdit(QWidget *parent)
{
    auto *date = new QDateTimeEdit(parent);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return date;
}

void KPLBasePublishingWindowController::addFieldRow(QGridLayout *grid, int &row, QWidget *label, QWidget *field, int span)
{
    grid->addWidget(label, row, 0);
    // The caller's `row` moves on with the last widget, ready for the next call. With row 2 and
    // span 2, the label sits in column 0, the field covers columns 1 and 2, and `row` becomes 3.
    grid->addWidget(field, row++, 1, 1, span);
}

void KPLBasePublishingWindowController::addDateRow(QGridLayout *grid, int &row, QWidget *label, QDateTimeEdit *date,
                                                   QPushButton *today)
{
    grid->addWidget(label, row, 0);
    grid->addWidget(date, row, 1);
    grid->addWidget(today, row++, 2);
}

QHBoxLayout *KPLBasePublishingWindowController::makeButtonRow(QWidget *leading, QProgressBar *indicator,
                                                              QPushButton *cancel, QPushButton *ok)
{
    // The layout is made without a parent: the caller has to add it to the sheet's layout, which
    // then owns it and places the widgets in the window.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(leading);
    buttons->addStretch(1);
    buttons->addWidget(indicator);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    return buttons;
}

void KPLBasePublishingWindowController::connectCancelAndOK(QPushButton *cancel, QPushButton *ok,
                                                           std::function<void(QObject *sender)> okAction)
{
    cancel->setProperty("tag", KPLDialogButtonTagCancel);
    ok->setProperty("tag", KPLDialogButtonTagConfirm);
    // `this` as the context object ends both connections when the controller goes. Each call adds
    // new connections, so calling this twice for the same buttons would run their actions twice
    // per click.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] { cancelButtonAction(cancel); });
    connect(ok, &QPushButton::clicked, this, [ok, okAction = std::move(okAction)] { okAction(ok); });
}

void KPLBasePublishingWindowController::translateCancelAndOK(QPushButton *cancel, QPushButton *ok)
{
    ok->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranPublishBtn")));
    cancel->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranCancel")));
}

void KPLBasePublishingWindowController::fillPublishedDraftStatusMenu(QComboBox *status)
{
    // Emptied first so that filling the menu again, for instance after a language change, adds no
    // duplicates. It also puts the choice back to Published, so a caller that wants to keep the
    // choice must restore it.
    status->clear();
    status->addItem(KPLLocalizedString(QStringLiteral("Publish/tranPublishStatusMenuItemPublished")), kStatusTagPublished);
    status->addItem(KPLLocalizedString(QStringLiteral("Publish/tranPublishStatusMenuItemDraft")), kStatusTagDraft);
    status->setCurrentIndex(0);
}

void KPLBasePublishingWindowController::showPublishing(QProgressBar *indicator, QPushButton *cancel, QPushButton *ok,
                                                       bool busy)
{
    indicator->setVisible(busy);
    // While busy, Cancel is left in whatever state it has; it is switched on here just when the
    // publish ends.
    if (!busy) {
        cancel->setEnabled(true);
    }
    ok->setEnabled(!busy);
}

// ---- Filling a sheet --------------------------------------------------------------------------------

void KPLBasePublishingWindowController::readServiceSecret(QString *password, QString *error) const
{
    // Both pointers are written unconditionally and must not be null. An empty password with an
    // empty error means no secret is stored; a keyring failure gives an empty password with the
    // error filled in.
    const SecretStore::ReadResult secret = serviceItemSecret();
    *password = secret.ok && secret.found ? secret.secret : QString();
    *error = secret.ok ? QString() : secret.error;
}

QString KPLBasePublishingWindowController::libraryCategoriesAndTagsText() const
{
    KPLDocument *document = doc();
    QStringList tags;
    if (document && document->isLibraryDocument()) {
        // Categories "Travel" with tags "sea" and "sun" give "Travel,sea,sun". Nothing is
        // deduplicated, so a name used as both appears twice.
        tags << document->libraryDocumentCats() << document->libraryDocumentTags();
    }
    return tags.join(QLatin1Char(','));
}

QDateTime KPLBasePublishingWindowController::documentDateOrNow() const
{
    KPLDocument *document = doc();
    const QDateTime created = document ? document->documentCreateDate() : QDateTime();
    return created.isValid() ? created : QDateTime::currentDateTime();
}

void KPLBasePublishingWindowController::showAccount(QLabel *name, QLabel *address) const
{
    if (const auto account = serviceItem()) {
        // A plain-text label would show a reference such as "&amp;" literally, so the name is
        // decoded first.
        name->setText(StringExt::stringByDecodingCharacterReferences(account->name()));
        address->setText(account->url());
    }
}

void KPLBasePublishingWindowController::showUpdateRecord(QCheckBox *update, const KPLPublishUpdateData &record)
{
    update->setVisible(true);
    update->setChecked(true);
    update->setText(displayUpdateTitleStringByDate(DateExt::dateFormString(record.lastPublishDateString())));
    // Copied to a local so that both iterators belong to the same map. Entries are merged into the
    // sheet's map, with the record's address winning for a source known to both. This has to
    // happen before imagesToUpload(), which reuses just what the map holds.
    const QVariantMap medias = record.medias();
    for (auto it = medias.cbegin(); it != medias.cend(); ++it) {
        m_documentAllPublishedMedia.insert(it.key(), it.value());
    }
}

// ---- Publishing -------------------------------------------------------------------------------------

QList<QVariantMap> KPLBasePublishingWindowController::imagesToUpload(const std::function<bool(const QString &)> &reuse)
{
    QList<QVariantMap> uploads;
    QStringList queued;
    // The list is complete before the loop starts, so replaceLocalMedia() may rewrite
    // m_publishHTML meanwhile. The "html" of a returned record can therefore differ from the
    // current text.
    for (const QVariantMap &record : allMediasWithHtml(m_publishHTML, false)) {
        const QString key = record.value(QStringLiteral("filenameEncoded")).toString();
        // Both conditions are needed: a source that `reuse` approves but the map lacks is still
        // queued for upload. With none reused, the sources a.png, b.png, a.png give two records.
        if (reuse(key) && m_documentAllPublishedMedia.contains(key)) {
            replaceLocalMedia(key, m_documentAllPublishedMedia.value(key).toString());
        } else if (!queued.contains(key)) {
            // The same image twice in one document is uploaded once.
            queued << key;
            uploads.append(record);
        }
    }
    return uploads;
}

KPLPublishUpdateData &KPLBasePublishingWindowController::recordWithPublishedMedia(
    std::shared_ptr<KPLPublishUpdateData> &record)
{
    if (!record) {
        record = std::make_shared<KPLPublishUpdateData>();
    }
    // Replaces the record's media as a whole. Earlier uploads stay in it because
    // showUpdateRecord() merged them into this map; the record's other fields are not touched.
    record->setMedias(m_documentAllPublishedMedia);
    // The reference points into the object held by the caller's shared pointer and is valid while
    // something keeps that object alive.
    return *record;
}
