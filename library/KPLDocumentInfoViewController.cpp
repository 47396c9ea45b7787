#include "library/KPLDocumentInfoViewController.h"

#include "library/KPLBaseWindowController.h"
#include "library/KPLDocumentExtensionInfoViewControllerInterface.h"
#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLDocumentMediaInfoViewController.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppOwners.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLDocument.h"
#include "core/StringExt.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

KPLDocumentInfoViewController::KPLDocumentInfoViewController(QWidget *parent) : QWidget(parent)
{
    m_docExtInfoVC = new KPLDocumentExternalInfoViewController;
    m_docMediaInfoVC = new KPLDocumentMediaInfoViewController;
    if (HigherLibraryMakers *makers = AppOwners::ofRunningApplication().makers) {
        m_docExtensionInfoVC.reset(makers->makeDocumentExtensionInfo());
    }
    m_column = new QWidget;
    auto container = [this](QWidget *section) {
        auto *box = new QWidget(m_column);
        auto *holder = new QVBoxLayout(box);
        holder->setContentsMargins(0, 0, 0, 0);
        if (section) {
            holder->addWidget(section);
        }
        return box;
    };
    m_outlineContainer = container(m_docExtInfoVC);
    m_mediaContainer = container(m_docMediaInfoVC);
    m_extensionContainer = container(m_docExtensionInfoVC ? m_docExtensionInfoVC->view() : nullptr);
    m_mediaContainer->hide();
    m_extensionContainer->hide();

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setWidget(m_column);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
    resize(kDefaultWidth, 520);
    setAutoFillBackground(true);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLInfoPanelOutlineDataDidChangedNotification, [this](const Notification &n) {
        const QVariant data = n.userInfo.value(QStringLiteral("data"));
        if (!data.isValid() || !isTheDoc(n.userInfo.value(QStringLiteral("doc")))) {
            return;
        }
        m_outlineDataArr = data.value<QList<DocOutlineItem>>();
        m_hasOutline = true;
        updateOutlineData();
    });
    center.addObserver(this, kKPLInfoPanelWordCountDidChangedNotification, [this](const Notification &n) {
        if (isTheDoc(n.userInfo.value(QStringLiteral("doc")))) {
            updateWordsAndCharacters();
        }
    });
    center.addObserver(this, kKPLInfoPanelCurrentDocDidChangedNotification, [this](const Notification &n) {
        if (isTheDoc(n.userInfo.value(QStringLiteral("doc")))) {
            setupLibraryVCData();
        }
    });
    center.addObserver(this, kKPLMDTextViewDidAddAttachmentNotification, [this](const Notification &n) {
        KPLDocument *doc = theDoc();
        const QUrl url = n.userInfo.value(QStringLiteral("docURL")).toUrl();
        if (doc && !url.isEmpty() && url == doc->fileURL() && m_librarySectionsShown) {
            m_docMediaInfoVC->setupDataWithLibURL(doc->libraryURL(), doc->libraryDocumentUUID());
        }
    });
    // Each section moves only this pane.
    QList<QObject *> sections{m_docExtInfoVC, m_docMediaInfoVC};
    if (m_docExtensionInfoVC) {
        sections << m_docExtensionInfoVC->notificationObject();
    }
    for (QObject *section : sections) {
        center.addObserver(this, kKPLLibraryInfoPanelHeightDidChangedNotification, section,
                           [this](const Notification &) { libraryAllExtViewHeightDidChanged(); });
    }
    center.addObserver(this, kKPLDocumentExternalInfoViewControllerTitleDidClicked, m_docExtInfoVC,
                       [this](const Notification &n) { jumpToHeading(n.userInfo); });

    updateOutlineData();
    updateWordsAndCharacters();
    setupLibraryVCData();
    libraryAllExtViewHeightDidChanged();
}

KPLDocumentInfoViewController::~KPLDocumentInfoViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

KPLBaseWindowController *KPLDocumentInfoViewController::winCtl() const
{
    return m_winCtl;
}

void KPLDocumentInfoViewController::setWinCtl(KPLBaseWindowController *controller)
{
    m_winCtl = controller;
    m_docMediaInfoVC->setAppDelegate(controller ? controller->appDelegate() : nullptr);
}

void KPLDocumentInfoViewController::updateUIWithDarkMode(bool dark)
{
    m_docExtInfoVC->updateUIWithDarkMode(dark);
    update();
}

KPLDocument *KPLDocumentInfoViewController::theDoc() const
{
    return m_winCtl ? m_winCtl->document() : nullptr;
}

bool KPLDocumentInfoViewController::isTheDoc(const QVariant &doc) const
{
    QObject *object = doc.value<QObject *>();
    return object && object == static_cast<QObject *>(theDoc());
}

int KPLDocumentInfoViewController::columnHeight() const
{
    return m_column->height();
}

void KPLDocumentInfoViewController::updateOutlineData()
{
    if (!m_hasOutline) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    std::stable_sort(m_outlineDataArr.begin(), m_outlineDataArr.end(),
                     [](const DocOutlineItem &a, const DocOutlineItem &b) { return a.start < b.start; });
    m_docExtInfoVC->setListContent(m_outlineDataArr);
    m_docExtInfoVC->reloadListData();
    QTimer::singleShot(100, this, [this] { libraryAllExtViewHeightDidChanged(); });
    m_outlineMainMs = qMax(m_outlineMainMs, clock.nsecsElapsed() / 1e6);
}

KPLDocumentInfoViewController::Timing KPLDocumentInfoViewController::timing() const
{
    return {m_outlineMainMs, m_countMainMs, m_countWorkerMs};
}

void KPLDocumentInfoViewController::updateWordsAndCharacters()
{
    // At most one count runs; a request meanwhile runs once after it, on the text as it then is.
    if (m_countRunning) {
        m_countPending = true;
        return;
    }
    startCount();
}

void KPLDocumentInfoViewController::startCount()
{
    QElapsedTimer clock;
    clock.start();
    KPLDocument *doc = theDoc();
    // Only a snapshot is taken here, which costs nothing whatever the text's length; the worker
    // joins it. Paragraph separators count like the line breaks they stand for.
    TextSnapshot snapshot = doc && doc->textStorage() ? doc->textSnapshot() : TextSnapshot();
    m_countRunning = true;
    m_countPending = false;
    QPointer<KPLDocumentInfoViewController> self(this);
    QThreadPool::globalInstance()->start([self, snapshot = std::move(snapshot)]() mutable {
        QElapsedTimer worker;
        worker.start();
        QString text = snapshot.toString();
        snapshot = TextSnapshot();
        // The pictures the editor shows after their links are its own characters, not the
        // document's.
        text.remove(QChar(QChar::ObjectReplacementCharacter));
        const quint64 characters = quint64(text.size());
        const quint64 words = quint64(StringExt::countWordByStringTokenizer(text));
        const qint64 spent = worker.nsecsElapsed();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, words, characters, spent] {
                if (!self) {
                    return;
                }
                self->m_countWorkerMs = qMax(self->m_countWorkerMs, spent / 1e6);
                self->m_docExtInfoVC->updateWords(words, characters);
                self->m_countRunning = false;
                ++self->m_finishedCounts;
                if (self->m_countPending) {
                    self->startCount();
                }
            },
            Qt::QueuedConnection);
    });
    m_countMainMs = qMax(m_countMainMs, clock.nsecsElapsed() / 1e6);
}

void KPLDocumentInfoViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The column follows the pane's width.
    libraryAllExtViewHeightDidChanged();
}

void KPLDocumentInfoViewController::setupLibraryVCData()
{
    if (!m_winCtl) {
        return;
    }
    KPLDocument *doc = theDoc();
    if (doc && doc->isLibraryDocument()) {
        m_librarySectionsShown = true;
        m_mediaContainer->show();
        m_extensionContainer->setVisible(m_docExtensionInfoVC != nullptr);
        m_docMediaInfoVC->setupDataWithLibURL(doc->libraryURL(), doc->libraryDocumentUUID());
        if (m_docExtensionInfoVC) {
            m_docExtensionInfoVC->setupDataWithLibURL(doc->libraryURL(), doc->libraryDocumentUUID());
        }
        libraryAllExtViewHeightDidChanged();
        return;
    }
    m_librarySectionsShown = false;
    m_mediaContainer->hide();
    m_extensionContainer->hide();
    libraryAllExtViewHeightDidChanged();
}

void KPLDocumentInfoViewController::libraryAllExtViewHeightDidChanged()
{
    const double h1 = m_docExtInfoVC->viewContentHeight();
    double h2 = m_docMediaInfoVC->viewContentHeight();
    double h3 = m_docExtensionInfoVC ? m_docExtensionInfoVC->viewContentHeight() : 0;
    if (!m_librarySectionsShown) {
        h2 = 0;
        h3 = 0;
    }
    const int width = qMax(m_scrollView->viewport()->width(), 1);
    if (h1 == m_v1InfoHeight && h2 == m_v2InfoHeight && h3 == m_v3InfoHeight && m_column->height() > 0
        && m_column->width() == width) {
        return;
    }
    m_v1InfoHeight = h1;
    m_v2InfoHeight = h2;
    m_v3InfoHeight = h3;
    m_column->resize(width, int(h1 + h2 + h3) + 3 * kSectionGap);
    m_outlineContainer->setGeometry(0, 0, width, int(h1));
    m_mediaContainer->setGeometry(0, int(h1) + kSectionGap, width, int(h2));
    m_extensionContainer->setGeometry(0, int(h1 + h2) + 2 * kSectionGap, width, int(h3));
}

void KPLDocumentInfoViewController::jumpToHeading(const QVariantMap &userInfo)
{
    const QVariantMap data = userInfo.value(QStringLiteral("data")).toMap();
    const QVariantList range = data.value(QStringLiteral("range")).toList();
    if (data.isEmpty() || range.size() != 2 || !m_winCtl) {
        return;
    }
    const qulonglong row = userInfo.value(QStringLiteral("row")).toULongLong();
    KPLEditorViewController *editor = m_winCtl->editorVC();
    if (!editor) {
        return;
    }
    if (editor->editorAreaViewState() == 2) {
        m_lastPreviewJump = QStringLiteral("toc_%1").arg(row);
        editor->jumpThePreviewPosWithEleIDName(m_lastPreviewJump);
        return;
    }
    const TextRange target{range.at(0).toInt(), range.at(1).toInt()};
    if (target.location < 0 || !editor->textView()) {
        return;
    }
    editor->textView()->scrollRangeToVisible(target);
    editor->textView()->setSelectedRange(target);
}
