#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLDocumentInfoViewController.h"

#include "app/KPLCustomTableRowView.h"
#include "app/KPLNoScrollScrollView.h"

#include "core/KPLFunctions.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIndentRole = Qt::UserRole + 1;

// Draws a heading shifted right by its indent, cut at the tail, its selection as a light tint.
class HeadingDelegate : public KPLCustomTableRowView
{
public:
    using KPLCustomTableRowView::KPLCustomTableRowView;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        KPLCustomTableRowView::initStyleOption(option, index);
        option->rect.adjust(index.data(kIndentRole).toInt(), 0, 0, 0);
        option->textElideMode = Qt::ElideRight;
    }
};

} // namespace

// The heading rows, drawn from the section's list as they are asked for, so a reload of
// thousands of headings costs no more than a reset.
class KPLDocumentExternalInfoViewController::HeadingModel : public QAbstractListModel
{
public:
    HeadingModel(KPLDocumentExternalInfoViewController *section) : QAbstractListModel(section), m_section(section) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_section->listContent().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_section->listContent().size()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return m_section->rowStyle(index.row()).title;
        case Qt::FontRole: {
            const RowStyle style = m_section->rowStyle(index.row());
            QFont font = m_section->font();
            font.setPixelSize(style.fontPx);
            font.setBold(style.bold);
            return font;
        }
        case Qt::ForegroundRole:
            return QBrush(m_section->rowStyle(index.row()).colour);
        case kIndentRole:
            return m_section->rowStyle(index.row()).indent;
        default:
            return {};
        }
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    KPLDocumentExternalInfoViewController *m_section;
};

namespace {

struct DisplayTypeItem {
    int tag;
    const char *key;
};
constexpr DisplayTypeItem kOverlay{0, "documentOutline/Overlay"};
constexpr DisplayTypeItem kFixedLeft{1, "documentOutline/Fixed to Left"};
constexpr DisplayTypeItem kFixedRight{2, "documentOutline/Fixed to Right"};

} // namespace

KPLDocumentExternalInfoViewController::KPLDocumentExternalInfoViewController(MyPreferences *prfs, QWidget *parent)
    : QWidget(parent), m_prfs(prfs ? prfs : MyPreferences::sharedInstance())
{
    // The usual system sizes: 11 small, 13 regular.
    m_titleSmallFontSize = 11 - 1;
    m_titleBigFontSize = 13 + 1;

    m_model = new HeadingModel(this);
    m_tableView = new QTableView(this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new HeadingDelegate(m_tableView));
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The table stands at the height of all its rows in a scroll view that scrolls only when the
    // table may scroll by itself (never): the wheel over it scrolls the info pane instead.
    m_tableViewScrollView = new KPLNoScrollScrollView(this);
    m_tableViewScrollView->setFrameShape(QFrame::NoFrame);
    m_tableViewScrollView->setWidgetResizable(true);
    m_tableViewScrollView->setWidget(m_tableView);
    m_tableViewScrollView->setIsScrollViewCanScroll(m_isTableViewScrollable);
    m_tableViewScrollView->viewport()->setAutoFillBackground(false);
    m_tableView->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_tableView->setPalette(palette);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });

    m_lbWordsCharacters = new QLabel(this);
    m_btnDisplayType = new QToolButton(this);
    m_btnDisplayType->setText(QStringLiteral("⋯"));
    m_btnDisplayType->setAutoRaise(true);
    m_menu = new QMenu(m_btnDisplayType);
    connect(m_btnDisplayType, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_btnDisplayType->mapToGlobal(QPoint(0, m_btnDisplayType->height()))); });

    // The counts head the section, so a long outline never hides them below the pane's edge,
    // and they take a second line rather than being cut where the pane is narrow.
    m_lbWordsCharacters->setWordWrap(true);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 8, 0);
    top->addWidget(m_lbWordsCharacters, 1);
    top->addWidget(m_btnDisplayType, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(m_tableViewScrollView, 1);
    updateWords(0, 0);

    NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification, m_prfs,
                                                    [this](const Notification &) { preferencesChanged(); });
    m_prfsIsDarkMode = m_prfs->isDarkThemes();
    m_prfsOutlineDisplayType = m_prfs->documentOutlineDisplayType();
    updateUIWithDarkMode(m_prfsIsDarkMode);
    updateDisplayTypeMenu();
}

void KPLDocumentExternalInfoViewController::reloadListData()
{
    fillRows();
    NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, this);
}

double KPLDocumentExternalInfoViewController::viewContentHeight() const
{
    return double(float(m_listContent.size()) * float(kRowHeight) + float(kFixedHeight));
}

void KPLDocumentExternalInfoViewController::updateWords(quint64 words, quint64 characters)
{
    QString format = KPLLocalizedString(QStringLiteral("Words: %ld      Characters: %ld"));
    const qsizetype first = format.indexOf(QStringLiteral("%ld"));
    if (first >= 0) {
        format.replace(first, 3, QString::number(words));
        const qsizetype second = format.indexOf(QStringLiteral("%ld"), first + QString::number(words).size());
        if (second >= 0) {
            format.replace(second, 3, QString::number(characters));
        }
    }
    m_lbWordsCharacters->setText(format);
}

QString KPLDocumentExternalInfoViewController::wordsCharactersText() const
{
    return m_lbWordsCharacters->text();
}

void KPLDocumentExternalInfoViewController::updateUIWithDarkMode(bool dark)
{
    m_isDarkThemes = dark;
    fillRows();
}

int KPLDocumentExternalInfoViewController::titleFontPixelSize(int level, int systemSmall, int systemRegular)
{
    const double small = systemSmall - 1;
    const double big = systemRegular + 1;
    if (level >= 5) {
        return int(small);
    }
    return qRound(small + (5 - level) * (big - small) * 0.25);
}

QColor KPLDocumentExternalInfoViewController::titleTextColorByColor(const QColor &color, int level)
{
    const QColor rgb = color.toRgb();
    const double d = (level - 1) * 0.07;
    auto grade = [d](double c) { return qBound(0.0, c > 0.5 ? c - d : c + d, 1.0); };
    return QColor::fromRgbF(float(grade(rgb.redF())), float(grade(rgb.greenF())), float(grade(rgb.blueF())), 1.0f);
}

KPLDocumentExternalInfoViewController::RowStyle KPLDocumentExternalInfoViewController::rowStyle(int row) const
{
    RowStyle style;
    if (row < 0 || row >= m_listContent.size()) {
        return style;
    }
    const DocOutlineItem &item = m_listContent.at(row);
    // The title is the heading's own line: its line break, and the underline of a setext
    // heading, are not part of it. The marks go once the line stands alone, so that a closed
    // heading loses its closing "#"s too.
    QString line = item.title;
    const qsizetype lineEnd = line.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0) {
        line.truncate(lineEnd);
    }
    while (line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    style.title = StringExt::documentTitleRemoveMark(line);
    style.level = item.level;
    style.fontPx = titleFontPixelSize(item.level, int(m_titleSmallFontSize) + 1, int(m_titleBigFontSize) - 1);
    style.bold = item.level <= 2;
    style.indent = int(item.level * m_titleBigFontSize);
    const double grey = m_isDarkThemes && isSystemAtLeast10_10() ? 0.92 : 0.24;
    style.colour = titleTextColorByColor(QColor::fromRgbF(float(grey), float(grey), float(grey)), item.level);
    return style;
}

void KPLDocumentExternalInfoViewController::fillRows()
{
    m_reloading = true;
    m_model->reset();
    m_tableView->setMinimumHeight(int(m_listContent.size()) * kRowHeight);
    m_reloading = false;
}

void KPLDocumentExternalInfoViewController::updateDisplayTypeMenu()
{
    m_menu->clear();
    QList<DisplayTypeItem> items;
    switch (m_prfsOutlineDisplayType) {
    case 1:
        items = {kOverlay, kFixedRight};
        break;
    case 2:
        items = {kOverlay, kFixedLeft};
        break;
    default:
        items = {kFixedLeft, kFixedRight};
        break;
    }
    for (const DisplayTypeItem &entry : items) {
        QAction *action = m_menu->addAction(KPLLocalizedTitle(QString::fromLatin1(entry.key)));
        action->setData(entry.tag);
        const int tag = entry.tag;
        connect(action, &QAction::triggered, this, [this, tag] { m_prfs->setDocumentOutlineDisplayType(tag); });
    }
}

void KPLDocumentExternalInfoViewController::preferencesChanged()
{
    if (m_prfs->isDarkThemes() != m_prfsIsDarkMode) {
        m_prfsIsDarkMode = m_prfs->isDarkThemes();
        updateUIWithDarkMode(m_prfsIsDarkMode);
    }
    if (m_prfs->documentOutlineDisplayType() != m_prfsOutlineDisplayType) {
        m_prfsOutlineDisplayType = m_prfs->documentOutlineDisplayType();
        updateDisplayTypeMenu();
    }
}

void KPLDocumentExternalInfoViewController::selectionChanged()
{
    // Only a user's choice in the table counts, not a selection left by reloading.
    if (m_reloading || !m_tableView->hasFocus()) {
        return;
    }
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const int row = rows.first().row();
    if (row >= m_listContent.size()) {
        return;
    }
    NotificationCenter::defaultCenter().post(kKPLDocumentExternalInfoViewControllerTitleDidClicked, this,
                                             {{QStringLiteral("data"), m_listContent.at(row).toVariantMap()},
                                              {QStringLiteral("row"), row}});
}

void KPLDocumentExternalInfoViewController::keyPressEvent(QKeyEvent *event)
{
    // Keys the table leaves end here, without passing on.
    event->accept();
}
