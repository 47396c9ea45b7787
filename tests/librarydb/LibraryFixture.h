#pragma once

#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A fresh library folder on disk with an empty database and a manager on it.
class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(dbPath()));
        manager = std::make_unique<KPLDBManager>(dbPath(), 300);
    }

    QString libPath() const { return m_dir.path(); }
    QString dbPath() const { return m_dir.filePath(QStringLiteral("mainlib.db")); }

    qint64 addCat(const QString &name, qint64 parent = 0, qint64 sort = 1, int type = 0)
    {
        KPLDBCat cat;
        cat.setUuid(DocumentId::mint());
        cat.setPid(parent);
        cat.setName(name);
        cat.setCatType(type ? type : int(parent ? KPLCatTypeSubCategory : KPLCatTypeGeneral));
        cat.setSort(sort);
        EXPECT_TRUE(manager->insertItemDBCat(cat));
        return cat.uuid();
    }

    qint64 addArticle(const QList<qint64> &cats = {}, const QStringList &tags = {}, int state = KPLArticleStateNormal)
    {
        KPLDBArticle a;
        a.setUuid(DocumentId::mint());
        a.setState(state);
        a.setSort(a.uuid());
        a.setDateAdd(a.uuid() / 10000);
        a.setDateModif(a.dateAdd());
        a.setDateArt(a.dateAdd());
        EXPECT_TRUE(manager->insertItemDBArticle(a));
        if (!cats.isEmpty()) {
            EXPECT_TRUE(manager->updateDBArticleWithCatIIDS(a.uuid(), cats));
        }
        if (!tags.isEmpty()) {
            EXPECT_TRUE(manager->updateDBArticleWithTagNames(a.uuid(), tags));
        }
        return a.uuid();
    }

    static QList<qint64> uuidsOf(const QList<KPLDBArticle> &articles)
    {
        QList<qint64> ids;
        for (const auto &a : articles) {
            ids.append(a.uuid());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static QList<qint64> sorted(QList<qint64> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<KPLDBManager> manager;

private:
    QTemporaryDir m_dir;
};
