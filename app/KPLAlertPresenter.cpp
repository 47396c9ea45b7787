#include "app/KPLAlertPresenter.h"

#include "core/LocalizedStrings.h"
#include "platform/Dispatch.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>

namespace {

QMessageBox *makeBox(const KPLAlert &alert, QWidget *parent, QList<QAbstractButton *> *buttons)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(alert.style == KPLAlert::Warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // Alerts carry texts from files and servers: every label shows them as they are, never as
    // markup with links that would open past the program's own link rules. (The box applies its
    // text format to its main label only.)
    box->setTextFormat(Qt::PlainText);
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                       & ~Qt::LinksAccessibleByKeyboard);
    }
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // The first button accepts; the others, Cancel among them, reject (Escape picks the last).
        QPushButton *button =
            box->addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons->append(button);
        if (i == 0) {
            box->setDefaultButton(button);
        }
    }
    if (alert.closingAnswersNothing) {
        // A button that is never shown stands for "no answer": it is none of the alert's buttons.
        QPushButton *none = box->addButton(QString(), QMessageBox::RejectRole);
        none->setFocusPolicy(Qt::NoFocus);
        none->setFixedSize(0, 0);
        none->hide();
        box->setEscapeButton(none);
    } else if (alert.buttons.size() > 1) {
        box->setEscapeButton(buttons->last());
    }
    // The box sizes itself to its title and wraps the informative text at the narrowest width its
    // words allow, so a path would stand on many short lines: beside the icon, the texts get a
    // line of about sixty characters, within the screen.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->availableGeometry().width() : 800;
        const int line = std::min(70 * QFontMetrics(box->font()).averageCharWidth(), screenWidth * 3 / 4);
        grid->addItem(new QSpacerItem(line, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

} // namespace

void KPLAlertPresenter::showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int)> closed)
{
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(alert, window, &buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, closed](int) {
        if (closed) {
            closed(int(buttons.indexOf(box->clickedButton())));
        }
    });
    box->open();
}

int KPLAlertPresenter::runModal(const KPLAlert &alert)
{
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(alert, nullptr, &buttons);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const int index = int(buttons.indexOf(box->clickedButton()));
    delete box;
    return index;
}

int KPLAlertPresenter::runModalWithText(const KPLAlert &alert, QString *text)
{
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(alert, nullptr, &buttons);
    auto *field = new QLineEdit(box);
    field->setFixedSize(240, 24);
    if (text) {
        field->setText(*text);
        field->selectAll();
    }
    // The field stands under the texts, in their column, and the buttons move below it.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        int textColumn = 1;
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        if (QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            label && grid->indexOf(label) >= 0) {
            grid->getItemPosition(grid->indexOf(label), &row, &textColumn, &rowSpan, &columnSpan);
        }
        auto *buttonBox = box->findChild<QDialogButtonBox *>();
        const int buttonsAt = buttonBox ? grid->indexOf(buttonBox) : -1;
        if (buttonsAt >= 0) {
            grid->getItemPosition(buttonsAt, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttonBox);
            grid->addWidget(field, row, textColumn, Qt::AlignLeft);
            grid->addWidget(buttonBox, grid->rowCount(), column, rowSpan, columnSpan);
        } else {
            grid->addWidget(field, grid->rowCount(), textColumn, Qt::AlignLeft);
        }
    }
    // The typing goes into the field, over the proposed text (the default button still answers
    // Return). The box gives its default button the focus as it shows: the field takes it back
    // once the box is up.
    field->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    const int index = int(buttons.indexOf(box->clickedButton()));
    if (text) {
        *text = field->text();
    }
    delete box;
    return index;
}

// ---- The common alerts ----

namespace {

// Runs `call` on the main thread: at once there, else queued while the presenter of `alive` still
// exists. True when it ran (or was queued) elsewhere, so the caller is done.
bool handedToMainThread(const std::weak_ptr<int> &alive, std::function<void()> call)
{
    if (Dispatch::isMainThread()) {
        return false;
    }
    Dispatch::mainAsync([alive, call = std::move(call)] {
        if (!alive.expired()) {
            call();
        }
    });
    return true;
}

KPLAlert warning(const QString &title, const QString &message)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
    return alert;
}

} // namespace

void KPLAlertPresenter::showErrorAlertWithMessage(const QString &message, QWidget *win)
{
    QPointer<QWidget> window(win);
    if (handedToMainThread(m_alive, [this, message, window] { showErrorAlertWithMessage(message, window); })) {
        return;
    }
    showSheet(warning(KPLLocalizedString(QStringLiteral("Error:")), message), win, nullptr);
}

void KPLAlertPresenter::showAlertWithTitle(const QString &title, const QString &message, QWidget *win,
                                           std::function<void(bool)> completion)
{
    QPointer<QWidget> window(win);
    if (handedToMainThread(m_alive, [this, title, message, window, completion] {
            showAlertWithTitle(title, message, window, completion);
        })) {
        return;
    }
    KPLAlert alert = warning(title, message);
    if (completion) {
        alert.buttons << KPLLocalizedString(QStringLiteral("Cancel"));
    }
    showSheet(alert, win, [completion](int button) {
        if (completion) {
            completion(button == 0);
        }
    });
}

void KPLAlertPresenter::alertWithMessage(const QString &message, const QString &infoString)
{
    if (handedToMainThread(m_alive, [this, message, infoString] { alertWithMessage(message, infoString); })) {
        return;
    }
    runModal(warning(message, infoString));
}

void KPLAlertPresenter::noticeWithMessage(const QString &message, const QString &infoString)
{
    if (handedToMainThread(m_alive, [this, message, infoString] { noticeWithMessage(message, infoString); })) {
        return;
    }
    KPLAlert notice = warning(message, infoString);
    notice.style = KPLAlert::Informational;
    runModal(notice);
}
