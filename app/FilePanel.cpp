#include "FilePanel.h"

#include <QFileDialog>

namespace {

QString nameFilter(const QStringList &types)
{
    if (types.isEmpty()) {
        return {};
    }
    QStringList patterns;
    for (const QString &type : types) {
        patterns << QStringLiteral("*.") + type;
    }
    return QStringLiteral("%1 (%2)").arg(types.join(QStringLiteral(", ")).toUpper(), patterns.join(u' '));
}

QFileDialog *makeDialog(QWidget *window)
{
    auto *dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog;
}

} // namespace

void FilePanel::runSavePanel(QWidget *window, const SaveOptions &options, SaveCompletion completion)
{
    QFileDialog *dialog = makeDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.allowedFileTypes.isEmpty()) {
        dialog->setNameFilter(nameFilter(options.allowedFileTypes));
        dialog->setDefaultSuffix(options.allowedFileTypes.first());
    }
    if (!options.canCreateDirectories) {
        dialog->setOption(QFileDialog::ReadOnly);
    }
    if (!options.proposedName.isEmpty()) {
        dialog->selectFile(options.proposedName);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QStringList files = dialog->selectedFiles();
        if (completion) {
            completion(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        }
    });
    dialog->open();
}

void FilePanel::runOpenPanel(QWidget *window, const OpenOptions &options, OpenCompletion completion)
{
    QFileDialog *dialog = makeDialog(window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.allowedFileTypes.isEmpty()) {
        dialog->setNameFilter(nameFilter(options.allowedFileTypes));
    }
    if (!options.prompt.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        if (completion) {
            completion(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        }
    });
    dialog->open();
}
