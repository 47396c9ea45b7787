#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;

// The tags of the toolbar's items: buttons 1-3 switch the window's layout, 101-123 format the
// text (109-112 are not used), 201 toggles the outline, 202 pops up the share menu; 170-175 are
// the dividers between the groups.
enum KPLToolbarItemTag {
    KPLToolbarItemTagToggleEditorOnly = 1,
    KPLToolbarItemTagToggleEditorAndPreview = 2,
    KPLToolbarItemTagToggleEditorOrPreview = 3,
    KPLToolbarItemTagIndent = 101,
    KPLToolbarItemTagUnindent = 102,
    KPLToolbarItemTagStrong = 103,
    KPLToolbarItemTagEmphasis = 104,
    KPLToolbarItemTagUnderline = 105,
    KPLToolbarItemTagStrikethrough = 106,
    KPLToolbarItemTagH1 = 107,
    KPLToolbarItemTagHeadingMenu = 108,
    KPLToolbarItemTagHR = 113,
    KPLToolbarItemTagBlockquote = 114,
    KPLToolbarItemTagUnorderedList = 115,
    KPLToolbarItemTagOrderedList = 116,
    KPLToolbarItemTagTaskList = 117,
    KPLToolbarItemTagLink = 118,
    KPLToolbarItemTagImage = 119,
    KPLToolbarItemTagInsertImage = 120,
    KPLToolbarItemTagInlineCode = 121,
    KPLToolbarItemTagFencedCode = 122,
    KPLToolbarItemTagTable = 123,
    KPLToolbarItemTagDivider1 = 170,
    KPLToolbarItemTagDivider6 = 175,
    KPLToolbarItemTagOutline = 201,
    KPLToolbarItemTagShare = 202,
};

// A toolbar button: a 30 x 30 image that shows its alternate image while pressed; it may carry a
// menu that its action pops up.
class KPLToolbarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KPLToolbarButton(QWidget *parent = nullptr);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage &image);
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag = 0;
    QImage m_image;
    QImage m_alternateImage;
    QPointer<QMenu> m_menu;
};

// A divider between button groups: its image centred in 17 x 30.
class KPLToolbarDivider : public QLabel
{
    Q_OBJECT
public:
    explicit KPLToolbarDivider(QWidget *parent = nullptr);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    int m_tag = 0;
};

// The formatting toolbar between the tab bar and the editor: image buttons that switch the
// window's layout, run the Markdown commands of the shown editor, pop up the heading and share
// menus and toggle the outline. It follows the light and dark theme and, when the bar is too
// narrow, hides its dividers and then buttons in a fixed order; the outline and share buttons
// stay at the right end. The editor area sizes it. Main thread only.
class KPLToolbarViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 30;
    static constexpr int kDividerWidth = 17;
    // Width of the row with every item shown.
    static constexpr int kFullWidth = 24 * kButtonWidth + 6 * kDividerWidth + 8;

    explicit KPLToolbarViewController(QWidget *parent = nullptr);
    ~KPLToolbarViewController() override;

    QWidget *view() { return this; }
    // The items in layout order.
    QList<QWidget *> items() const { return m_items; }
    static int tagOfItem(const QWidget *item);
    KPLToolbarButton *buttonWithTag(int tag) const;
    KPLToolbarButton *shareBtn() const { return m_shareBtn; }
    QMenu *headingMenu() const { return m_headingMenu.get(); }

    QMenu *shareMenu() const { return m_shareMenu.get(); }
    // Takes the menu over (the previous one is dropped) and gives it to the share button.
    void setShareMenu(QMenu *menu);

    // The localised tool tip of a button's tag; empty for other tags.
    static QString tooltipKeyForTag(int tag);
    // The image name of an item of the theme ("Light" or "Dark").
    static QString imageNameForTag(int tag, bool dark);
    // How many items a bar `width` wide hides: the dividers first (17 each), then buttons (30 each),
    // at most 25.
    static int hiddenItemCount(int width, int buttons, int dividers);
    // The tags in the order they are hidden.
    static const QList<int> &hideOrder();

    bool isDarkMode() const { return m_isDarkMode; }
    void updateUIWithDarkMode(bool dark);
    void layoutButtons();
    // The share button's action: pops up the share menu.
    void showShareMenu();
    // The action of every button.
    void buttonAction(KPLToolbarButton *sender);
    // The heading menu's action: the command of the item's level goes to the text view.
    void convertHeadLevelAction(QAction *item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    KPLToolbarButton *buttonWithImage(const QImage &image, int tag);
    KPLToolbarDivider *divider(int tag);
    void setupTheTooltip(KPLToolbarButton *button);
    void popUpMenuOfButton(KPLToolbarButton *button);
    void sendToTextView(const QString &selector, QObject *sender);

    QList<QWidget *> m_items;
    KPLToolbarButton *m_shareBtn = nullptr;
    std::unique_ptr<QMenu> m_headingMenu;
    std::unique_ptr<QMenu> m_shareMenu;
    bool m_isDarkMode = false;
};
