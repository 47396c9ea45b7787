#include "KPLLibraryListFetcher.h"

#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "librarydb/KPLDBManager.h"

QList<KPLDBArticle> KPLLibraryListFetcher::recentArticles(KPLLibraryRecentDocumentManagerInterface &recent,
                                                          KPLDBManager &db, bool removeMissing)
{
    QList<KPLDBArticle> articles;
    QList<QVariantMap> missing;
    SqlConnection connection(db.dbURL(), db.busyTimeoutMs());
    const bool opened = connection.open();
    for (const QVariantMap &entry : recent.items()) {
        const qint64 uuid = entry.value(QStringLiteral("uuid")).toLongLong();
        if (uuid < 1) {
            missing.append(entry);
            continue;
        }
        if (!opened)
            continue;
        bool ok = false;
        const std::optional<KPLDBArticle> article = db.itemDBArticleWithUUID(uuid, &connection, &ok);
        if (article)
            articles.append(*article);
        else if (ok)
            missing.append(entry);
    }
    if (removeMissing && !missing.isEmpty()) {
        for (const QVariantMap &entry : missing)
            recent.removeItem(entry);
        recent.saveItems();
    }
    return articles;
}
