#include "library/KPLCatSettingViewController.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "core/LocalizedStrings.h"
#include "library/KPLCustomOutlineView.h"
#include "core/LocalizedTitle.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLDBTag.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kUuidRole = Qt::UserRole + 1;

// Completes the tag being typed after the last comma, keeping the ones before it.
class TagCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    QStringList splitPath(const QString &path) const override
    {
        return {path.section(QLatin1Char(','), -1).trimmed()};
    }
    QString pathFromIndex(const QModelIndex &index) const override
    {
        const QString done = widget() ? static_cast<QLineEdit *>(widget())->text() : QString();
        const qsizetype comma = done.lastIndexOf(QLatin1Char(','));
        const QString name = QCompleter::pathFromIndex(index);
        return comma < 0 ? name : done.left(comma + 1) + QLatin1Char(' ') + name;
    }
};

void addCategoryRows(QStandardItem *parent, const QList<KPLCatTreeItemPtr> &nodes,
                     QHash<qint64, QStandardItem *> *byId)
{
    for (const KPLCatTreeItemPtr &node : nodes) {
        auto *item = new QStandardItem(node->name());
        item->setCheckable(true);
        item->setEditable(false);
        item->setSelectable(false);
        item->setData(node->uuid(), kUuidRole);
        byId->insert(node->uuid(), item);
        parent->appendRow(item);
        addCategoryRows(item, node->childNodes(), byId);
    }
}

} // namespace

KPLCatSettingViewController::KPLCatSettingViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KPLCatSettingViewController"));
    m_tranCategories = new QLabel(this);
    m_catModel = new QStandardItemModel(this);
    m_outlineView = new KPLCustomOutlineView(this);
    m_outlineView->setModel(m_catModel);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setSelectionMode(QAbstractItemView::NoSelection);
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setFixedHeight(150);
    QPalette clear = m_outlineView->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_outlineView->setPalette(clear);
    connect(m_catModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (!m_loading && item->isCheckable()) {
            saveDocumentCatsData(item);
        }
    });

    m_tranTags = new QLabel(this);
    m_tbTags = new QLineEdit(this);
    m_tagCompletions = new QStringListModel(this);
    auto *completer = new TagCompleter(m_tagCompletions, m_tbTags);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_tbTags->setCompleter(completer);
    connect(m_tbTags, &QLineEdit::editingFinished, this, [this] {
        if (!m_loading && m_tbTags->isModified()) {
            m_tbTags->setModified(false);
            saveDocumentTagsData();
        }
    });
    // Return adds the tag typed: the tags are saved, and typing goes on with a new one.
    connect(m_tbTags, &QLineEdit::returnPressed, this, [this] { startNewTag(); });
    // The field that is there to be typed in when the popup opens.
    setFocusProxy(m_tbTags);
    m_tbTags->installEventFilter(this);

    m_tranChooseTags = new QLabel(this);
    m_chooseTagsScrollView = new QScrollArea(this);
    m_chooseTagsScrollView->setFrameShape(QFrame::NoFrame);
    m_chooseTagsScrollView->setWidgetResizable(false);
    m_chooseTagsScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chooseTagsScrollView->setFixedHeight(90);
    m_tagsView = new QWidget;
    m_tagsView->resize(kTagsViewWidth, 90);
    m_chooseTagsScrollView->setWidget(m_tagsView);

    m_tranHTMLFileName = new QLabel(this);
    m_tbFileName = new QLineEdit(this);
    connect(m_tbFileName, &QLineEdit::textChanged, this, [this] {
        if (!m_loading) {
            docNameTextDidChange();
        }
    });
    m_lbErrorMsg = new QLabel(this);
    QPalette red = m_lbErrorMsg->palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    m_lbErrorMsg->setPalette(red);

    m_tranDate = new QLabel(this);
    m_dateArtDatePicker = new QDateTimeEdit(this);
    m_dateArtDatePicker->setCalendarPopup(true);
    m_dateArtDatePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    connect(m_dateArtDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &date) {
        if (m_loading) {
            return;
        }
        m_datePickerChanggingDate = date;
        saveDocumentAttributeData();
        m_datePickerChanggingDate = QDateTime();
        m_isDataChnaged = true;
    });
    m_checkboxIsPage = new QCheckBox(this);
    connect(m_checkboxIsPage, &QCheckBox::toggled, this, [this] {
        if (!m_loading) {
            saveDocumentAttributeData();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_tranCategories);
    layout->addWidget(m_outlineView);
    layout->addWidget(m_tranTags);
    layout->addWidget(m_tbTags);
    layout->addWidget(m_tranChooseTags);
    layout->addWidget(m_chooseTagsScrollView);
    layout->addWidget(m_tranHTMLFileName);
    layout->addWidget(m_tbFileName);
    layout->addWidget(m_lbErrorMsg);
    layout->addWidget(m_tranDate);
    layout->addWidget(m_dateArtDatePicker);
    layout->addWidget(m_checkboxIsPage);
    setFixedWidth(kTagsViewWidth + 24 + 16);
    translateUI();
}

KPLCatSettingViewController::~KPLCatSettingViewController() = default;

void KPLCatSettingViewController::translateUI()
{
    m_tranCategories->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranCategories")));
    m_tranTags->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranTags")));
    m_tranChooseTags->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranChooseTags")));
    m_tranHTMLFileName->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranHTMLFileName")));
    m_tranDate->setText(KPLLocalizedString(QStringLiteral("CatEdit/tranDate")));
    m_checkboxIsPage->setText(KPLLocalizedTitle(QStringLiteral("CatEdit/tranIsPage")));
}

void KPLCatSettingViewController::setupDataWithLibURL(const QUrl &libURL, qint64 docUUID)
{
    m_libURL = libURL;
    m_docUUID = docUUID;
    if (!m_libURL.isEmpty() && m_docUUID != 0) {
        setupUIData();
    }
    m_isDataChnaged = false;
}

void KPLCatSettingViewController::showRelativeToRect(const QRect &rect, QWidget *anchor, std::function<void()> closed)
{
    m_closed = std::move(closed);
    setParent(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint);
    adjustSize();
    const QPoint below = anchor ? anchor->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1)) : rect.bottomLeft();
    move(below);
    show();
    setFocus(Qt::PopupFocusReason);
}

void KPLCatSettingViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_closed && isWindow()) {
        auto closed = std::move(m_closed);
        m_closed = nullptr;
        closed();
    }
}

void KPLCatSettingViewController::fillCategories()
{
    m_catModel->clear();
    QHash<qint64, QStandardItem *> byId;
    addCategoryRows(m_catModel->invisibleRootItem(), m_dbManager ? m_dbManager->getAllItemDBCatTree() : QList<KPLCatTreeItemPtr>{},
                    &byId);
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        it.value()->setCheckState(m_dicDocCatsIIDS.value(it.key()) ? Qt::Checked : Qt::Unchecked);
    }
    // Every checked category and the whole path to it are open.
    for (auto it = m_dicDocCatsIIDS.cbegin(); it != m_dicDocCatsIIDS.cend(); ++it) {
        if (!it.value()) {
            continue;
        }
        for (QStandardItem *item = byId.value(it.key()); item; item = item->parent()) {
            m_outlineView->expand(item->index());
        }
    }
}

void KPLCatSettingViewController::setupUIData()
{
    m_loading = true;
    LibraryRegistry *libraries = AppOwners::ofRunningApplication().libraries;
    m_dbManager = libraries ? libraries->libraryModeDBManagerByURL(m_libURL) : nullptr;
    m_dicDocCatsIIDS.clear();
    if (m_dbManager) {
        for (const qint64 id : m_dbManager->articleCatsIIDSByArticleUUID(m_docUUID)) {
            m_dicDocCatsIIDS.insert(id, true);
        }
    }
    fillCategories();

    const std::optional<KPLDBArticle> article =
        m_dbManager ? m_dbManager->itemDBArticleWithUUID(m_docUUID) : std::optional<KPLDBArticle>{};
    m_tbFileName->setText(article ? article->docName() : QString());
    m_checkboxIsPage->setChecked(article && article->type() == 1);
    m_dateArtDatePicker->setDateTime(article ? article->dateArtNSDate() : QDateTime());
    m_tbTags->setText(m_dbManager ? m_dbManager->articleTagsNamesByArticleUUID(m_docUUID).join(QStringLiteral(", "))
                                  : QString());
    m_tbTags->setModified(false);
    QStringList known;
    if (m_dbManager) {
        for (const KPLDBTag &tag : m_dbManager->getAllDbTags()) {
            known << tag.name();
        }
    }
    m_tagCompletions->setStringList(known);
    checkDocNameIsExist();
    m_loading = false;
    setupTagsViewTags();
}

void KPLCatSettingViewController::setupTagsViewTags()
{
    qDeleteAll(m_tagsView->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly));
    const int width = kTagsViewWidth;
    int x = 1;
    int y = 4;
    int bottom = 0;
    const QList<KPLDBTag> tags = m_dbManager ? m_dbManager->getAllDbTags() : QList<KPLDBTag>{};
    for (const KPLDBTag &tag : tags) {
        auto *button = new QPushButton(tag.name(), m_tagsView);
        button->setFlat(false);
        button->setFocusPolicy(Qt::NoFocus);
        const QSize size = button->sizeHint() + QSize(4, 0);
        button->resize(size);
        if (x + size.width() > width) {
            x = 1;
            y = y + size.height() + 4;
        }
        button->move(x, y);
        x = x + size.width() + 4;
        bottom = qMax(bottom, y + size.height());
        const QString name = tag.name();
        connect(button, &QPushButton::clicked, this, [this, name] { tagButtonClickAction(name); });
        button->show();
    }
    m_tagsView->resize(width, qMax(kTagsViewMinHeight, bottom));
}

QList<QPushButton *> KPLCatSettingViewController::tagButtons() const
{
    return m_tagsView->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
}

QList<KPLCatSettingViewController::CatRow> KPLCatSettingViewController::catRows() const
{
    QList<CatRow> rows;
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int i = 0; i < parent->rowCount(); ++i) {
            QStandardItem *item = parent->child(i);
            rows.append({item->data(kUuidRole).toLongLong(), item->checkState() == Qt::Checked,
                         m_outlineView->isExpanded(item->index())});
            walk(item);
        }
    };
    walk(m_catModel->invisibleRootItem());
    return rows;
}

bool KPLCatSettingViewController::setCategoryChecked(qint64 uuid, bool checked)
{
    const QModelIndexList found =
        m_catModel->match(m_catModel->index(0, 0), kUuidRole, uuid, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) {
        return false;
    }
    m_catModel->itemFromIndex(found.first())->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool KPLCatSettingViewController::clickTagButton(const QString &name)
{
    for (QPushButton *button : tagButtons()) {
        if (button->text() == name) {
            button->click();
            return true;
        }
    }
    return false;
}

void KPLCatSettingViewController::saveDocumentCatsData(QStandardItem *item)
{
    m_dicDocCatsIIDS.insert(item->data(kUuidRole).toLongLong(), item->checkState() == Qt::Checked);
    QList<qint64> ids;
    for (auto it = m_dicDocCatsIIDS.cbegin(); it != m_dicDocCatsIIDS.cend(); ++it) {
        if (it.value()) {
            ids << it.key();
        }
    }
    std::sort(ids.begin(), ids.end());
    if (m_dbManager) {
        m_dbManager->updateDBArticleWithCatIIDS(m_docUUID, ids);
        ++m_commits;
    }
    m_isDataChnaged = true;
}

QStringList KPLCatSettingViewController::tagNamesFromText(const QString &text)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}

void KPLCatSettingViewController::startNewTag()
{
    if (!m_loading && m_tbTags->isModified()) {
        saveDocumentTagsData();
    }
    readyForANewTag();
}

void KPLCatSettingViewController::readyForANewTag()
{
    // The tags so far, each followed by a comma: what is typed next is a tag of its own.
    const QStringList names = tagNamesFromText(m_tbTags->text());
    m_tbTags->setText(names.isEmpty() ? QString() : names.join(QStringLiteral(", ")) + QStringLiteral(", "));
    m_tbTags->setModified(false);
    m_tbTags->end(false);
}

bool KPLCatSettingViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tbTags && event->type() == QEvent::FocusIn && !m_tbTags->isModified()) {
        readyForANewTag();
    }
    return QWidget::eventFilter(watched, event);
}

void KPLCatSettingViewController::tagButtonClickAction(const QString &name)
{
    QStringList names = tagNamesFromText(m_tbTags->text());
    names.removeAll(name);
    names.append(name);
    m_tbTags->setText(names.join(QStringLiteral(", ")));
    saveDocumentTagsData();
}

void KPLCatSettingViewController::saveDocumentTagsData()
{
    const QStringList names = tagNamesFromText(m_tbTags->text());
    if (m_dbManager) {
        m_dbManager->updateDBArticleWithTagNames(m_docUUID, names);
        ++m_commits;
    }
    m_isDataChnaged = true;
}

void KPLCatSettingViewController::saveDocumentAttributeData()
{
    if (!m_dbManager) {
        return;
    }
    std::optional<KPLDBArticle> article = m_dbManager->itemDBArticleWithUUID(m_docUUID);
    if (!article) {
        return;
    }
    const QDateTime date =
        m_datePickerChanggingDate.isValid() ? m_datePickerChanggingDate : m_dateArtDatePicker->dateTime();
    article->setDocName(m_tbFileName->text());
    article->setDateArt(date.toSecsSinceEpoch());
    article->setType(m_checkboxIsPage->isChecked() ? 1 : 0);
    m_dbManager->saveItemDBArticle(*article);
    ++m_commits;
}

void KPLCatSettingViewController::docNameTextDidChange()
{
    saveDocumentAttributeData();
    checkDocNameIsExist();
}

void KPLCatSettingViewController::checkDocNameIsExist()
{
    const QString name = m_tbFileName->text();
    if (name.isEmpty() || !m_dbManager) {
        m_lbErrorMsg->clear();
        return;
    }
    bool taken = false;
    for (const qint64 cat : m_dbManager->articleCatsIIDSByArticleUUID(m_docUUID)) {
        if (m_dbManager->checkDBCatDocNameIsExist(name, cat)) {
            taken = true;
            break;
        }
    }
    if (taken) {
        m_lbErrorMsg->setText(KPLLocalizedString(QStringLiteral("This HTML file name is existed!")));
    } else {
        m_lbErrorMsg->clear();
    }
}
