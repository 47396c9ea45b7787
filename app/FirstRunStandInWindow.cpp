#include "FirstRunStandInWindow.h"

#include "AppDelegate.h"
#include "core/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

FirstRunStandInWindow::FirstRunStandInWindow() = default;

FirstRunStandInWindow::~FirstRunStandInWindow()
{
    delete m_window.data();
}

QString FirstRunStandInWindow::messageForLibrary(const QString &libraryPath)
{
    if (libraryPath.isEmpty()) {
        return QStringLiteral("Vorn has no library yet, and this version cannot create one.");
    }
    return QStringLiteral("The library at \"%1\" is missing or incomplete (it needs a \"docs\" folder and a "
                          "\"mainlib.db\" file).")
        .arg(libraryPath);
}

QWidget *FirstRunStandInWindow::window() const
{
    return m_window.data();
}

void FirstRunStandInWindow::build()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("firstRunWindow"));
    m_window->setWindowTitle(QStringLiteral("Welcome to Vorn"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(m_window);
    m_message = new QLabel(m_window);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *quit = new QPushButton(KPLLocalizedString(QStringLiteral("Quit")), m_window);
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setDefault(true);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    QObject::connect(quit, &QPushButton::clicked, m_window, [this] {
        if (m_quit) {
            m_quit();
        } else if (m_window) {
            m_window->close();
        }
    });
    m_window->resize(480, 160);
}

void FirstRunStandInWindow::showWindow(QObject *)
{
    if (!m_window) {
        build();
    }
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    const QUrl library = delegate ? delegate->libraryModeMainURL() : QUrl();
    m_message->setText(messageForLibrary(library.isLocalFile() ? library.toLocalFile() : QString()));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
