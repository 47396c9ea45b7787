#include "app/KPLContextMenuKey.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A control that shows its own menu: records the requests it gets.
class MenuControl : public QWidget
{
public:
    using QWidget::QWidget;
    QList<QContextMenuEvent::Reason> reasons;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        reasons << event->reason();
        event->accept();
    }
};

// Shift+F10 asks the control with the keys for its context menu, once, from the keyboard: a tree
// with its own menu at its current row, another control through its context-menu handler. Other
// keys with F10 do nothing of the kind.
TEST(ContextMenuKey, ShiftF10OpensTheContextMenuOfTheControlWithTheKeys)
{
    KPLContextMenuKey menuKey;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    auto *tree = new QTreeView(&window);
    QStandardItemModel model;
    for (const char *row : {"Inbox", "Notes", "Trash"}) {
        model.appendRow(new QStandardItem(QString::fromLatin1(row)));
    }
    tree->setModel(&model);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *control = new MenuControl(&window);
    control->setFocusPolicy(Qt::StrongFocus);
    control->setMinimumSize(100, 60);
    box->addWidget(tree);
    box->addWidget(control);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QList<QPoint> requested;
    QObject::connect(tree, &QWidget::customContextMenuRequested, [&](const QPoint &at) { requested << at; });
    tree->setFocus();
    tree->setCurrentIndex(model.index(1, 0));
    QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(tree->rect().contains(requested.first()));
    QTest::keyClick(tree, Qt::Key_F10);
    QTest::keyClick(tree, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(requested.size(), 1);

    control->setFocus();
    QTest::keyClick(control, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(control->reasons, QList<QContextMenuEvent::Reason>{QContextMenuEvent::Keyboard});
    EXPECT_EQ(requested.size(), 1);
}

} // namespace
