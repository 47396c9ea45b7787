// vorn-dev doc read FILE: reads FILE as a document and prints the detected encoding and the
// number of characters of its text.
// vorn-dev doc roundtrip FILE: reads FILE and saves it unchanged to a copy beside it through the
// document model, then prints "identical" or "different" (the copy's bytes against FILE's).
#include "tests/kit/DevCommand.h"

#include "app/KPLDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

namespace CmdDoc {

namespace {

int runDoc(int argc, char **argv, const QStringList &args)
{
    if (args.size() != 2 || (args.at(0) != QLatin1String("read") && args.at(0) != QLatin1String("roundtrip"))) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev doc read FILE | doc roundtrip FILE"));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    KPLDocument document;
    QString error;
    if (!document.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }
    if (args.at(0) == QLatin1String("read")) {
        DevCommand::out(QStringLiteral("%1\n%2\n")
                            .arg(document.documentStringEncoding().displayName())
                            .arg(document.documentPureMarkdownString().size()));
        return 0;
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        return DevCommand::fail(QStringLiteral("cannot make a temporary folder"));
    }
    const QString copy = folder.filePath(QFileInfo(path).fileName());
    bool saved = false;
    document.saveToURL(QUrl::fromLocalFile(copy), KPLDocument::markdownTypeName(), Document::SaveToOperation,
                       [&](bool ok, const QString &message) {
                           saved = ok;
                           error = message;
                       });
    if (!saved) {
        return DevCommand::fail(QStringLiteral("the copy could not be saved: %1").arg(error));
    }
    QFile original(path);
    QFile written(copy);
    if (!original.open(QIODevice::ReadOnly) || !written.open(QIODevice::ReadOnly)) {
        return DevCommand::fail(QStringLiteral("cannot read the files back"));
    }
    DevCommand::out(original.readAll() == written.readAll() ? QStringLiteral("identical\n")
                                                            : QStringLiteral("different\n"));
    return 0;
}

DevCommand cmd("doc", "doc read FILE | doc roundtrip FILE", runDoc);

} // namespace

} // namespace CmdDoc
