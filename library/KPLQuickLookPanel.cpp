#include "library/KPLQuickLookPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr qint64 kTextPreviewBytes = 256 * 1024;
const QSize kPanelSize(640, 520);

QPointer<KPLQuickLookPanel> &sharedPanelPointer()
{
    static QPointer<KPLQuickLookPanel> panel;
    return panel;
}

bool looksLikeText(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.inherits(QStringLiteral("text/plain"));
}

} // namespace

KPLQuickLookPanelDataSource::~KPLQuickLookPanelDataSource()
{
    if (KPLQuickLookPanel *panel = sharedPanelPointer())
        panel->dataSourceWillGoAway(this);
}

KPLQuickLookPanel *KPLQuickLookPanel::sharedPreviewPanel()
{
    QPointer<KPLQuickLookPanel> &panel = sharedPanelPointer();
    if (!panel) {
        panel = new KPLQuickLookPanel;
        // A window without a parent outlives the application object unless deleted with it.
        qAddPostRoutine([] { delete sharedPanelPointer().data(); });
    }
    return panel;
}

bool KPLQuickLookPanel::sharedPreviewPanelExists()
{
    const QPointer<KPLQuickLookPanel> &panel = sharedPanelPointer();
    return panel && panel->isVisible();
}

KPLQuickLookPanel::KPLQuickLookPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("quickLookPanel"));
    setWindowTitle(tr("Preview"));
    resize(kPanelSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);

    m_stack = new QStackedWidget(this);
    m_image = new QLabel(m_stack);
    m_image->setAlignment(Qt::AlignCenter);
    m_text = new QPlainTextEdit(m_stack);
    m_text->setReadOnly(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    auto *iconPage = new QWidget(m_stack);
    auto *iconLayout = new QVBoxLayout(iconPage);
    m_iconView = new QLabel(iconPage);
    m_iconView->setAlignment(Qt::AlignCenter);
    m_iconName = new QLabel(iconPage);
    m_iconName->setAlignment(Qt::AlignCenter);
    m_iconName->setTextFormat(Qt::PlainText);
    m_iconName->setWordWrap(true);
    iconLayout->addStretch();
    iconLayout->addWidget(m_iconView);
    iconLayout->addWidget(m_iconName);
    iconLayout->addStretch();
    m_stack->addWidget(m_image);
    m_stack->addWidget(m_text);
    m_stack->addWidget(iconPage);
    layout->addWidget(m_stack, 1);
    setFocusPolicy(Qt::StrongFocus);
}

void KPLQuickLookPanel::showForDataSource(KPLQuickLookPanelDataSource *source)
{
    if (m_source && m_source != source)
        m_source->endPreviewPanelControl(this);
    m_source = source;
    m_current = -1;
    m_count = 0;
    if (m_source) {
        m_count = qMax(0, m_source->numberOfPreviewItemsInPreviewPanel(this));
        m_current = m_count > 0 ? 0 : -1;
        m_source->beginPreviewPanelControl(this);
    }
    reloadData();
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - rect().center());
        }
    }
    show();
    raise();
    activateWindow();
}

void KPLQuickLookPanel::dataSourceWillGoAway(KPLQuickLookPanelDataSource *source)
{
    if (source != m_source)
        return;
    m_source = nullptr;
    m_count = 0;
    m_current = -1;
    showCurrentItem();
    hide();
}

void KPLQuickLookPanel::reloadData()
{
    m_count = m_source ? qMax(0, m_source->numberOfPreviewItemsInPreviewPanel(this)) : 0;
    if (m_count == 0)
        m_current = -1;
    else if (m_current < 0 || m_current >= m_count)
        m_current = 0;
    showCurrentItem();
}

void KPLQuickLookPanel::setCurrentPreviewItemIndex(int index)
{
    if (index < 0 || index >= m_count || index == m_current)
        return;
    m_current = index;
    showCurrentItem();
}

void KPLQuickLookPanel::showCurrentItem()
{
    m_currentURL = (m_source && m_current >= 0) ? m_source->previewPanelPreviewItemAtIndex(this, m_current) : QUrl();
    const QString path = m_currentURL.toLocalFile();
    const QFileInfo info(path);
    m_title->setText(m_count > 1 ? tr("%1 (%2 of %3)").arg(info.fileName()).arg(m_current + 1).arg(m_count)
                                 : info.fileName());
    setWindowTitle(info.fileName().isEmpty() ? tr("Preview") : info.fileName());

    m_kind = QStringLiteral("icon");
    const QSize area = m_stack->size().isValid() && !m_stack->size().isEmpty() ? m_stack->size() : QSize(600, 440);
    if (!path.isEmpty() && info.isFile()) {
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("pdf")) {
            QPdfDocument pdf;
            if (pdf.load(path) == QPdfDocument::Error::None && pdf.pageCount() > 0) {
                const QSizeF points = pdf.pagePointSize(0);
                const QSize pageSize = points.toSize().scaled(area, Qt::KeepAspectRatio);
                const QImage page = pdf.render(0, pageSize.isEmpty() ? area : pageSize);
                if (!page.isNull()) {
                    m_image->setPixmap(QPixmap::fromImage(page));
                    m_kind = QStringLiteral("pdf");
                }
            }
        } else {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            if (reader.canRead()) {
                QSize size = reader.size();
                if (size.isValid() && (size.width() > area.width() || size.height() > area.height()))
                    reader.setScaledSize(size.scaled(area, Qt::KeepAspectRatio));
                const QImage image = reader.read();
                if (!image.isNull()) {
                    m_image->setPixmap(QPixmap::fromImage(image));
                    m_kind = QStringLiteral("image");
                }
            }
            if (m_kind == QLatin1String("icon") && looksLikeText(path)) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    m_text->setPlainText(QString::fromUtf8(file.read(kTextPreviewBytes)));
                    m_kind = QStringLiteral("text");
                }
            }
        }
    }
    if (m_kind == QLatin1String("image") || m_kind == QLatin1String("pdf")) {
        m_stack->setCurrentIndex(0);
    } else if (m_kind == QLatin1String("text")) {
        m_stack->setCurrentIndex(1);
    } else {
        m_image->clear();
        m_text->clear();
        const QIcon icon = path.isEmpty() ? QIcon() : QFileIconProvider().icon(info);
        m_iconView->setPixmap(icon.pixmap(128, 128));
        m_iconName->setText(info.fileName());
        m_stack->setCurrentIndex(2);
    }
    emit currentPreviewItemChanged(m_current);
}

void KPLQuickLookPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        setCurrentPreviewItemIndex(m_current - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        setCurrentPreviewItemIndex(m_current + 1);
        return;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KPLQuickLookPanel::closeEvent(QCloseEvent *event)
{
    if (m_source)
        m_source->endPreviewPanelControl(this);
    m_source = nullptr;
    QWidget::closeEvent(event);
}
