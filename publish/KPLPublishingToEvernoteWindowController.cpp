/*
 * Publishes the current document as an Evernote note, on the international or the China service,
 * or updates the note published before from it. The document's HTML is loaded into a web page
 * whose script converts it; a timer asks for the result, embedded images are written to a cache
 * folder, local media become note resources, and the sanitized body goes out through a note store.
 * If the page gives no answer in time, or legacy conversion is on, the HTML is sent without
 * conversion, only stripped of class and id attributes. Replies arrive asynchronously, so
 * callbacks compare a run number or store pointer with the current one and drop what is outdated.
 * The notebook store must exist before the earlier note is fetched, and the widgets must exist
 * before account or document changes touch them.
 */
#include "publish/KPLPublishingToEvernoteWindowController.h"

#include "publish/ENMLSanitizer.h"
#include "publish/EvernoteNoteStore.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/KPLPublishingSheets.h"
#include "app/AppOwners.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceFolder.h"
#include "platform/SaveFileWriter.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"
#include "render/KPLMarkdownToHTMLInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace {

using Support = KPLPublishSheetSupport;

// Shared by all sheets and read once per publish, in btnOKAction; changing it does not affect a
// conversion already under way.
std::atomic<bool> g_legacyConversion{false};

using LocalizedText::loc;

// Character references an attribute value may carry around a data address.
QString decodeAttributeEntities(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand comes last so that text is decoded only once: "&amp;lt;" becomes "&lt;". Done
    // first, it would yield "&lt;" early and the line for that reference would turn it into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Replaces the given ranges of `text` (ascending, not overlapping) by their texts.
void replaceRanges(QString &text, const QList<std::tuple<qsizetype, qsizetype, QString>> &ranges)
{
    // Works from the last range to the first, so a replacement of another length does not shift
    // the offsets still to be used. With ranges at 10 and 50, changing the one at 50 leaves
    // position 10 where it was.
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        const auto &[start, length, replacement] = *it;
        text.replace(start, length, replacement);
    }
}

} // namespace

void KPLPublishingToEvernoteWindowController::registerSheetKind(EvernoteSessions *sessions)
{
    // One sheet kind serves both account types; session() picks the service later from the
    // account. The sessions object is held through a QPointer, so if it is destroyed before a
    // sheet is made, the sheet gets null and session() returns null.
    KPLPublishingSheets::registerSheetKind({QStringLiteral("evernote"),
                                            {KPLPublishingServiceTypeEvernote, KPLPublishingServiceTypeEvernoteChina},
                                            [sessions = QPointer<EvernoteSessions>(sessions)] {
                                                auto *sheet = new KPLPublishingToEvernoteWindowController;
                                                sheet->setEvernoteSessions(sessions);
                                                return sheet;
                                            }});
}

void KPLPublishingToEvernoteWindowController::setUseLegacyConversion(bool legacy)
{
    g_legacyConversion.store(legacy);
}

bool KPLPublishingToEvernoteWindowController::useLegacyConversion()
{
    return g_legacyConversion.load();
}

KPLPublishingToEvernoteWindowController::KPLPublishingToEvernoteWindowController(QObject *parent)
    : KPLBasePublishingWindowController(parent)
{
    // The timer is only prepared here; startPolling starts it once the conversion page has loaded.
    m_evernoteGetEnmlTimer = new QTimer(this);
    m_evernoteGetEnmlTimer->setInterval(kPollIntervalMs);
    connect(m_evernoteGetEnmlTimer, &QTimer::timeout, this, [this] { doFetchEvernoteEnmlHtml(); });
}

KPLPublishingToEvernoteWindowController::~KPLPublishingToEvernoteWindowController()
{
    // The page is created without a parent in startConversion, so it has to be deleted by hand.
    delete m_evernoteWebView;
}

// Gives the session for the account's service: the argument is false for the international type
// and true for the other registered type, Evernote China. Null when there is no sessions object or
// no account.
EvernoteSession *KPLPublishingToEvernoteWindowController::session() const
{
    const auto account = serviceItem();
    if (!m_sessions || !account) {
        return nullptr;
    }
    return m_sessions->session(account->serviceType() != KPLPublishingServiceTypeEvernote).get();
}

bool KPLPublishingToEvernoteWindowController::isPolling() const
{
    return m_evernoteGetEnmlTimer->isActive();
}

// ---- Account and document ---------------------------------------------------------------------------

void KPLPublishingToEvernoteWindowController::setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item)
{
    KPLBasePublishingWindowController::setServiceItem(std::move(item));
    // An account can be set before the window is loaded, when the buttons do not exist yet;
    // m_isAwaked tells the two cases apart.
    if (m_isAwaked) {
        enableCancelAndOKButton();
    }
}

void KPLPublishingToEvernoteWindowController::setDoc(KPLDocument *document)
{
    // Compared before the base class takes the new document, since afterwards the two would be
    // equal. Setting the same document again refreshes the sheet but does not reset the title and
    // tags from the document.
    const bool changed = document != doc();
    KPLBasePublishingWindowController::setDoc(document);
    if (m_isAwaked) {
        setupDataWithClearInput(changed);
    }
}

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishingToEvernoteWindowController::windowDidLoad()
{
    KPLBasePublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(560, 300);

    m_lbBlogName = makePlainTextLabel(w);
    m_lbBlogURL = makePlainTextLabel(w);
    m_tranPublishTitle = new QLabel(w);
    m_tbTitle = new QLineEdit(w);
    m_tranPublishTags = new QLabel(w);
    m_tbTags = new QLineEdit(w);
    m_tranEvernoteNotebook = new QLabel(w);
    m_puNotebook = new QComboBox(w);
    m_refreshButton = new QPushButton(QStringLiteral("↻"), w);
    m_progressIndicatorGetNotebook = makeBusyIndicator(w, 40);
    m_checkboxIsUpdate = new QCheckBox(w);
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsPublishWithAttachments = new QCheckBox(w);
    m_progressIndicator = makeBusyIndicator(w);
    m_cancelButton = new QPushButton(w);
    m_okButton = new QPushButton(w);
    m_okButton->setDefault(true);

    auto *notebookRow = new QHBoxLayout;
    notebookRow->addWidget(m_puNotebook, 1);
    notebookRow->addWidget(m_progressIndicatorGetNotebook);
    notebookRow->addWidget(m_refreshButton);

    auto *fields = new QGridLayout;
    int row = 0;
    fields->addWidget(m_lbBlogName, row++, 0, 1, 2);
    fields->addWidget(m_lbBlogURL, row++, 0, 1, 2);
    addFieldRow(fields, row, m_tranPublishTitle, m_tbTitle, 1);
    addFieldRow(fields, row, m_tranPublishTags, m_tbTags, 1);
    fields->addWidget(m_tranEvernoteNotebook, row, 0);
    fields->addLayout(notebookRow, row++, 1);
    fields->addWidget(m_checkboxIsUpdate, row++, 0, 1, 2);
    fields->setRowStretch(row, 1);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(fields, 1);
    layout->addLayout(makeButtonRow(m_checkboxIsPublishWithAttachments, m_progressIndicator, m_cancelButton, m_okButton));

    translateUI();
    // From here on setServiceItem, setDoc and the button helpers may touch the widgets, so it is
    // set only after all of them are created and named.
    m_isAwaked = true;
    connectCancelAndOK(m_cancelButton, m_okButton, [this](QObject *sender) { btnOKAction(sender); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { refrechNotebookDataAction(m_refreshButton); });
    // The activated signal comes only from the user's choice, not from setCurrentIndex. Filling
    // the list or preselecting a notebook therefore does not overwrite the notebook remembered in
    // the account.
    connect(m_puNotebook, &QComboBox::activated, this, [this] { notbookSelectedDidChangeAction(m_puNotebook); });
    connect(m_checkboxIsPublishWithAttachments, &QCheckBox::clicked, this,
            [this] { checkboxIsPublishWithAttachmentsAction(m_checkboxIsPublishWithAttachments); });

    // A document set before the window was loaded was skipped by setDoc's check, so the fields are
    // filled here.
    if (doc()) {
        setupDataWithClearInput(true);
    }
    // The clicked signal is not emitted by setChecked, so showing the stored preference does not
    // write it back.
    m_checkboxIsPublishWithAttachments->setChecked(prfs()->isPublishToEvernoteWithAttachments());
}

void KPLPublishingToEvernoteWindowController::translateUI()
{
    translateCancelAndOK(m_cancelButton, m_okButton);
    m_checkboxIsPublishWithAttachments->setText(KPLMnemonicSafe(loc("Publish/tranWithAttachment")));
    m_tranPublishTitle->setText(loc("Publish/tranPublishTitle"));
    m_tranPublishTags->setText(loc("Publish/tranPublishTags"));
    m_tranEvernoteNotebook->setText(loc("Publish/tranEvernoteNotebook"));
}

// ---- Filling the sheet -----------------------------------------------------------------------------

void KPLPublishingToEvernoteWindowController::setupDataWithClearInput(bool clear)
{
    // Fills the sheet from the document and the account. With clear set, title and tags are taken
    // from the document; otherwise what the user typed is kept here, though a fetched earlier note
    // may still replace it through setupUpdatePublishUI.
    KPLMarkdownToHTMLInfo info;
    QString title = QStringLiteral("untitled");
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindEvernote, &title, &info);
    if (clear) {
        m_tbTags->setText(libraryCategoriesAndTagsText());
        m_tbTitle->setText(title);
    }
    showAccount(m_lbBlogName, m_lbBlogURL);
    const auto account = serviceItem();
    const quint64 code = account ? account->serviceType() : 0;
    // The notebook list is loaded again only when the sheet is cleared or the service type differs
    // from the one last loaded. This must run before setupUpdatePublishUI, which fetches the
    // earlier note through the store created here.
    if (clear || code != m_currentServiceType) {
        m_currentServiceType = code;
        setupNotebookData();
    }
    setupUpdatePublishUI();
}

// Starts over with a new store and an empty list, then loads the notebooks asynchronously. Without
// an account it stops after clearing. Also used by the refresh button.
void KPLPublishingToEvernoteWindowController::setupNotebookData()
{
    m_puNotebook->clear();
    m_notebookList.clear();
    delete m_noteStore;
    m_loadingNotebooks = false;
    m_progressIndicatorGetNotebook->setVisible(false);
    if (!serviceItem()) {
        return;
    }
    m_noteStore = new EvernoteNoteStore(session(), this);
    m_loadingNotebooks = true;
    m_progressIndicatorGetNotebook->setVisible(true);
    const QPointer<EvernoteNoteStore> store(m_noteStore);
    m_noteStore->listNotebooks(
        [this, store](const QList<EDAMNotebook> &notebooks) {
            // A reply that belongs to a store replaced in the meantime is dropped; otherwise an
            // old account's notebooks could fill the list of the new one. The error handler below
            // follows the same rule.
            if (store != m_noteStore) {
                return;
            }
            m_loadingNotebooks = false;
            m_progressIndicatorGetNotebook->setVisible(false);
            m_notebookList = notebooks;
            // The list is sorted before it goes into the combo box, and the two must keep the same
            // order: a row in the box is used as an index into m_notebookList. The comparison is
            // case-sensitive, so "Zoo" comes before "apple"; equal names keep the order in which
            // they arrived.
            std::stable_sort(m_notebookList.begin(), m_notebookList.end(),
                             [](const EDAMNotebook &a, const EDAMNotebook &b) { return a.name < b.name; });
            for (const EDAMNotebook &notebook : std::as_const(m_notebookList)) {
                m_puNotebook->addItem(notebook.name);
            }
            setupCategoriesState();
        },
        [this, store](const EvernoteNoteStore::Error &error) {
            if (store != m_noteStore) {
                return;
            }
            m_loadingNotebooks = false;
            m_progressIndicatorGetNotebook->setVisible(false);
            alertWithMessage(error.description);
        });
}

void KPLPublishingToEvernoteWindowController::refrechNotebookDataAction(QObject *)
{
    setupNotebookData();
}

// Selects the notebook of the earlier note if that is known, else the one remembered in the
// account, else the first. It is called both when the notebooks arrive and when the note arrives,
// because either may come first; while the list is empty it does nothing and the later call does
// the work.
void KPLPublishingToEvernoteWindowController::setupCategoriesState()
{
    if (m_notebookList.isEmpty()) {
        return;
    }
    const auto account = serviceItem();
    QString wanted;
    if (m_updateNote && m_updateNote->notebookGuid) {
        wanted = *m_updateNote->notebookGuid;
    } else if (account) {
        wanted = account->exString1();
    }
    int index = 0;
    for (int i = 0; i < m_notebookList.size(); ++i) {
        if (m_notebookList[i].guid == wanted) {
            index = i;
            break;
        }
    }
    m_puNotebook->setCurrentIndex(index);
}

// Remembers the chosen notebook in the account and saves the services, so that
// setupCategoriesState can select it again. The index is checked because the box is empty, with
// index -1, while notebooks are loading.
void KPLPublishingToEvernoteWindowController::notbookSelectedDidChangeAction(QObject *)
{
    const int index = m_puNotebook->currentIndex();
    const auto account = serviceItem();
    if (!account || index < 0 || index >= m_notebookList.size()) {
        return;
    }
    account->setExString1(m_notebookList[index].guid);
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        if (auto *manager = owners.services->publishingServiceManager()) {
            manager->saveServices();
        }
    }
}

// Shows the update checkbox when the document has an update record, and fetches the note it names
// to fill in title, tags and notebook. All state of an earlier setup is reset first, so without a
// record the next publish creates a new note.
void KPLPublishingToEvernoteWindowController::setupUpdatePublishUI()
{
    m_updateNote.reset();
    m_documentAllPublishedMedia.clear();
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsUpdate->setChecked(false);
    // Raised before the early returns, so that replies to an earlier setup are dropped even when
    // this one makes no request of its own.
    const quint64 run = ++m_setupRun;
    m_fetchingNote = 0;
    m_publishedUpdateData = publishUpdateData();
    if (!m_publishedUpdateData) {
        return;
    }
    showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
    const QString guid = m_publishedUpdateData->publishedUUID();
    if (guid.isEmpty() || !m_noteStore) {
        return;
    }
    // Two requests follow, one for the note and one for its tag names; each lowers the count once
    // when it ends, whether it succeeds or fails.
    m_fetchingNote = 2;
    auto done = [this, run] {
        if (run == m_setupRun && m_fetchingNote > 0) {
            --m_fetchingNote;
        }
    };
    m_noteStore->getNote(
        guid, false, false, false, false,
        [this, run, done](const EDAMNote &note) {
            if (run != m_setupRun) {
                return;
            }
            done();
            // Publishing as an update depends on this copy: doPublishToEvernote changes it and
            // sends it back, and looks in its resources for files the note already has.
            m_updateNote = note;
            if (note.title && !note.title->isEmpty()) {
                m_tbTitle->setText(*note.title);
            }
            setupCategoriesState();
        },
        [done](const EvernoteNoteStore::Error &) { done(); });
    m_noteStore->getNoteTagNames(
        guid,
        [this, run, done](const QStringList &names) {
            if (run != m_setupRun) {
                return;
            }
            done();
            // Joined by commas without spaces, so the tags "work" and "home" show as "work,home";
            // the field's text is split into tags again when the note is sent.
            m_tbTags->setText(names.join(QLatin1Char(',')));
        },
        [done](const EvernoteNoteStore::Error &) { done(); });
}

// An empty URL without a document; startConversion then falls back to another base folder.
QUrl KPLPublishingToEvernoteWindowController::previewMarkdownBaseURL()
{
    KPLDocument *document = doc();
    if (!document) {
        return {};
    }
    return document->previewMarkdownBaseURL();
}

// ---- Publish ---------------------------------------------------------------------------------------

void KPLPublishingToEvernoteWindowController::btnOKAction(QObject *)
{
    // Starts a publish: checks the title, makes the HTML anew, since the document may have changed
    // after the sheet was filled, and goes on by the chosen conversion. A second click during a
    // publish is ignored.
    if (m_publishing) {
        return;
    }
    if (m_tbTitle->text().trimmed().isEmpty()) {
        alertWithMessage(loc("Please fill Title!"));
        return;
    }
    KPLMarkdownToHTMLInfo info;
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindEvernote, nullptr, &info);
    // A new number makes callbacks of earlier publishes recognise themselves as outdated, even
    // though m_publishing is true again.
    ++m_publishRun;
    m_publishing = true;
    disableCancelAndOKButton();
    if (useLegacyConversion()) {
        clearEvernoteUnsupportedHTMLAttr(1);
        clearEvernoteUnsupportedHTMLAttr(2);
        doPublishToEvernote();
        return;
    }
    startConversion(&info);
}

// Loads the HTML, wrapped in the document's Evernote template, into a fresh web page and waits for
// loadFinished. Without a document the publish simply ends and the buttons come back.
void KPLPublishingToEvernoteWindowController::startConversion(KPLMarkdownToHTMLInfo *info)
{
    KPLDocument *document = doc();
    if (!document) {
        finishPublish();
        return;
    }
    const KPLDocumentPageSnapshot snapshot = document->pageSnapshot();
    WebPageSource source;
    source.html = document->evernotePreviewTemplateHtmlWithString(m_publishHTML, info);
    source.baseFolder = previewMarkdownBaseURL().toLocalFile();
    // The base folder is the document's own if it has one, else the application cache folder, else
    // the system's temporary folder, so the page gets a non-empty base folder even for a document
    // with no local one.
    if (const AppOwners owners = appOwners(); source.baseFolder.isEmpty() && !owners.isEmpty()) {
        source.baseFolder = owners.storage->applicationCacheDirURL().toLocalFile();
    }
    if (source.baseFolder.isEmpty()) {
        source.baseFolder = QDir::tempPath();
    }
    source.documentRoot = snapshot.documentRoot;
    for (const QString &root : {ResourceFolder::path(), snapshot.userStyleSheetFolder}) {
        if (!root.isEmpty()) {
            source.resourceRoots << root;
        }
    }
    // A page left from an earlier publish is removed first; its script could otherwise still hold
    // the result for the old HTML.
    delete m_evernoteWebView;
    m_evernoteWebView = new WebPage(WebPage::Kind::Preview);
    const quint64 run = m_publishRun;
    // A failed load goes on like a finished one: the poll gives up after its empty answers.
    connect(m_evernoteWebView, &QWebEnginePage::loadFinished, this, [this, run](bool) {
        // The signal may come more than once for a page. Polling that is already running is not
        // started again, as that would reset the tick count and put off the moment of giving up.
        if (run == m_publishRun && m_publishing && !isPolling()) {
            startPolling();
        }
    });
    m_evernoteWebView->loadPage(source);
}

// Sets the tick count and the call flag back, so that each conversion gets the full number of
// attempts.
void KPLPublishingToEvernoteWindowController::startPolling()
{
    m_evernoteGetEnmlTimer->stop();
    m_evernoteTimerTime = 0;
    m_callInFlight = false;
    m_evernoteGetEnmlTimer->start();
}

void KPLPublishingToEvernoteWindowController::stopPolling()
{
    m_evernoteGetEnmlTimer->stop();
    m_callInFlight = false;
}

// Runs on each timer tick and asks the page's script for the converted text. An empty answer means
// that it is not ready, so the next tick asks again; the first non-empty one ends the polling and
// goes to takeConvertedBody.
void KPLPublishingToEvernoteWindowController::doFetchEvernoteEnmlHtml()
{
    if (!m_publishing) {
        stopPolling();
        return;
    }
    if (m_callInFlight) {
        return; // one call at a time; this tick does not count
    }
    // The count is read before it is raised. Were the limit 3, ticks 0, 1 and 2 would call the
    // page and the fourth would give up and publish the unconverted HTML, as legacy conversion
    // does.
    const int tick = m_evernoteTimerTime++;
    if (tick >= kMaximumEmptyPolls || !m_evernoteWebView) {
        stopPolling();
        clearEvernoteUnsupportedHTMLAttr(1);
        clearEvernoteUnsupportedHTMLAttr(2);
        doPublishToEvernote();
        return;
    }
    m_callInFlight = true;
    const quint64 run = m_publishRun;
    m_evernoteWebView->callFunction(QStringLiteral("theVornToEvernoteHtmlString"), {QStringLiteral("key")},
                                    [this, run](const QVariant &result) {
                                        // An answer from an earlier run must leave m_callInFlight
                                        // alone, because by then the flag may belong to a call of
                                        // the current run.
                                        if (run != m_publishRun || !m_publishing) {
                                            return;
                                        }
                                        m_callInFlight = false;
                                        const QString text = result.toString();
                                        // Once polling has stopped, a late answer is ignored, so
                                        // one publish does not send the note twice.
                                        if (text.isEmpty() || !isPolling()) {
                                            return;
                                        }
                                        stopPolling();
                                        takeConvertedBody(text);
                                    });
}

// Cuts the page's answer down to what lies inside the body element, moves embedded images to
// files, turns the indent markers into non-breaking spaces and sends the note.
void KPLPublishingToEvernoteWindowController::takeConvertedBody(const QString &result)
{
    QString html = result;
    const qsizetype body = html.indexOf(QLatin1String("<body>"));
    if (body >= 0) {
        // 6 is the length of "<body>". The tag is looked for without attributes; if it is not
        // found, the text is kept from its start.
        html.remove(0, body + 6);
    }
    // Only a closing tag within the last 20 characters counts as the end of the page;
    // "</body></html>" takes 14, which leaves room for some white space. In a text of 37
    // characters with the tag at 23, 23 is not below 17, so the text is cut at 23. An earlier
    // "</body>" stays as content.
    if (html.size() >= 20) {
        const qsizetype at = html.lastIndexOf(QLatin1String("</body>"));
        if (at >= 0 && at >= html.size() - 20) {
            html.truncate(at);
        }
    }
    m_publishHTML = html;
    savePublishContentBase64ImgToDisk();
    static const QRegularExpression indent(QStringLiteral("vorn_evernote_space_indent"),
                                           QRegularExpression::CaseInsensitiveOption);
    m_publishHTML.replace(indent, QStringLiteral("&nbsp;"));
    doPublishToEvernote();
}

// Empties and recreates the "evernote" folder in the application's cache, so files from an earlier
// publish do not pile up or mix with new ones. Returns an empty URL when there is no cache folder
// or it cannot be created.
QUrl KPLPublishingToEvernoteWindowController::clearAndFetchCacheImageStoreURL()
{
    const AppOwners owners = appOwners();
    const QString caches = owners.isEmpty() ? QString() : owners.storage->applicationCacheDirURL().toLocalFile();

    if (caches.isEmpty()) {
        return {};
    }
    const QString folder = caches + QStringLiteral("/evernote");
    QDir dir(folder);
    if (dir.exists()) {
        dir.removeRecursively();
    }
    if (!QDir().mkpath(folder)) {
        return {};
    }
    return QUrl::fromLocalFile(folder);
}

// Decodes a data address of an image and, if asked, picks a file extension for it. Returns no
// bytes, and leaves the extension untouched, when the text does not start with "data:image" or has
// no comma.
QByteArray KPLPublishingToEvernoteWindowController::decodeDataImage(const QString &source, QString *extension)
{
    const QString text = decodeAttributeEntities(source.trimmed());
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (!text.startsWith(QLatin1String("data:image"), Qt::CaseInsensitive) || comma < 0) {
        return {};
    }
    // Only the header is lowercased, since case matters in a base64 payload. For
    // "data:image/png;base64,..." the part after "data:" splits into "image/png" and "base64".
    const QString header = text.left(comma).toLower();
    const QByteArray payload = text.mid(comma + 1).toUtf8();
    const QStringList parts = header.mid(5).split(QLatin1Char(';'));
    const QString mimeType = parts.value(0).trimmed();
    QByteArray bytes;
    if (parts.mid(1).contains(QStringLiteral("base64"))) {
        bytes = QByteArray::fromBase64(payload); // characters outside the alphabet are skipped
    } else {
        // Without the base64 mark the payload is percent-encoded text:
        // "data:image/svg+xml,%3Csvg/%3E" gives "<svg/>".
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (extension) {
        static const QHash<QString, QString> known{
            {QStringLiteral("image/png"), QStringLiteral("png")},  {QStringLiteral("image/gif"), QStringLiteral("gif")},
            {QStringLiteral("image/svg+xml"), QStringLiteral("svg")}, {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},
            {QStringLiteral("image/jpg"), QStringLiteral("jpg")},  {QStringLiteral("image/webp"), QStringLiteral("webp")},
            {QStringLiteral("image/bmp"), QStringLiteral("bmp")},
        };
        QString suffix = known.value(mimeType);
        if (suffix.isEmpty()) {
            const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
            suffix = type.isValid() && type.name().startsWith(QLatin1String("image/")) ? type.preferredSuffix() : QString();
        }
        // The extension goes into a file name and its type comes from the document, so only 1 to 8
        // lowercase letters or digits are accepted. Anything else, an unknown type included,
        // becomes "jpg".
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
        *extension = plain.match(suffix).hasMatch() ? suffix : QStringLiteral("jpg");
    }
    return bytes;
}

// Writes images embedded as data addresses to the cache folder and points their src at the files,
// so that doPublishToEvernote can treat them like other local images. If the folder cannot be had,
// the body stays unchanged.
void KPLPublishingToEvernoteWindowController::savePublishContentBase64ImgToDisk()
{
    const QUrl folderURL = clearAndFetchCacheImageStoreURL();
    m_cacheFolder = folderURL.toLocalFile();
    if (m_cacheFolder.isEmpty()) {
        return;
    }
    static const QRegularExpression images(
        QStringLiteral("(<img\\s[\\s\\S]*?src\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    QList<std::tuple<qsizetype, qsizetype, QString>> replacements;
    long counter = 100;
    for (auto it = images.globalMatch(m_publishHTML); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        if (!source.startsWith(QLatin1String("data:image"), Qt::CaseInsensitive) || !source.contains(QLatin1Char(','))) {
            continue;
        }
        QString extension;
        const QByteArray bytes = decodeDataImage(source, &extension);
        // The counter is raised before use, so the first file is 101, for instance "101.png". A
        // failed write uses up its number and leaves that image's data address in place.
        const QString path = m_cacheFolder + QStringLiteral("/%1.%2").arg(++counter).arg(extension);
        if (!SaveFileWriter::write(path, bytes)) {
            continue;
        }
        // Only the address between the quotes is replaced; the rest of the tag, such as its style,
        // is kept. The path is percent-encoded except for its slashes: "/my app/101.png" becomes
        // "/my%20app/101.png".
        replacements.append({match.capturedStart(2), match.capturedLength(2),
                             QString::fromUtf8(QUrl::toPercentEncoding(path, "/")).toHtmlEscaped()});
    }
    replaceRanges(m_publishHTML, replacements);
}

// Removes id attributes for kind 2 and class attributes for any other value. The whole attribute
// goes and the tag stays: "<p class="a">" becomes "<p >". Used where the page's script did not
// convert the HTML.
void KPLPublishingToEvernoteWindowController::clearEvernoteUnsupportedHTMLAttr(int kind)
{
    static const QRegularExpression ids(
        QStringLiteral("(<[a-zA-Z]{1,10}\\s[\\s\\S]*?(id\\s*?=\\s*?['\"](.*?)['\"])[\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression classes(
        QStringLiteral("(<[a-zA-Z]{1,10}\\s[\\s\\S]*?(class\\s*?=\\s*?['\"](.*?)['\"])[\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression &pattern = kind == 2 ? ids : classes;
    QList<std::tuple<qsizetype, qsizetype, QString>> deletions;
    for (auto it = pattern.globalMatch(m_publishHTML); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The ranges are collected first and removed after the search, since the match offsets
        // refer to the unchanged text.
        deletions.append({match.capturedStart(2), match.capturedLength(2), QString()});
    }
    replaceRanges(m_publishHTML, deletions);
}

// Returns the style of the first img tag that has one in double quotes, else an empty text. It
// lets the media element keep the look of the image it replaces.
QString KPLPublishingToEvernoteWindowController::theImgStyleWithHtml(const QString &html)
{
    static const QRegularExpression style(QStringLiteral("<img\\s[\\s\\S]*?style=\"(.*?)\"[\\s\\S]*?>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = style.match(html);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Builds the en-media element that shows a resource in the note. The link between the two is the
// MD5 hash of the file's bytes, written as 32 hex digits, so it must be the same hash that the
// resource carries.
QString KPLPublishingToEvernoteWindowController::mediaTagWithDataHash(const QByteArray &hash, const QString &mime,
                                                                      const QString &style)
{
    const QString type = mime.isEmpty() ? QString::fromLatin1(kENMIMETypeOctetStream) : mime;
    const QString hex = QString::fromLatin1(hash.toHex());
    // A style of white space only says nothing.
    if (!style.trimmed().isEmpty()) {
        // All four texts are filled in by one call, so a "%1" inside the style is not taken for a
        // placeholder, as it could be with chained calls.
        return QStringLiteral("<%1 type =\"%2\" hash=\"%3\" style=\"%4\" />")
            .arg(QLatin1String(kENMLTagMedia), type, hex, style);
    }
    return QStringLiteral("<%1 type =\"%2\" hash=\"%3\"/>").arg(QLatin1String(kENMLTagMedia), type, hex);
}

// Wraps the body in the XML header, the document type and the en-note root with one div that sets
// the fonts. The body is inserted as it is, so it must have been through ENMLSanitizer already.
QString KPLPublishingToEvernoteWindowController::noteContentWithBody(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + QStringLiteral("<!DOCTYPE en-note SYSTEM \"")
        + QLatin1String(kENMLDocType) + QStringLiteral("\">")
        + QStringLiteral("<en-note><div style=\"font-family: 'SF UI Display', '.PingFang SC','PingFang SC', "
                         "'Neue Haas Grotesk Text Pro', 'Arial Nova', 'Segoe UI', 'Microsoft YaHei', "
                         "'Microsoft JhengHei', 'Helvetica Neue', 'Source Han Sans SC', 'Noto Sans CJK SC', "
                         "'Source Han Sans CN', 'Noto Sans SC', 'Source Han Sans TC', 'Noto Sans CJK TC', "
                         "'Hiragino Sans GB', sans-serif;\">")
        + body + QStringLiteral("</div></en-note>");
}

// Last step of every conversion path: turns local media into resources, cleans the body, and
// creates or updates the note. It changes m_publishHTML in place, which is why btnOKAction makes
// the HTML anew for each publish.
void KPLPublishingToEvernoteWindowController::doPublishToEvernote()
{
    if (!m_publishing) {
        return;
    }
    const QString title = m_tbTitle->text().isEmpty() ? QStringLiteral("untitled") : m_tbTitle->text().trimmed();
    // An update needs the fetched earlier note as well as a shown and ticked checkbox. isHidden is
    // asked because it tells whether the box itself was hidden, whatever the state of the window
    // around it.
    const bool update = m_updateNote.has_value() && !m_checkboxIsUpdate->isHidden() && m_checkboxIsUpdate->isChecked();
    // Resources the note already has, keyed by the hex of their hash, so that an unchanged file is
    // matched by content even if it was renamed or moved.
    QHash<QString, EDAMResource> earlier;
    if (update && m_updateNote->resources) {
        for (const EDAMResource &resource : *m_updateNote->resources) {
            if (resource.data && resource.data->bodyHash) {
                earlier.insert(QString::fromLatin1(resource.data->bodyHash->toHex()), resource);
            }
        }
    }

    // Local images and linked files become resources shown by en-media elements.
    const bool withAttachments = m_checkboxIsPublishWithAttachments->isChecked();
    QStringList extraRoots;
    if (!m_cacheFolder.isEmpty()) {
        // Images written by savePublishContentBase64ImgToDisk lie outside the document's own
        // folders, so their folder is passed along as a further root.
        extraRoots << m_cacheFolder;
    }
    QList<EDAMResource> resources;
    QSet<QString> added;
    const QMimeDatabase mimes;
    for (const QVariantMap &record : allMediasWithHtml(m_publishHTML, true, extraRoots)) {
        const QString path = record.value(QStringLiteral("path")).toString();
        const QString html = record.value(QStringLiteral("html")).toString();
        const QString linkText = record.value(QStringLiteral("linkText")).toString();
        const bool isLink = record.contains(QStringLiteral("linkText"));
        // The type is judged by the file name alone. A name that tells nothing gives the default
        // type, which counts as no image and leaves the MIME type empty.
        const QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        const bool isImage = type.name().startsWith(QLatin1String("image/"));
        const QString mime = type.isDefault() ? QString() : type.name();
        // Images go into the note regardless of the checkbox; other files only when it is ticked.
        if (withAttachments || isImage) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // A file that cannot be opened is passed over and does not stop the publish; its
                // element stays in the HTML for the sanitizer.
                continue;
            }
            const QByteArray bytes = file.readAll();
            const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
            const QString media = mediaTagWithDataHash(hash, mime, theImgStyleWithHtml(html));
            // Replaces every place where this exact element occurs. A link keeps its text in front
            // of the file, as in "Report: " followed by the media element.
            m_publishHTML.replace(html, isLink ? QStringLiteral("%1: %2").arg(linkText, media) : media);
            const QString hex = QString::fromLatin1(hash.toHex());
            // Checked after the replacement above, because a second element with the same content
            // still needs its media element; one resource serves them all, as they share the hash.
            if (added.contains(hex)) {
                continue; // the same bytes once, however often they are shown
            }
            added.insert(hex);
            if (earlier.contains(hex)) {
                // The resource as the service returned it is sent again in place of a new one
                // built from the file's bytes.
                resources << earlier.value(hex);
            } else {
                EDAMResource resource;
                resource.data = EDAMData(hash, qint32(bytes.size()), bytes);
                if (!mime.isEmpty()) {
                    resource.mime = mime;
                }
                resources << resource;
            }
        } else {
            // Without attachments a linked file leaves only its text, in an anchor without an
            // address, since a local path would lead nowhere from the note. Other non-image media
            // are removed.
            m_publishHTML.replace(html, isLink ? QStringLiteral("<a>%1</a>").arg(linkText) : QString());
        }
    }

    // Only what the service takes goes out.
    m_publishHTML.remove(QStringLiteral("aria-hidden=\"true\""));
    // Sanitizing comes after the media step, which needs the original img and link elements to
    // find and replace.
    const QString body = ENMLSanitizer::sanitizedBody(m_publishHTML);
    const QString content = noteContentWithBody(body);

    // Stays unset when no notebook list has been loaded, so publishing does not depend on the
    // list.
    std::optional<QString> notebookGuid;
    const int index = m_puNotebook->currentIndex();
    if (!m_notebookList.isEmpty() && index >= 0 && index < m_notebookList.size()) {
        notebookGuid = m_notebookList[index].guid;
    }
    const QStringList tags = Support::tagsFromText(m_tbTags->text());

    EDAMNote note;
    if (update) {
        // Starting from the stored note keeps its guid, which tells the service what to update.
        // The old content hash no longer fits the new content, and the old tag guids would compete
        // with the tag names set below.
        note = *m_updateNote;
        note.contentHash.reset();
        note.tagGuids.reset();
    } else {
        note.active = true;
    }
    note.title = title;
    note.content = content;
    note.contentLength = qint32(content.size());
    note.notebookGuid = notebookGuid;
    note.resources = resources;
    note.tagNames = tags;

    // Publishing has a store of its own, apart from the one for notebooks, so reloading the
    // notebooks does not end a publish and Cancel does not end the loading of notebooks.
    delete m_publishStore;
    m_publishStore = new EvernoteNoteStore(session(), this);
    const quint64 run = m_publishRun;
    auto success = [this, run](const EDAMNote &stored) {
        // After Cancel the run number differs, and after finishPublish the flag is off; in both
        // cases a late reply neither records anything nor closes the sheet.
        if (run != m_publishRun || !m_publishing) {
            return;
        }
        finishPublish();
        // The stored guid is what setupUpdatePublishUI looks up the next time to offer an update.
        recordWithPublishedMedia(m_publishedUpdateData).setPublishedUUID(stored.guid.value_or(QString()));
        QString error;
        if (!savePublishUpdateData(m_publishedUpdateData, &error)) {
            // A failed save is reported, but the sheet still confirms, because the note itself has
            // reached the service.
            alertWithMessage(error);
        }
        emit buttonClicked(int(KPLDialogButtonTagConfirm));
    };
    auto failure = [this, run](const EvernoteNoteStore::Error &error) {
        if (run != m_publishRun || !m_publishing) {
            return;
        }
        finishPublish();
        alertWithMessage(error.description);
    };
    if (update) {
        m_publishStore->updateNote(note, success, failure);
    } else {
        m_publishStore->createNote(note, success, failure);
    }
}

// Ends a publish after success, failure or a missing document. The run number stays; clearing
// m_publishing is enough to make later replies of the same run be dropped.
void KPLPublishingToEvernoteWindowController::finishPublish()
{
    m_publishing = false;
    stopPolling();
    if (m_isAwaked) {
        enableCancelAndOKButton();
    }
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToEvernoteWindowController::cancelButtonAction(QObject *)
{
    // Nothing more of what is under way may be sent, recorded or posted.
    ++m_publishRun;
    stopPolling();
    if (m_evernoteWebView) {
        // The page object is kept and only its loading stopped; the next conversion or the
        // destructor deletes it.
        m_evernoteWebView->triggerAction(QWebEnginePage::Stop);
    }
    if (m_publishStore) {
        // Requests of the publish store are cancelled here; replies that still come through are
        // dropped because the run number was raised above.
        m_publishStore->cancelAll();
    }
    m_publishing = false;
    if (m_isAwaked) {
        enableCancelAndOKButton();
    }
    postCancelled();
}

void KPLPublishingToEvernoteWindowController::checkboxIsPublishWithAttachmentsAction(QObject *)
{
    // Saved at the click, so the choice holds for the next sheet even if this one is cancelled.
    prfs()->setIsPublishToEvernoteWithAttachments(m_checkboxIsPublishWithAttachments->isChecked());
}

void KPLPublishingToEvernoteWindowController::disableCancelAndOKButton()
{
    showPublishing(m_progressIndicator, m_cancelButton, m_okButton, true);
}

void KPLPublishingToEvernoteWindowController::enableCancelAndOKButton()
{
    showPublishing(m_progressIndicator, m_cancelButton, m_okButton, false);
}

void KPLPublishingToEvernoteWindowController::alertWithMessage(const QString &text)
{
    Support::sheetAlert(text, QStringLiteral("Ok"));
}
