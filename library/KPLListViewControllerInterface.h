#pragma once

class KPLTableView;
class QLineEdit;
class QWidget;

// What a library window needs of its document list pane.
class KPLListViewControllerInterface
{
public:
    virtual ~KPLListViewControllerInterface() = default;
    // The pane's widget, placed in the window's split view.
    virtual QWidget *listView() = 0;
    // The rows; their keys move the focus between the panes.
    virtual KPLTableView *tableView() const = 0;
    virtual QLineEdit *tbSearchTextField() const = 0;
    // Selects the first row when no row is selected.
    virtual void selectFirstIfNoSelected() = 0;
    virtual void updateUIWithDarkMode(bool dark) = 0;
    // Re-lays out the pane after a change of the panes or of full screen.
    virtual void updateListViewConstraint() = 0;
};
