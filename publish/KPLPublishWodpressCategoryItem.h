#pragma once

#include <QList>
#include <QString>

#include <memory>

// One category of a blog's category tree, as the WordPress and WordPress.com sheets show it with
// a check box.
class KPLPublishWodpressCategoryItem
{
public:
    using Ptr = std::shared_ptr<KPLPublishWodpressCategoryItem>;

    // A category row as a service lists it.
    struct FlatRow {
        QString id;
        QString parentId; // empty or "0" for a top-level category
        QString name;
    };

    static constexpr int kMaxNodes = 10000;

    KPLPublishWodpressCategoryItem() = default;
    ~KPLPublishWodpressCategoryItem();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QList<Ptr> &children() { return m_children; }
    const QList<Ptr> &children() const { return m_children; }
    const QList<Ptr> &childNodes() const { return m_children; }
    bool isLeaf() const { return m_children.isEmpty(); }
    bool isChecked() const { return m_isChecked; }
    void setIsChecked(bool checked) { m_isChecked = checked; }
    QString categoryId() const { return m_categoryId; }
    void setCategoryId(const QString &id) { m_categoryId = id; }

    // The category trees of a flat list, in list order. A row whose parent is empty, "0", itself,
    // unknown or one of its own descendants starts a tree (a loop is cut where it is first met);
    // a repeated id keeps its first row; at most kMaxNodes rows are taken. Every node carries its
    // row's id as `categoryId`. The trees are finite whatever the rows say.
    static QList<Ptr> treeFromFlatList(const QList<FlatRow> &rows);

private:
    QString m_name;
    QList<Ptr> m_children;
    bool m_isChecked = false;
    QString m_categoryId;
};
