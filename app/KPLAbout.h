#pragma once

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The About window: the version ("Version 1.2.3 (456)") and link buttons told apart by their tag
// (property "tag"). The link table is a resource (about/links.json); "{project}" in an address
// stands for the build's project page. Only the buttons placed directly on the window's content
// are wired to open their page; a button whose tag has no address does nothing.
class KPLAbout : public QObject
{
    Q_OBJECT
public:
    explicit KPLAbout(QObject *parent = nullptr);
    ~KPLAbout() override;

    // The window, made (and loaded) on first use.
    QWidget *window();
    void showWindow();

    // The version text, for the short version and build number given.
    static QString versionText(const QString &shortVersion, const QString &build);
    // Tag -> address, read afresh from the resource.
    static QHash<int, QString> linkTable();

    // Opens the page of the sender's tag.
    Q_INVOKABLE void gotoTheURLAction(QObject *sender);

    QLabel *lbVersion() const { return m_lbVersion; }

protected:
    // Fills the version and wires the content's buttons.
    virtual void windowDidLoad();

private:
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_lbVersion;
};
