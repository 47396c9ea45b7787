#include "editor/KPLToolbarViewController.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "platform/ActionDispatcher.h"
#include "platform/MenuLifetime.h"
#include "platform/ResourceFolder.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Our own artwork (resources/images/NAME.svg) drawn at twice its size for dense screens; a null
// image when there is none. Each image is drawn once per run: every toolbar of every window
// shares it.
QImage toolbarImage(const QString &name)
{
    static QHash<QString, QImage> drawn;
    const auto found = drawn.constFind(name);
    if (found != drawn.constEnd()) {
        return found.value();
    }
    QSvgRenderer svg(ResourceFolder::filePath(QStringLiteral("images/%1.svg").arg(name)));
    if (!svg.isValid()) {
        drawn.insert(name, QImage());
        return {};
    }
    const QSize size = svg.defaultSize();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * 2)));
    painter.end();
    image.setDevicePixelRatio(2.0);
    drawn.insert(name, image);
    return image;
}

const QHash<int, QString> &tooltipKeys()
{
    static const QHash<int, QString> keys{
        {1, QStringLiteral("Toggle Editor Only / Three Panes")},
        {2, QStringLiteral("Toggle Editor Only / Editor and Preview")},
        {3, QStringLiteral("Toggle Editor Only / Preview Only")},
        {101, QStringLiteral("Indent")},
        {102, QStringLiteral("Unindent")},
        {103, QStringLiteral("Toggle Strong")},
        {104, QStringLiteral("Toggle Emphasis")},
        {105, QStringLiteral("Toggle Underline")},
        {106, QStringLiteral("Toggle Strikethrough")},
        {107, QStringLiteral("Convert to H1")},
        {108, QStringLiteral("Convert to Menu")},
        {113, QStringLiteral("Insert Horizontal Rule")},
        {114, QStringLiteral("Toggle Blockquote")},
        {115, QStringLiteral("Toggle Unordered List")},
        {116, QStringLiteral("Convert to Ordered List")},
        {117, QStringLiteral("Toggle Task List")},
        {118, QStringLiteral("Toggle Link")},
        {119, QStringLiteral("Toggle Image")},
        {120, QStringLiteral("Insert Image")},
        {121, QStringLiteral("Toggle Inline Code")},
        {122, QStringLiteral("Toggle Fenced Code Block")},
        {123, QStringLiteral("Insert Table")},
        {201, QStringLiteral("Toggle Document Outline")},
        {202, QStringLiteral("Publish, Share, Export")},
    };
    return keys;
}

// The text view's command of each formatting button.
const QHash<int, QString> &textViewCommands()
{
    static const QHash<int, QString> commands{
        {101, QStringLiteral("indent:")},
        {102, QStringLiteral("unindent:")},
        {103, QStringLiteral("toggleStrong:")},
        {104, QStringLiteral("toggleEmphasis:")},
        {105, QStringLiteral("toggleUnderline:")},
        {106, QStringLiteral("toggleStrikethrough:")},
        {107, QStringLiteral("convertToH1:")},
        {113, QStringLiteral("insertHR:")},
        {114, QStringLiteral("toggleBlockquote:")},
        {115, QStringLiteral("toggleUnorderedList:")},
        {116, QStringLiteral("toggleOrderedList:")},
        {117, QStringLiteral("toggleTaskList:")},
        {118, QStringLiteral("toggleLink:")},
        {119, QStringLiteral("toggleImage:")},
        {121, QStringLiteral("toggleInlineCode:")},
        {122, QStringLiteral("toggleBlockCode:")},
        {123, QStringLiteral("insertTableSample:")},
    };
    return commands;
}

constexpr const char *kTagProperty = "toolbarTag";

} // namespace

// ---- KPLToolbarButton ----

KPLToolbarButton::KPLToolbarButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 30, 30);
}

void KPLToolbarButton::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void KPLToolbarButton::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    update();
}

void KPLToolbarButton::paintEvent(QPaintEvent *)
{
    const QImage &shown = isDown() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (shown.isNull()) {
        return;
    }
    QPainter painter(this);
    const QSizeF size = QSizeF(shown.size()) / shown.devicePixelRatio();
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), shown);
}

// ---- KPLToolbarDivider ----

KPLToolbarDivider::KPLToolbarDivider(QWidget *parent) : QLabel(parent)
{
    setGeometry(0, 0, 17, 30);
    setAlignment(Qt::AlignCenter);
    setScaledContents(false);
}

// ---- KPLToolbarViewController ----

KPLToolbarViewController::KPLToolbarViewController(QWidget *parent) : QWidget(parent)
{
    setupUI();
}

KPLToolbarViewController::~KPLToolbarViewController() = default;

int KPLToolbarViewController::tagOfItem(const QWidget *item)
{
    return item ? item->property(kTagProperty).toInt() : 0;
}

KPLToolbarButton *KPLToolbarViewController::buttonWithTag(int tag) const
{
    for (QWidget *item : m_items) {
        auto *button = qobject_cast<KPLToolbarButton *>(item);
        if (button && button->tag() == tag) {
            return button;
        }
    }
    return nullptr;
}

QString KPLToolbarViewController::tooltipKeyForTag(int tag)
{
    return tooltipKeys().value(tag);
}

QString KPLToolbarViewController::imageNameForTag(int tag, bool dark)
{
    const QString theme = dark ? QStringLiteral("Dark") : QStringLiteral("Light");
    if (tag >= 170 && tag <= 175) {
        return QStringLiteral("toolbar%1Divider").arg(theme);
    }
    if (tag >= 1 && tag <= 3) {
        return QStringLiteral("toolbar%1%2").arg(theme).arg(100 + tag);
    }
    if (tag >= 101 && tag <= 123) {
        return QStringLiteral("toolbar%1%2").arg(theme).arg(tag + 100);
    }
    if (tag == KPLToolbarItemTagOutline) {
        return QStringLiteral("toolbar%1Info").arg(theme);
    }
    if (tag == KPLToolbarItemTagShare) {
        return QStringLiteral("toolbar%1Share").arg(theme);
    }
    return {};
}

const QList<int> &KPLToolbarViewController::hideOrder()
{
    static const QList<int> order{175, 174, 173, 172, 171, 170, 113, 101, 102, 117, 120, 121, 122,
                                  123, 119, 118, 114, 115, 116, 105, 103, 104, 106, 108, 107};
    return order;
}

int KPLToolbarViewController::hiddenItemCount(int width, int buttons, int dividers)
{
    const int missing = buttons * kButtonWidth + dividers * kDividerWidth + 8 - width;
    if (missing <= 0) {
        return 0;
    }
    const int dividerRoom = 6 * kDividerWidth;
    const int count = missing <= dividerRoom ? int(std::ceil(missing / double(kDividerWidth)))
                                             : 6 + int(std::ceil((missing - dividerRoom) / double(kButtonWidth)));
    return std::min(count, int(hideOrder().size()));
}

KPLToolbarButton *KPLToolbarViewController::buttonWithImage(const QImage &image, int tag)
{
    auto *button = new KPLToolbarButton(this);
    button->setImage(image);
    button->setTag(tag);
    button->setProperty(kTagProperty, tag);
    connect(button, &QAbstractButton::clicked, this, [this, button] { buttonAction(button); });
    return button;
}

KPLToolbarDivider *KPLToolbarViewController::divider(int tag)
{
    auto *divider = new KPLToolbarDivider(this);
    divider->setTag(tag);
    divider->setProperty(kTagProperty, tag);
    const QImage image = toolbarImage(imageNameForTag(tag, false));
    divider->setPixmap(QPixmap::fromImage(image));
    return divider;
}

void KPLToolbarViewController::setupTheTooltip(KPLToolbarButton *button)
{
    const QString key = tooltipKeyForTag(button->tag());
    button->setToolTip(key.isEmpty() ? QString() : KPLLocalizedString(key));
}

void KPLToolbarViewController::setupUI()
{
    auto add = [this](QWidget *item) { m_items << item; };
    for (int tag = 1; tag <= 3; ++tag) {
        KPLToolbarButton *button = buttonWithImage({}, tag);
        add(button);
        setupTheTooltip(button);
    }
    add(divider(170));

    m_headingMenu = std::make_unique<QMenu>();
    const QList<std::pair<QString, int>> headings{
        {QStringLiteral("Convert to H1"), 1}, {QStringLiteral("Convert to H2"), 2},
        {QStringLiteral("Convert to H3"), 3}, {QStringLiteral("Convert to H4"), 4},
        {QStringLiteral("Convert to H5"), 5}, {QStringLiteral("Convert to H6"), 6},
        {QStringLiteral("Convert to Paragraph"), 0}};
    for (const auto &[key, level] : headings) {
        QAction *item = m_headingMenu->addAction(KPLLocalizedTitle(key));
        item->setData(level);
        connect(item, &QAction::triggered, this, [this, item] { convertHeadLevelAction(item); });
    }

    int nextDivider = 171;
    for (int n = 1; n <= 23; ++n) {
        if (n >= 9 && n <= 12) {
            continue;
        }
        if (n == 7 || n == 13 || n == 15 || n == 18 || n == 21) {
            add(divider(nextDivider++));
        }
        KPLToolbarButton *button = buttonWithImage({}, 100 + n);
        if (button->tag() == KPLToolbarItemTagHeadingMenu) {
            button->setMenu(m_headingMenu.get());
        }
        add(button);
        setupTheTooltip(button);
    }
    KPLToolbarButton *outline = buttonWithImage({}, KPLToolbarItemTagOutline);
    add(outline);
    m_shareBtn = buttonWithImage({}, KPLToolbarItemTagShare);
    add(m_shareBtn);
    setupTheTooltip(outline);
    setupTheTooltip(m_shareBtn);

    updateUIWithDarkMode(false);
}

void KPLToolbarViewController::setShareMenu(QMenu *menu)
{
    // The previous menu may be open (the accounts changed meanwhile): it goes once it has closed.
    MenuLifetime::deleteWhenClosed(m_shareMenu.release());
    m_shareMenu.reset(menu);
    m_shareBtn->setMenu(menu);
}

void KPLToolbarViewController::updateUIWithDarkMode(bool dark)
{
    m_isDarkMode = dark;
    static const QColor pressedTint = QColor::fromRgbF(0.52f, 0.52f, 0.52f, 1.0f);
    for (QWidget *item : std::as_const(m_items)) {
        const int tag = tagOfItem(item);
        auto *button = qobject_cast<KPLToolbarButton *>(item);
        if (!button) {
            static_cast<KPLToolbarDivider *>(item)->setPixmap(QPixmap::fromImage(toolbarImage(imageNameForTag(tag, dark))));
            continue;
        }
        button->setImage(toolbarImage(imageNameForTag(tag, dark)));
        // Pressed buttons keep the grey copy of the first (light) images.
        if (button->alternateImage().isNull() && !button->image().isNull()) {
            button->setAlternateImage(ImageExt::imageWithTintColor(button->image(), pressedTint));
        }
    }
    layoutButtons();
}

void KPLToolbarViewController::layoutButtons()
{
    QWidget *superview = parentWidget();
    if (!superview) {
        hide();
        return;
    }
    if (isHidden()) {
        show();
    }
    const int width = superview->width();
    int buttons = 0;
    int dividers = 0;
    for (QWidget *item : std::as_const(m_items)) {
        item->setHidden(false);
        qobject_cast<KPLToolbarButton *>(item) ? ++buttons : ++dividers;
    }
    const int hidden = hiddenItemCount(width, buttons, dividers);
    for (int i = 0; i < hidden; ++i) {
        const int tag = hideOrder().at(i);
        for (QWidget *item : std::as_const(m_items)) {
            if (tagOfItem(item) == tag) {
                item->setHidden(true);
            }
        }
    }

    // Buttons stand at the top of the bar, dividers one below.
    const int y = int((height() - 30) * 0.5 - 1);
    const int count = int(m_items.size());
    int placedButtons = 0;
    int placedDividers = 0;
    for (int i = 0; i < count; ++i) {
        QWidget *item = m_items.at(i);
        const bool isButton = qobject_cast<KPLToolbarButton *>(item) != nullptr;
        if (i >= count - 2) {
            item->move(width - 2 - kButtonWidth * (count - i), y);
            continue;
        }
        if (item->isHidden()) {
            continue;
        }
        const int x = 4 + kButtonWidth * placedButtons + kDividerWidth * placedDividers;
        item->move(x, isButton ? y : y + 1);
        isButton ? ++placedButtons : ++placedDividers;
    }
}

void KPLToolbarViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (parentWidget()) {
        layoutButtons();
    }
}

void KPLToolbarViewController::showShareMenu()
{
    buttonAction(m_shareBtn);
}

void KPLToolbarViewController::popUpMenuOfButton(KPLToolbarButton *button)
{
    QMenu *menu = button->menu();
    if (!menu) {
        return;
    }
    // Below the button's left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void KPLToolbarViewController::sendToTextView(const QString &selector, QObject *sender)
{
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    KPLEditorWrapViewController *area = controller ? controller->editorWrapViewVC() : nullptr;
    KPLEditorViewController *pane = area ? area->editorVC() : nullptr;
    KPLMDTextView *textView = pane ? pane->textView() : nullptr;
    if (textView && ActionDispatcher::answers(textView, selector)) {
        ActionDispatcher::sendAction(selector, sender, textView);
    }
}

void KPLToolbarViewController::buttonAction(KPLToolbarButton *sender)
{
    if (!sender) {
        return;
    }
    const int tag = sender->tag();
    if (tag == KPLToolbarItemTagHeadingMenu || tag == KPLToolbarItemTagShare) {
        popUpMenuOfButton(sender);
        return;
    }
    const QString command = textViewCommands().value(tag);
    if (!command.isEmpty()) {
        sendToTextView(command, sender);
        return;
    }
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    if (!controller) {
        return;
    }
    switch (tag) {
    case KPLToolbarItemTagToggleEditorOnly: controller->toggleShowPaneEditorOnly(sender); break;
    case KPLToolbarItemTagToggleEditorAndPreview: controller->toggleEditorAndPreviewViewMode(sender); break;
    case KPLToolbarItemTagToggleEditorOrPreview: controller->toggleEditorOnlyORPreviewOnlyMode(sender); break;
    case KPLToolbarItemTagInsertImage: controller->InsertPhotos(sender); break;
    case KPLToolbarItemTagOutline: controller->toggleShowOrHideOutlineView(sender); break;
    default: break;
    }
}

void KPLToolbarViewController::convertHeadLevelAction(QAction *item)
{
    const int level = item ? item->data().toInt() : 0;
    const QString command = level >= 1 && level <= 6 ? QStringLiteral("convertToH%1:").arg(level)
                                                      : QStringLiteral("convertToParagraph:");
    sendToTextView(command, item);
}
