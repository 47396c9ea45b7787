#include "platform/keychain/Keychain.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

enum class Outcome { Done, NotFound, Failed };

// Starts the job and waits for it in a local loop that leaves user input queued.
Outcome runJob(QKeychain::Job *job, QString *error)
{
    if (!QCoreApplication::instance()) {
        delete job;
        if (error) {
            *error = QStringLiteral("The keyring needs a running application.");
        }
        return Outcome::Failed;
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(Keychain::kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished) {
        // The job may still answer later; it then deletes itself.
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        job->setAutoDelete(true);
        if (error) {
            *error = QStringLiteral("The keyring did not answer.");
        }
        return Outcome::Failed;
    }
    const QKeychain::Error code = job->error();
    const QString text = job->errorString();
    job->deleteLater();
    if (code == QKeychain::NoError) {
        return Outcome::Done;
    }
    if (code == QKeychain::EntryNotFound) {
        return Outcome::NotFound;
    }
    if (error) {
        *error = text.isEmpty() ? QStringLiteral("The keyring refused the request.") : text;
    }
    return Outcome::Failed;
}

} // namespace

SecretStore::ReadResult Keychain::read(const QString &service, const QString &account)
{
    ReadResult result;
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    QString secret;
    QObject::connect(job, &QKeychain::Job::finished, job, [job, &secret] {
        if (job->error() == QKeychain::NoError) {
            secret = job->textData();
        }
    });
    switch (runJob(job, &result.error)) {
    case Outcome::Done:
        result.ok = true;
        result.found = true;
        result.secret = secret;
        break;
    case Outcome::NotFound:
        result.ok = true;
        break;
    case Outcome::Failed:
        break;
    }
    return result;
}

bool Keychain::write(const QString &service, const QString &account, const QString &secret, QString *error)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    return runJob(job, error) == Outcome::Done;
}

bool Keychain::remove(const QString &service, const QString &account, QString *error)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return runJob(job, error) != Outcome::Failed;
}
