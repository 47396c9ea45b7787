#pragma once

#include "editor/KPLMDTextView.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"
#include "platform/UrlOpener.h"

#include "tests/kit/AppDelegateHolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// Records what the opener would do instead of doing it.
struct RecordingOpener {
    QStringList done;
    RecordingOpener()
    {
        UrlOpener::Backend b;
        b.openExternally = [this](const QUrl &url) {
            done << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
            return true;
        };
        b.reveal = [this](const QString &path) {
            done << QStringLiteral("reveal ") + path;
            return true;
        };
        b.handToApplication = [this](const QString &link) {
            done << QStringLiteral("app ") + link;
            return true;
        };
        b.ask = [this](const QUrl &url, QWidget *) {
            done << QStringLiteral("ask ") + url.toString();
            return false;
        };
        UrlOpener::setBackend(b);
    }
    ~RecordingOpener() { UrlOpener::resetBackend(); }
};

// The controller of a stand-in window: answers `document` and records the tabs it was asked for.
struct StandInWindowController : QObject, KPLBaseWindowControllerInterface {
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QPointer<KPLDocument> doc;
    bool external = false;
    QStringList tabs;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
    bool isExternalWindow() const override { return external; }
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &path, bool isReplace, bool isDisplay) override
    {
        tabs << QStringLiteral("%1 %2 %3 %4").arg(uuid).arg(path).arg(isReplace).arg(isDisplay);
    }
};

// A window holding a text view on a document, shown off-screen.
struct ViewFixture : ::testing::Test {
    AppDelegateHolder app;
    std::unique_ptr<KPLDocument> doc;
    std::unique_ptr<QWidget> window;
    KPLMDTextView *view = nullptr;
    StandInWindowController controller;

    void open(const QString &text, const QSize &size = QSize(600, 400))
    {
        if (!app) {
            app.make();
        }
        // A view must not outlive the text it shows.
        window.reset();
        doc = std::make_unique<KPLDocument>();
        doc->textStorage()->setPlainText(text);
        doc->textStorage()->setModified(false); // as a document read from its file
        QFont font = QApplication::font();
        font.setPixelSize(16);
        doc->textStorage()->setDefaultFont(font);
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        view = new KPLMDTextView(window.get());
        box->addWidget(view);
        view->setTextStorage(doc->textStorage());
        view->setFont(font);
        controller.doc = doc.get();
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        window->resize(size);
        window->show();
        view->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        doc.reset();
    }
    TextAttributeStore *store() { return TextAttributeStore::forDocument(doc->textStorage()); }
    QString text() { return view->string(); }
    // The middle of the glyph of character `index`, in viewport coordinates.
    QPoint characterCentre(int index)
    {
        TextDocumentLayout *layout = view->textLayout();
        const QRectF left = layout->caretRect(index);
        const QRectF right = layout->caretRect(index + 1);
        const QPointF scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        return QPointF((left.x() + right.x()) / 2, left.center().y()).toPoint() - scroll.toPoint();
    }
    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint at = characterCentre(index);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(view->viewport(), &release);
    }
    QImage render()
    {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&image);
        return image;
    }
};
