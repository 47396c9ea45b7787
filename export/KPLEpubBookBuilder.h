#pragma once

#include "export/EpubXhtml.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class KPLDBManager;
class KPLLibraryListDataItem;
class SqlConnection;
using KPLLibraryListDataItemPtr = std::shared_ptr<KPLLibraryListDataItem>;

// Makes an EPUB 2.0 book of library documents: renders each document to an XHTML page, writes
// the package files (container, OPF package, NCX table of contents, contents page, cover page and
// picture, style sheet, the pages' media and the pictures of their formulas) into a work folder,
// and zips that folder into the book file, which a finished book replaces at once.
//
// EPUB 2 pages run no scripts, so a formula can't be typeset by the reader: the builder has each
// page's formulas typeset (`mathTypesetter`) and shows each as an SVG picture, its TeX as the
// picture's alternative text. A formula that could not be typeset stays TeX text.
//
// A builder gets everything it needs when it is made and then runs on any thread, one book per
// object; it reads the library through a connection of its own. Books are built one at a time in
// the process, as they share the work folder.
class KPLEpubBookBuilder
{
public:
    // What the book is made of.
    enum ExportType {
        ExportDocument = 0,  // `documentUUID`
        ExportListItems = 1, // `listItems`, in their order
        ExportCategory = 2,  // `categoryUUID` with all its sub-categories
    };

    // Typesets the formulas of one page: an SVG document per formula, in order, or an empty string
    // for one that could not be typeset. Called on the builder's thread.
    using MathTypesetter = std::function<QStringList(const QList<EpubXhtml::Formula> &formulas)>;

    struct Options {
        int exportType = ExportDocument;
        qint64 documentUUID = 0;
        // Rows of the builder's own (not shared with a list).
        QList<KPLLibraryListDataItemPtr> listItems;
        qint64 categoryUUID = 0;
        // The library: its manager (null when there is none) and its docs folder.
        std::shared_ptr<KPLDBManager> dbManager;
        QString libraryDocsPath;
        // The folder the book's files are put together in (emptied first) and the book file.
        QString workFolder;
        QString bookPath;
        // The book's style sheet.
        QString styleSheetPath;
        // Typesets the formulas of pages with math; none: formulas stay TeX text.
        MathTypesetter mathTypesetter;
        // The language tag of the book and its pages.
        QString language = QStringLiteral("en");
        // Rendering settings.
        bool isNewlineBR = false;
        bool isEnableMath = true;
    };

    struct Result {
        // Pages made of documents (the contents and title pages not counted).
        int pages = 0;
        // The book file was written.
        bool ok = false;
        // Why no book was written (a localised sentence); empty when one was.
        QString error;
        // What the book lacks: documents that could not be read, media that could not be copied.
        QStringList problems;
        bool hasMath = false;
    };

    explicit KPLEpubBookBuilder(Options options);
    ~KPLEpubBookBuilder();

    // Builds the book with this name, author and cover (drawn from name and author when null).
    // A book without pages is not zipped: `error` says so and an earlier book file stays.
    Result buildEpubBookWithName(const QString &name, const QString &author, const QImage &cover);

    // ---- Pieces ----
    // The text escaped for XML, once: &, <, >, " and '.
    static QString epubSafeTitleWithString(const QString &string);
    // The manifest media type of a lower-case file extension.
    static QString mediaTypeWithFileExt(const QString &ext);
    // A manifest href of a path relative to the book's root: percent-encoded as a URL path.
    static QString manifestHref(const QString &relativePath);
    // The rows ordered by a list order (KPLListOrderType; other values: newest added first).
    // Rows of equal keys keep their order.
    static void sortListItems(QList<KPLLibraryListDataItemPtr> &items, quint64 sortType);
    // One XHTML page: `content` rendered (isMarkdown) or taken as body, its formulas typeset as
    // pictures in the book's "math" folder. `isMath` (may be null) is set when the page has math;
    // `isScript` is left alone.
    QString htmlPageStringWidthTitle(const QString &title, const QString &content, bool isMarkdown, bool *isScript,
                                     bool *isMath);
    // The cover as JPEG bytes (quality 99; transparency over white).
    static QByteArray coverJpegData(const QImage &cover);
    // The language tag of books: the first UI language of the system as a BCP 47 name, "en" when
    // there is none.
    static QString bookLanguage();

private:
    struct CategoryNode;

    bool buildHtmlPageWithItem(const KPLLibraryListDataItem &item);
    // A document's title as the book shows it, for its entries and its page's title: its Markdown
    // read as the page's heading (a link its text, a picture its alternative text, a formula its
    // TeX); "Untitled" when nothing shows.
    QString titleAsShown(const QString &title) const;
    // A document as a problem names it: its title as the book shows it, cut after 40 characters (a
    // title is the whole first line, which may be a paragraph of formulas).
    QString problemName(const QString &title) const;
    // The body of a page: the Markdown rendered as XHTML with its formulas typeset.
    QString pageBody(const QString &markdown, bool *isMath);
    // Links to what the book doesn't hold become text: a file or page outside the book, or a
    // fragment that names no element of its page. Web and mail addresses stay. Pictures the book
    // doesn't hold (web addresses, missing files) give way to their alternative text.
    void keepOnlyLinksIntoTheBook();
    bool isLinkIntoTheBook(const QString &pageName, const QString &href) const;
    bool isPictureOfTheBook(const QString &src) const;
    // The documents of the category as rows with their titles, in the book's order.
    QList<KPLLibraryListDataItemPtr> listDataItemByCatItem(const CategoryNode &cat, quint64 sortType);
    // Reads the category's sub-tree with the documents of each category and the book's order;
    // false when the library can't be read. A category not in the library gets the id 0.
    bool readCategoryTree(CategoryNode *root, quint64 *sortType);
    void buildEpubDataWithCat(const CategoryNode &cat, quint64 sortType);
    void buildPages();
    void buildCategoryPages();
    // The body with its formulas shown as typeset pictures, each written to the "math" folder.
    QString bodyWithTypesetFormulas(const QString &body);
    QString manifestItemsOfFolder(const QString &folder, int *counter) const;
    bool writeWorkFile(const QString &relative, const QByteArray &bytes);
    bool writeTextFile(const QString &relative, const QString &text);
    void problem(const QString &text);
    void clearWorkFolder();
    SqlConnection *connection();

    Options m_options;
    std::unique_ptr<SqlConnection> m_connection;
    bool m_connectionFailed = false;

    int m_playOrder = 1;
    int m_bookReadPageOrder = 1;
    int m_formulaPictures = 0;
    QString m_pageTitleText; // the page being made, as a problem names it
    bool m_isHaveLaTeX = false;
    QString m_epubTocNcxFileString;
    QString m_epubSummaryPageFileString;
    QString m_epubContentOpfFileString;
    QSet<qint64> m_pagedDocuments;
    // The pages made so far with the ids their elements carry; those with links that may lead out
    // of the book also keep their title and body until the links are checked.
    struct PageLinks {
        QString title;
        QString body;
        QStringList hrefs;
        QStringList pictures;
    };
    QHash<QString, QSet<QString>> m_pageIds;
    QList<std::pair<QString, PageLinks>> m_pagesWithLinks;
    Result m_result;
};
