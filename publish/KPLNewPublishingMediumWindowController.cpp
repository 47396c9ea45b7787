#include "publish/KPLNewPublishingMediumWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/MediumClient.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/StringExt.h"
#include "core/net/ServiceConfiguration.h"
#include "upload/KPLUploadSheetDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

using Support = KPLPublishSheetSupport;

using LocalizedText::loc;

} // namespace

KPLNewPublishingMediumWindowController::KPLNewPublishingMediumWindowController(QObject *parent)
    : QObject(parent), m_client(std::make_unique<MediumClient>())
{
}

KPLNewPublishingMediumWindowController::~KPLNewPublishingMediumWindowController()
{
    delete m_window.data();
}

QDialog *KPLNewPublishingMediumWindowController::window()
{
    if (!m_window) {
        // Escape and the close button ask for Cancel; the window that began the sheet ends it. The
        // window goes with this controller.
        m_window = new KPLUploadSheetDialog([this] { btnCancelAction(nullptr); });
        windowDidLoad();
    }
    return m_window;
}

KPLPublishingServiceItemPtr KPLNewPublishingMediumWindowController::serviceItemFromProfile(const QJsonObject &profile)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setServiceType(KPLPublishingServiceTypeMedium);
    item->setServiceKey(profile.value(QLatin1String("id")).toString());
    item->setServiceValue(StringExt::makeUUIDString());
    const QString name = profile.value(QLatin1String("name")).toString();
    const QString username = profile.value(QLatin1String("username")).toString();
    item->setName(name.isEmpty() ? QStringLiteral("Medium's Blog") : QStringLiteral("%1 (@%2)").arg(name, username));
    item->setUrl(profile.value(QLatin1String("url")).toString());
    item->setBlogId(11);
    return item;
}

QUrl KPLNewPublishingMediumWindowController::settingsPageURL()
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    const QString host = ServiceConfiguration::shared().value(QStringLiteral("medium.webHost")).trimmed();
    if (!hostName.match(host).hasMatch()) {
        return QUrl();
    }
    const QUrl url(QStringLiteral("https://%1/me/settings").arg(host), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void KPLNewPublishingMediumWindowController::windowDidLoad()
{
    QDialog *w = m_window;
    w->resize(460, 180);
    m_lbNote = new QLabel(w);
    m_lbNote->setWordWrap(true);
    m_lbNote->setOpenExternalLinks(false);
    m_tbPublishToken = new QLineEdit(w);
    m_tbPublishToken->setEchoMode(QLineEdit::Password);
    m_publishProgressIndicator = new QProgressBar(w);
    m_publishProgressIndicator->setRange(0, 0);
    m_publishProgressIndicator->setTextVisible(false);
    m_publishProgressIndicator->setMaximumWidth(80);
    m_publishProgressIndicator->setVisible(false);
    m_cancelButton = new QPushButton(w);
    m_okButton = new QPushButton(w);
    m_okButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_publishProgressIndicator);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(w);
    layout->addWidget(m_lbNote);
    layout->addWidget(m_tbPublishToken);
    layout->addStretch(1);
    layout->addLayout(buttons);

    translateUI();
    m_cancelButton->setProperty("tag", KPLDialogButtonTagCancel);
    m_okButton->setProperty("tag", KPLDialogButtonTagConfirm);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { btnCancelAction(m_cancelButton); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { btnOKAction(m_okButton); });
    connect(m_lbNote, &QLabel::linkActivated, this, [](const QString &link) { Support::openURL(link); });

    // The note, with its "Settings page" leading to the page where tokens are made.
    const QString note = loc("You can get an integration Token at the bottom of the Settings page of your Medium account.");
    const QString phrase = loc("Settings page");
    const QUrl settings = settingsPageURL();
    const qsizetype at = note.indexOf(phrase);
    if (at < 0 || phrase.isEmpty() || !settings.isValid()) {
        m_lbNote->setTextFormat(Qt::PlainText);
        m_lbNote->setText(note);
    } else {
        m_lbNote->setTextFormat(Qt::RichText);
        m_lbNote->setText(note.left(at).toHtmlEscaped()
                          + QStringLiteral("<a href=\"%1\" style=\"color:#0000ee; text-decoration:underline;\">%2</a>")
                                .arg(settings.toString(QUrl::FullyEncoded).toHtmlEscaped(), phrase.toHtmlEscaped())
                          + note.mid(at + phrase.size()).toHtmlEscaped());
        m_lbNote->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
}

void KPLNewPublishingMediumWindowController::translateUI()
{
    m_okButton->setText(KPLMnemonicSafe(loc("Publish/tranOK")));
    m_cancelButton->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
}

void KPLNewPublishingMediumWindowController::clearServiceData()
{
    if (m_tbPublishToken) {
        m_tbPublishToken->clear();
    }
}

void KPLNewPublishingMediumWindowController::alertWithMessage(const QString &text)
{
    Support::sheetAlert(text, QStringLiteral("OK"));
}

void KPLNewPublishingMediumWindowController::btnOKAction(QObject *)
{
    window();
    if (m_checking) {
        return;
    }
    const QString token = m_tbPublishToken->text().trimmed();
    if (token.isEmpty()) {
        alertWithMessage(loc("Please fill integration Token!"));
        m_tbPublishToken->setFocus();
        return;
    }
    if (const QString error = MediumClient::apiAddressError(); !error.isEmpty()) {
        alertWithMessage(error);
        return;
    }
    disableCancelAndOKButton();
    m_checking = true;
    const quint64 run = ++m_run;
    m_client->me(token, [this, run, token](const MediumClient::UserResult &result) {
        if (run != m_run) {
            return;
        }
        m_checking = false;
        enableCancelAndOKButton();
        if (!result.error.isEmpty()) {
            alertWithMessage(result.error);
            return;
        }
        if (!result.data) {
            alertWithMessage(loc("Please try again!"));
            return;
        }
        const KPLPublishingServiceItemPtr item = serviceItemFromProfile(*result.data);
        emit buttonClicked(int(KPLDialogButtonTagConfirm), item, token);
    });
}

void KPLNewPublishingMediumWindowController::btnCancelAction(QObject *)
{
    ++m_run;
    m_client->cancelAll();
    m_checking = false;
    if (m_window) {
        enableCancelAndOKButton();
    }
    emit buttonClicked(int(KPLDialogButtonTagCancel), nullptr, QString());
}

void KPLNewPublishingMediumWindowController::disableCancelAndOKButton()
{
    m_publishProgressIndicator->setVisible(true);
    m_okButton->setEnabled(false);
}

void KPLNewPublishingMediumWindowController::enableCancelAndOKButton()
{
    m_publishProgressIndicator->setVisible(false);
    m_cancelButton->setEnabled(true);
    m_okButton->setEnabled(true);
}
