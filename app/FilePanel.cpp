#include "app/FilePanel.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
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

// The save dialog: a name typed without one of the allowed extensions gets the first one before the
// dialog takes it, so the dialog asks before replacing the file really written ("Node.js" becomes
// "Node.js.pdf"; the dialog itself adds its default suffix only to names without any).
class SaveDialog : public QFileDialog
{
public:
    SaveDialog(QWidget *window, const QStringList &types) : QFileDialog(window), m_types(types) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString fixed = FilePanelInterface::pathWithAllowedExtension(files.first(), m_types);
            if (fixed != files.first()) {
                selectFile(fixed);
            }
        }
        QFileDialog::accept();
    }

private:
    QStringList m_types;
};

QFileDialog *asSheet(QFileDialog *dialog, QWidget *window)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog;
}

} // namespace

void FilePanel::runSavePanel(QWidget *window, const SaveOptions &options, SaveCompletion completion)
{
    QFileDialog *dialog = asSheet(new SaveDialog(window, options.allowedFileTypes), window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.allowedFileTypes.isEmpty()) {
        dialog->setNameFilter(nameFilter(options.allowedFileTypes));
        dialog->setDefaultSuffix(options.allowedFileTypes.first());
    }
    if (!options.canCreateDirectories) {
        dialog->setOption(QFileDialog::ReadOnly);
    }
    dialog->setDirectory(startFolder(options.directory, options.purpose));
    if (!options.proposedName.isEmpty()) {
        dialog->selectFile(options.proposedName);
    }
    const QStringList types = options.allowedFileTypes;
    const Purpose purpose = options.purpose;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, types, purpose](int result) {
        const QStringList files = dialog->selectedFiles();
        // The desktop's own dialogs answer the name as typed: the extension is added here.
        const QString path = result == QDialog::Accepted && !files.isEmpty()
            ? FilePanelInterface::pathWithAllowedExtension(files.first(), types)
            : QString();
        rememberChoice(purpose, path);
        if (completion) {
            completion(path);
        }
    });
    dialog->open();
}

void FilePanel::runOpenPanel(QWidget *window, const OpenOptions &options, OpenCompletion completion)
{
    QFileDialog *dialog = asSheet(new QFileDialog(window), window);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(startFolder(options.directory, options.purpose));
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
    const Purpose purpose = options.purpose;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, purpose](int result) {
        const QStringList chosen = dialog->property("chosenPaths").toStringList();
        const QStringList paths =
            result != QDialog::Accepted ? QStringList() : !chosen.isEmpty() ? chosen : dialog->selectedFiles();
        if (!paths.isEmpty()) {
            rememberChoice(purpose, paths.first());
        }
        if (completion) {
            completion(paths);
        }
    });
    dialog->open();
}
