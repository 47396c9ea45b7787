// Reordering the document list by dragging its rows, in a library window on a real X server: the
// drag is the one the list starts itself from the pointer's press and moves, so the list sees the
// drag's own data and source while the pointer is over its rows.
#include "app/SharedServices.h"
#include "tests/library/ui/LibraryWindowFixture.h"

#include "tests/kit/RecordingAlertPresenter.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>

namespace {

// A flat category in the custom order holding five documents, listed "0" to "4" (sort values
// 100 down to 96); "Top" keeps the order newest first.
class ListDrag : public LibraryWindow
{
protected:
    void SetUp() override
    {
        LibraryWindow::SetUp();
        owners().services->setAlertPresenter(alerts);
        MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
        db = owners().libraries->libraryModeDBManagerByURL(QUrl::fromLocalFile(lib));
        KPLDBCat cat;
        cat.setUuid(flat);
        cat.setName("Flat");
        cat.setCatType(12);
        cat.setSort(7);
        cat.setSortType(2);
        ASSERT_TRUE(db->insertItemDBCat(cat));
        for (int i = 0; i < 5; ++i) {
            KPLDBArticle article;
            article.setUuid(18000000000000 + i);
            article.setState(1);
            article.setSort(100 - i);
            ASSERT_TRUE(db->insertItemDBArticle(article));
            ASSERT_TRUE(db->updateDBArticleWithCatIIDS(article.uuid(), {flat}));
            QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(article.uuid()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("# N") + QByteArray::number(i));
        }
    }

    void showCategory(KPLLibraryWindowController *window, qint64 uuid)
    {
        KPLTreeViewController *tree = window->libraryTreeVC();
        ASSERT_TRUE(waitFor([&] { return tree->indexOfUUID(uuid).isValid(); }));
        click(tree, tree->indexOfUUID(uuid));
        ASSERT_TRUE(waitFor([&] { return window->libraryListVC()->fetchUUID() == uuid; }));
    }

    struct Drag {
        bool ran = false;   // the drag's events were sent while the drag was under way
        bool moveAccepted = false;
        bool dropAccepted = false;
    };

    // Presses the pointer on row `from` and moves it until the list starts its drag; while the drag
    // runs, it enters the list over that row, moves to the upper half of row `to` and drops there.
    static Drag drag(KPLListViewController *list, int from, int to)
    {
        KPLTableView *table = list->tableView();
        QWidget *viewport = table->viewport();
        const QRect source = table->visualRect(list->model()->index(from, 0));
        const QRect target = table->visualRect(list->model()->index(to, 0));
        const QPoint over(target.center().x(), target.top() + 3);
        Drag seen;
        QTimer::singleShot(0, table, [&] {
            QDrag *running = table->findChild<QDrag *>();
            if (!running || !running->mimeData()) {
                return;
            }
            seen.ran = true;
            const Qt::DropActions offered = running->supportedActions();
            QDragEnterEvent enter(source.center(), offered, running->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(over, offered, running->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            seen.moveAccepted = move.isAccepted();
            // The platform hands the drop only to a place that took the last move.
            if (seen.moveAccepted) {
                QDropEvent drop(QPointF(over), offered, running->mimeData(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
                seen.dropAccepted = drop.isAccepted();
            }
            QDrag::cancel();
        });
        const QPoint start = source.center();
        QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        for (int step = 1; step <= 3 && !seen.ran; ++step) {
            const QPoint at = start + QPoint(0, -12 * step);
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, start, viewport->mapToGlobal(start), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        return seen;
    }

    static constexpr qint64 flat = 2100;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<KPLDBManager> db;
};

TEST_F(ListDrag, ARowDraggedAboveTheFirstTakesItsPlaceAndEveryDocumentIsNumbered)
{
    KPLLibraryWindowController *window = openWindow();
    showCategory(window, flat);
    ASSERT_TRUE(waitFor([&] { return listed(window) == QStringList({"0", "1", "2", "3", "4"}); }));

    const Drag seen = drag(window->libraryListVC(), 4, 0);
    ASSERT_TRUE(seen.ran) << "the list started no drag";
    EXPECT_TRUE(seen.moveAccepted) << "the list refused the place between its rows";
    EXPECT_TRUE(seen.dropAccepted);
    EXPECT_TRUE(waitFor([&] { return listed(window) == QStringList({"4", "0", "1", "2", "3"}); }))
        << listed(window).join(u',').toStdString();
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000004)->sort(), 1005);
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000003)->sort(), 1001);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

// A list in another order takes the drag too, and offers the custom order once the rows are dropped.
TEST_F(ListDrag, DroppingInAListOfAnotherOrderOffersTheCustomOrder)
{
    KPLLibraryWindowController *window = openWindow();
    showCategory(window, top);
    ASSERT_TRUE(waitFor([&] { return window->libraryListVC()->listContent().size() >= 2; }));
    alerts->answer = 0;

    const Drag seen = drag(window->libraryListVC(), 1, 0);
    ASSERT_TRUE(seen.ran) << "the list started no drag";
    EXPECT_TRUE(seen.moveAccepted);
    ASSERT_TRUE(waitFor([&] { return alerts->count() == 1; }));
    EXPECT_EQ(alerts->alerts.last().messageText, KPLLocalizedString("Library_Canot_Drag_DocsList_Title"));
    EXPECT_EQ(db->itemDBCatWithUUID(top)->sortType(), 2u);
}

} // namespace
