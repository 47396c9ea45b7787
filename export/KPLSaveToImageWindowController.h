#pragma once

#include "platform/web/WebPageRenderer.h"
#include "publish/KPLBasePublishingWindowController.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class KPLShareMenu;
class KPLExportProgress;
class QComboBox;
class QProgressBar;
class QLabel;
class QPushButton;
class QWebEngineView;
class WebPage;

// The image export sheet. It shows the document's preview page in a view of the chosen page width
// (phone 400, larger phone 540 or computer 740 pixels), centred in the sheet, and makes one JPEG
// picture (quality 99) of the whole page at that width, off-screen from the same page, once the
// page is ready. The user saves the picture, copies it or shares it; the actions wait until the
// picture exists. Pages longer than the renderer's limit are cut there and the sheet says so. A
// failed picture or save is shown and the sheet stays open.
//
// The window that begins the sheet ends it when it emits buttonClicked
// (tag 11, also after a save or a copy). Main thread only; the page is built on a worker.
class KPLSaveToImageWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    explicit KPLSaveToImageWindowController(QObject *parent = nullptr);
    ~KPLSaveToImageWindowController() override;

    // ---- What the main window uses ----
    void setDoc(KPLDocument *doc) override;

    // The page width of a size tag: 1 400, 2 540, 3 740, any other 400.
    static int pageWidthForSizeTag(qint64 tag);
    // The width chosen in the settings.
    int pageWidth();

    // ---- State ----
    // The picture and its JPEG bytes; null/empty until it is made.
    const QImage &picture() const { return m_picture; }
    const QByteArray &jpegData() const { return m_jpeg; }
    bool isPictureCut() const { return m_cut; }
    bool isBusy() const { return m_busy; }
    // Page loads of this sheet.
    int loadCount() const { return m_loads; }
    // The message under the page ("Error: ..." or a notice); empty when there is none.
    QString messageText() const;
    // The progress line while the picture is made: the step, how far it has come, the time so far.
    QString progressText() const;

    // ---- Controls ----
    QComboBox *popUpSizeChoose() const { return m_popUpSizeChoose; }
    QWebEngineView *webView() const { return m_webView; }
    QPushButton *tranCopyAsImg() const { return m_tranCopyAsImg; }
    QPushButton *tranSaveAsImg() const { return m_tranSaveAsImg; }
    QPushButton *btnSentToAction() const { return m_btnSentToAction; }
    KPLShareMenu *shareMenu() const { return m_shareMenu; }

    // ---- Steps ----
    void translateUI();
    void setupPopUpSizeItems();
    // Makes the page view as wide as the chosen size.
    void setupWebViewWidth();
    // Builds the preview page on a worker, shows it and makes its picture: a new cycle.
    void loadHTMLContent();
    // Makes the picture of the loaded page again at the chosen width.
    void makeWebViewToImage();

    // ---- Actions ----
    // A pick in the size menu: stored, the view re-laid out and the picture made again, without
    // loading the page again.
    Q_INVOKABLE void popUpSizeChooseAction(QObject *sender);
    Q_INVOKABLE void saveAsImageAction(QObject *sender);
    Q_INVOKABLE void copyAsImageAction(QObject *sender);
    void cancelButtonAction(QObject *sender = nullptr) override;
    // The file the share menu hands on: the picture written as "<title>.jpg" in the "vorn_images"
    // folder of the Caches folder (made afresh).
    QString shareFilePath(QString *error);

signals:
    // The picture was made (`ok`), or an error is shown.
    void pictureFinished(bool ok);

protected:
    void windowDidLoad() override;

private:
    void startRender(quint64 cycle, const QString &html, const QString &baseFolder, const QString &documentRoot,
                     const QString &styleSheetFolder);
    void pictureMade(quint64 cycle, const WebPageRenderer::Result &result);
    void fail(const QString &reason);
    void clearPicture();
    void updateControls();
    void setMessage(const QString &text);

    QImage m_picture;
    QByteArray m_jpeg;
    bool m_cut = false;
    bool m_busy = false;
    int m_loads = 0;
    quint64 m_cycle = 0;

    WebPageRenderer *m_renderer = nullptr;
    WebPage *m_page = nullptr;

    QWebEngineView *m_webView = nullptr;
    QComboBox *m_popUpSizeChoose = nullptr;
    QLabel *m_tranSaveAsImgSize = nullptr;
    QLabel *m_lbMessage = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_lbProgress = nullptr;
    KPLExportProgress *m_progress = nullptr;
    QPushButton *m_tranCancel = nullptr;
    QPushButton *m_tranCopyAsImg = nullptr;
    QPushButton *m_tranSaveAsImg = nullptr;
    QPushButton *m_btnSentToAction = nullptr;
    KPLShareMenu *m_shareMenu = nullptr;
};
