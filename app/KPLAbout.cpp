#include "app/KPLAbout.h"

#include "app/KPLWindowCloseKeys.h"
#include "core/LocalizedStrings.h"
#include "platform/ApplicationInfo.h"
#include "platform/ResourceFolder.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QGridLayout>
#include <QVBoxLayout>

#ifndef VORN_PROJECT_URL
#define VORN_PROJECT_URL "https://github.com/fenwold/vorn"
#endif

namespace {

QJsonArray linkRows()
{
    QFile file(ResourceFolder::filePath(QStringLiteral("about/links.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("links")).toArray();
}

QString expand(QString url)
{
    return url.replace(QStringLiteral("{project}"), QStringLiteral(VORN_PROJECT_URL));
}

QPushButton *linkButton(const QString &title, int tag, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tag", tag);
    return button;
}

} // namespace

KPLAbout::KPLAbout(QObject *parent) : QObject(parent) {}

KPLAbout::~KPLAbout()
{
    delete m_window.data();
}

QString KPLAbout::versionText(const QString &shortVersion, const QString &build)
{
    return KPLFormatString(KPLLocalizedString(QStringLiteral("Version %@ (%@)")), {shortVersion, build});
}

QHash<int, QString> KPLAbout::linkTable()
{
    QHash<int, QString> table;
    for (const QJsonValue &value : linkRows()) {
        const QJsonObject row = value.toObject();
        const int tag = row.value(QStringLiteral("tag")).toInt();
        const QString url = row.value(QStringLiteral("url")).toString();
        if (tag != 0 && !url.isEmpty()) {
            table.insert(tag, expand(url));
        }
    }
    return table;
}

QWidget *KPLAbout::window()
{
    if (m_window) {
        return m_window;
    }
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("KPLAbout"));
    window->setWindowTitle(KPLLocalizedString(QStringLiteral("About Vorn")));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    layout->setSpacing(4);
    auto *name = new QLabel(ApplicationInfo::name(), window);
    QFont font = name->font();
    font.setPixelSize(24);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    m_lbVersion = new QLabel(window);
    m_lbVersion->setObjectName(QStringLiteral("lbVersion"));
    m_lbVersion->setAlignment(Qt::AlignHCenter);
    m_lbVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_lbVersion);

    // The maker's page, then two columns of thanks: people (100 up) and the projects Vorn is
    // built with (500 up). The buttons are children of the window itself.
    QGridLayout *grid = nullptr;
    int cell = 0;
    for (const QJsonValue &value : linkRows()) {
        const QJsonObject row = value.toObject();
        const int tag = row.value(QStringLiteral("tag")).toInt();
        auto *button = linkButton(KPLLocalizedString(row.value(QStringLiteral("title")).toString()), tag, window);
        if (tag < 100) {
            layout->addWidget(button);
            continue;
        }
        if (tag == 100 || tag == 500) {
            auto *heading = new QLabel(KPLLocalizedString(tag == 100 ? QStringLiteral("Thanks to")
                                                                      : QStringLiteral("Built with")),
                                       window);
            heading->setAlignment(Qt::AlignHCenter);
            layout->addSpacing(8);
            layout->addWidget(heading);
            grid = new QGridLayout;
            grid->setSpacing(0);
            layout->addLayout(grid);
            cell = 0;
        }
        if (grid) {
            grid->addWidget(button, cell / 2, cell % 2);
            ++cell;
        }
    }
    window->resize(420, window->sizeHint().height());
    KPLWindowCloseKeys::install(window);
    m_window = window;
    windowDidLoad();
    return window;
}

void KPLAbout::windowDidLoad()
{
    m_lbVersion->setText(versionText(ApplicationInfo::version(), ApplicationInfo::buildNumber()));
    for (QObject *child : m_window->children()) {
        if (auto *button = qobject_cast<QAbstractButton *>(child)) {
            connect(button, &QAbstractButton::clicked, this, [this, button] { gotoTheURLAction(button); });
        }
    }
}

void KPLAbout::showWindow()
{
    QWidget *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void KPLAbout::gotoTheURLAction(QObject *sender)
{
    const int tag = sender ? sender->property("tag").toInt() : 0;
    const QHash<int, QString> table = linkTable();
    const auto it = table.constFind(tag);
    if (it == table.constEnd()) {
        return;
    }
    UrlOpener::openExternally(QUrl(*it), m_window);
}
