#include "librarydb/KPLDBArticle.h"

QDateTime KPLDBArticle::dateFromSeconds(qint64 seconds)
{
    if (seconds <= 1000) {
        return QDateTime::currentDateTime();
    }
    return QDateTime::fromSecsSinceEpoch(seconds);
}
