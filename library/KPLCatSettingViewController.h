#pragma once

#include "editor/KPLCatSettingViewControllerInterface.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class KPLDBManager;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStandardItem;
class QStandardItemModel;
class QStringListModel;
class QTreeView;

// The settings popup of a library document: the categories it belongs to (a tree of check
// boxes), its tags (a comma-separated line with a completer and one button per known tag), its
// HTML file name for site building (checked against the other names of its sites), its article
// date and whether it is a site page. Every change is one write to the library database at once;
// closing the popup neither confirms nor undoes anything.
class KPLCatSettingViewController : public QWidget, public KPLCatSettingViewControllerInterface
{
    Q_OBJECT
public:
    static constexpr int kTagsViewWidth = 260;
    static constexpr int kTagsViewMinHeight = 80;

    explicit KPLCatSettingViewController(QWidget *parent = nullptr);
    ~KPLCatSettingViewController() override;

    void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) override;
    bool isDataChnaged() const override { return m_isDataChnaged; }
    QWidget *view() override { return this; }
    void showRelativeToRect(const QRect &rect, QWidget *anchor, std::function<void()> closed) override;

    QUrl libURL() const { return m_libURL; }
    qint64 docUUID() const { return m_docUUID; }
    // Writes to the database made since creation.
    int commits() const { return m_commits; }

    // The category rows: check box state and whether the row is expanded, by category id.
    struct CatRow {
        qint64 uuid = 0;
        bool checked = false;
        bool expanded = false;
    };
    QList<CatRow> catRows() const;
    // Checks or clears the category's box as a click does; false for an unknown category.
    bool setCategoryChecked(qint64 uuid, bool checked);
    // Clicks the tag button titled `name`; false when there is none.
    bool clickTagButton(const QString &name);

    QTreeView *outlineView() const { return m_outlineView; }
    QLineEdit *tbTags() const { return m_tbTags; }
    QLineEdit *tbFileName() const { return m_tbFileName; }
    QDateTimeEdit *dateArtDatePicker() const { return m_dateArtDatePicker; }
    QCheckBox *checkboxIsPage() const { return m_checkboxIsPage; }
    QLabel *lbErrorMsg() const { return m_lbErrorMsg; }
    QWidget *tagsView() const { return m_tagsView; }
    QList<QPushButton *> tagButtons() const;

    // The tag names of a comma-separated line: trimmed, empty and repeated names dropped.
    static QStringList tagNamesFromText(const QString &text);

    void saveDocumentTagsData();
    void saveDocumentAttributeData();

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUIData();
    void translateUI();
    void setupTagsViewTags();
    void saveDocumentCatsData(QStandardItem *item);
    void tagButtonClickAction(const QString &name);
    // Return in the tags field: the tags typed are saved and the field is ready for a new one.
    void startNewTag();
    void readyForANewTag();
    void docNameTextDidChange();
    void checkDocNameIsExist();
    void fillCategories();

    QUrl m_libURL;
    qint64 m_docUUID = 0;
    std::shared_ptr<KPLDBManager> m_dbManager;
    QHash<qint64, bool> m_dicDocCatsIIDS;
    bool m_isDataChnaged = false;
    bool m_loading = false;
    int m_commits = 0;
    // The date a date change saves; the picker's own date for every other save.
    QDateTime m_datePickerChanggingDate;

    QStandardItemModel *m_catModel = nullptr;
    QTreeView *m_outlineView = nullptr;
    QLineEdit *m_tbTags = nullptr;
    QStringListModel *m_tagCompletions = nullptr;
    QLineEdit *m_tbFileName = nullptr;
    QDateTimeEdit *m_dateArtDatePicker = nullptr;
    QCheckBox *m_checkboxIsPage = nullptr;
    QLabel *m_lbErrorMsg = nullptr;
    QScrollArea *m_chooseTagsScrollView = nullptr;
    QWidget *m_tagsView = nullptr;
    QLabel *m_tranCategories = nullptr;
    QLabel *m_tranTags = nullptr;
    QLabel *m_tranChooseTags = nullptr;
    QLabel *m_tranHTMLFileName = nullptr;
    QLabel *m_tranDate = nullptr;
    std::function<void()> m_closed;
};
