#include "FilePanel.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>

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
    const bool filesAndFolders = options.canChooseDirectories && options.canChooseFiles;
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (filesAndFolders) {
        // The desktop's own dialogs pick files or a folder, never both: ours lets the views select
        // folders too, and Open answers the selection as it is (a double click enters a folder).
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    }
    if (!options.allowedFileTypes.isEmpty()) {
        dialog->setNameFilter(nameFilter(options.allowedFileTypes));
    }
    if (!options.canCreateDirectories) {
        dialog->setOption(QFileDialog::ReadOnly);
    }
    if (!options.prompt.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    }
    if (filesAndFolders) {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        auto *files = dialog->findChild<QFileSystemModel *>();
        QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (buttons && files && open) {
            QObject::disconnect(buttons, &QDialogButtonBox::accepted, dialog, nullptr);
            QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, files] {
                QStringList chosen;
                for (auto *view : dialog->findChildren<QAbstractItemView *>()) {
                    if (view->model() != files || !view->isVisible() || !view->selectionModel()) {
                        continue;
                    }
                    for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
                        chosen << files->filePath(index);
                    }
                    break;
                }
                if (chosen.isEmpty()) {
                    // Nothing selected in the view: the typed name, as the dialog reads it.
                    static_cast<QDialog *>(dialog)->accept();
                    return;
                }
                dialog->setProperty("chosenPaths", chosen);
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            });
            // The button keeps its prompt and stays usable while folders are selected (the dialog
            // would offer to enter them); it is set again after the dialog's own update.
            const QString prompt = options.prompt.isEmpty() ? open->text() : options.prompt;
            auto keepButton = [open, prompt] {
                open->setEnabled(true);
                open->setText(prompt);
            };
            for (auto *view : dialog->findChildren<QAbstractItemView *>()) {
                if (view->model() == files && view->selectionModel()) {
                    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, open, keepButton,
                                     Qt::QueuedConnection);
                }
            }
            QObject::connect(dialog, &QFileDialog::currentChanged, open, keepButton, Qt::QueuedConnection);
        }
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        if (!completion) {
            return;
        }
        const QStringList chosen = dialog->property("chosenPaths").toStringList();
        completion(result != QDialog::Accepted ? QStringList() : !chosen.isEmpty() ? chosen : dialog->selectedFiles());
    });
    dialog->open();
}
