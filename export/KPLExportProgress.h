#pragma once

#include "platform/web/WebPageRenderer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;

// Shows an export sheet's work under way in its progress bar and the line beside it: the step
// ("Printing the pages"), how far it has come where the step can tell (the bar fills; else it
// moves without an end) and the time taken so far, counted every second. The sheet's Cancel stops
// the export; this only shows it.
class KPLExportProgress : public QObject
{
    Q_OBJECT
public:
    // `title` leads the line ("Creating PDF...").
    KPLExportProgress(QProgressBar *bar, QLabel *label, const QString &title, QObject *parent = nullptr);

    void setTitle(const QString &title) { m_title = title; }
    // A new export: the page is being built; the time counts from now.
    void start();
    // The renderer reached `step`, `percent` done (-1: can't tell).
    void showStep(WebPageRenderer::Step step, int percent);
    void stop();

    bool isRunning() const { return m_running; }
    // The line as shown, and the bar's value (-1 while it can't tell).
    QString text() const { return m_text; }
    int percent() const { return m_percent; }

    // The name of a step on the line.
    static QString stepName(WebPageRenderer::Step step);

private:
    void update();

    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_label;
    QString m_title;
    QString m_step;
    QString m_text;
    int m_percent = -1;
    bool m_running = false;
    QElapsedTimer m_elapsed;
    QTimer m_tick;
};
