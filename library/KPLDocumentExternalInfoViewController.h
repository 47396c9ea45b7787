#pragma once

#include "editor/DocOutlineItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class MyPreferences;
class KPLNoScrollScrollView;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;

// Posted (object: the section; user info "data": the heading's DocOutlineItem as a dictionary,
// "row": its row) when the user selects a heading in the outline.
inline const QString kKPLDocumentExternalInfoViewControllerTitleDidClicked =
    QStringLiteral("kKPLDocumentExternalInfoViewControllerTitleDidClicked");

// The top section of the document info pane, shown for every document: the document's headings
// as an indented table graded by level, one line with the word and character counts, and the
// button whose menu moves the info pane between the popup and a column beside the editor.
class KPLDocumentExternalInfoViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kFixedHeight = 70;

    // `prfs` defaults to the shared settings object.
    explicit KPLDocumentExternalInfoViewController(MyPreferences *prfs = nullptr, QWidget *parent = nullptr);

    // The headings, sorted by start; reloadListData() shows them.
    void setListContent(const QList<DocOutlineItem> &items) { m_listContent = items; }
    const QList<DocOutlineItem> &listContent() const { return m_listContent; }
    // Rebuilds the rows and posts kKPLLibraryInfoPanelHeightDidChangedNotification.
    void reloadListData();
    // rows x 22 + 70.
    double viewContentHeight() const;

    void updateWords(quint64 words, quint64 characters);
    QString wordsCharactersText() const;

    void updateUIWithDarkMode(bool dark);
    bool isDarkThemes() const { return m_isDarkThemes; }

    // The display-mode menu: the two modes other than the current one, each carrying its mode.
    QMenu *displayTypeMenu() const { return m_menu; }
    QToolButton *displayTypeButton() const { return m_btnDisplayType; }
    QTableView *tableView() const { return m_tableView; }
    // The table's scroll view; it never scrolls (the table is as high as its rows).
    KPLNoScrollScrollView *tableViewScrollView() const { return m_tableViewScrollView; }

    // How a heading row is drawn.
    struct RowStyle {
        QString title; // shown, leading "#" marks removed
        int level = 1;
        int fontPx = 0;
        bool bold = false;
        int indent = 0; // pixels
        QColor colour;
    };
    RowStyle rowStyle(int row) const;

    // The title font size for a heading level, given the system's small and regular sizes.
    static int titleFontPixelSize(int level, int systemSmall = 11, int systemRegular = 13);
    // Moves a grey toward the middle by 0.07 per level below 1.
    static QColor titleTextColorByColor(const QColor &color, int level);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateDisplayTypeMenu();
    void preferencesChanged();
    void selectionChanged();
    void fillRows();

    MyPreferences *m_prfs = nullptr;
    QList<DocOutlineItem> m_listContent;
    QTableView *m_tableView = nullptr;
    KPLNoScrollScrollView *m_tableViewScrollView = nullptr;
    // Whether the table's scroll view scrolls by the wheel: nothing sets it.
    bool m_isTableViewScrollable = false;
    class HeadingModel;
    HeadingModel *m_model = nullptr;
    QLabel *m_lbWordsCharacters = nullptr;
    QToolButton *m_btnDisplayType = nullptr;
    QMenu *m_menu = nullptr;
    bool m_isDarkThemes = false;
    bool m_prfsIsDarkMode = false;
    qint64 m_prfsOutlineDisplayType = 0;
    double m_titleSmallFontSize = 10;
    double m_titleBigFontSize = 14;
    bool m_reloading = false;
};
