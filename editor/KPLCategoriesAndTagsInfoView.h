#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

// Posted when the strip is clicked (object: the strip, no user info).
inline const QString kKPLCategoriesAndTagsInfoViewDidClickNotification =
    QStringLiteral("kKPLCategoriesAndTagsInfoViewDidClickNotification");

// The strip above the text of a library document: in one rounded box its categories, its tags
// and the time of its last edit. It only draws what it is given and reports clicks; the editor
// pane places, feeds and colours it.
//
// The items sit on a line 8 points above the strip's bottom edge and are laid out from the left
// of the text column; one that does not fit before the box's right edge is left out (a later,
// narrower one may still show). The date is right-aligned and shown only when it does not touch
// the last item.
class KPLCategoriesAndTagsInfoView : public QWidget
{
    Q_OBJECT
public:
    // One drawn item: "icon-cats", "cats", "icon-tags", "tags" or "date", in the strip's
    // coordinates (top-left origin).
    struct Item {
        QString kind;
        QRectF rect;
        QString text;
    };
    // What a drawing shows; no box (and no item) when the text column is too narrow.
    struct Drawing {
        bool hasBox = false;
        QRectF box;
        QColor fill;
        QColor border;
        QColor text;
        QColor date;
        QList<Item> items;
    };

    explicit KPLCategoriesAndTagsInfoView(const QRect &frame, QWidget *parent = nullptr);

    QStringList categories() const { return m_categories; }
    void setCategories(const QStringList &categories) { m_categories = categories; }
    QStringList tags() const { return m_tags; }
    void setTags(const QStringList &tags) { m_tags = tags; }
    QDateTime lastModif() const { return m_lastModif; }
    void setLastModif(const QDateTime &date) { m_lastModif = date; }
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color) { m_titleColor = color; }
    QColor lineColorLight() const { return m_lineColorLight; }
    void setLineColorLight(const QColor &color) { m_lineColorLight = color; }
    double contentWidth() const { return m_contentWidth; }
    // Stores the text column's width and redraws.
    void setContentWidth(double width);
    bool isMouseEnter() const { return m_isMouseEnter; }
    void setIsMouseEnter(bool inside);

    // The box colour: light colours darker, dark ones lighter by `addFloat`.
    static QColor currentLineBackgroundColorByColor(const QColor &color, qreal addFloat);
    // "Last edit: ..." for `now`: the time alone within 12 hours, else medium date and short time.
    QString dateText(const QDateTime &now) const;
    // The layout of a drawing at `now`.
    Drawing drawing(const QDateTime &now) const;

    static QFont titleFont();
    static QFont dateFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QStringList m_categories;
    QStringList m_tags;
    QDateTime m_lastModif;
    QColor m_titleColor;
    QColor m_lineColorLight;
    double m_contentWidth = 0;
    bool m_isMouseEnter = false;
    QImage m_iconCategoriesSrc;
    QImage m_iconTagsSrc;
};
