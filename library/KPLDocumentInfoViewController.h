#pragma once

#include <QAtomicInteger>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "editor/DocOutlineItem.h"

class KPLBaseWindowController;
class KPLDocument;
class KPLDocumentExternalInfoViewController;
class QScrollArea;

// Posted (object: the section, no user info) by a section of the info pane whose wanted height
// changed, so that the pane lays its sections out again.
inline const QString kKPLLibraryInfoPanelHeightDidChangedNotification =
    QStringLiteral("kKPLLibraryInfoPanelHeightDidChangedNotification");

// The document info pane of a main window, docked beside the editor or shown in a popup: a
// scrolling column with the current document's outline and word count. It follows the editor's
// info notifications for the window's current document and turns a click on a heading into a
// jump in the editor, or in the preview when only the preview shows.
class KPLDocumentInfoViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 270;
    static constexpr int kSectionGap = 20;

    explicit KPLDocumentInfoViewController(QWidget *parent = nullptr);
    ~KPLDocumentInfoViewController() override;

    KPLBaseWindowController *winCtl() const;
    void setWinCtl(KPLBaseWindowController *controller);
    void updateUIWithDarkMode(bool dark);

    KPLDocumentExternalInfoViewController *docExtInfoVC() const { return m_docExtInfoVC; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *outlineContainer() const { return m_outlineContainer; }
    // The column's height: the visible sections with a gap after each.
    int columnHeight() const;

    void updateOutlineData();
    void updateWordsAndCharacters();
    void libraryAllExtViewHeightDidChanged();

    // Counts finished since creation (for tools and tests waiting on the worker).
    int finishedCounts() const { return m_finishedCounts; }

private:
    KPLDocument *theDoc() const;
    bool isTheDoc(const QVariant &doc) const;
    void jumpToHeading(const QVariantMap &userInfo);
    void startCount();

    QPointer<KPLBaseWindowController> m_winCtl;
    KPLDocumentExternalInfoViewController *m_docExtInfoVC = nullptr;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_outlineContainer = nullptr;
    QList<DocOutlineItem> m_outlineDataArr;
    bool m_hasOutline = false;
    double m_v1InfoHeight = 0;
    bool m_countRunning = false;
    bool m_countPending = false;
    int m_finishedCounts = 0;
};
