#include "export/KPLExportProgress.h"

#include "core/LocalizedStrings.h"

#include <QLabel>
#include <QProgressBar>

KPLExportProgress::KPLExportProgress(QProgressBar *bar, QLabel *label, const QString &title, QObject *parent)
    : QObject(parent), m_bar(bar), m_label(label), m_title(title)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &KPLExportProgress::update);
}

QString KPLExportProgress::stepName(WebPageRenderer::Step step)
{
    switch (step) {
    case WebPageRenderer::Step::Loading:
        return KPLLocalizedString(QStringLiteral("Loading the page"));
    case WebPageRenderer::Step::Scripts:
        return KPLLocalizedString(QStringLiteral("Waiting for math, charts and images"));
    case WebPageRenderer::Step::Picture:
        return KPLLocalizedString(QStringLiteral("Taking the picture"));
    case WebPageRenderer::Step::Printing:
        return KPLLocalizedString(QStringLiteral("Printing the pages"));
    }
    return {};
}

void KPLExportProgress::start()
{
    m_running = true;
    m_step = KPLLocalizedString(QStringLiteral("Building the page"));
    m_percent = -1;
    m_elapsed.start();
    m_tick.start();
    update();
}

void KPLExportProgress::showStep(WebPageRenderer::Step step, int percent)
{
    if (!m_running) {
        return;
    }
    m_step = stepName(step);
    m_percent = percent < 0 ? -1 : qMin(percent, 100);
    update();
}

void KPLExportProgress::stop()
{
    m_running = false;
    m_tick.stop();
    m_percent = -1;
    m_text.clear();
    if (m_label) {
        m_label->setText(m_title);
    }
}

void KPLExportProgress::update()
{
    if (!m_running) {
        return;
    }
    const qint64 seconds = m_elapsed.elapsed() / 1000;
    const QString time = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    m_text = m_percent >= 0 ? KPLLocalizedString(QStringLiteral("%1 %2: %3 % · %4")).arg(m_title, m_step).arg(m_percent).arg(time)
                            : KPLLocalizedString(QStringLiteral("%1 %2 · %3")).arg(m_title, m_step, time);
    if (m_label) {
        m_label->setText(m_text);
    }
    if (m_bar) {
        if (m_percent >= 0) {
            m_bar->setRange(0, 100);
            m_bar->setValue(m_percent);
        } else {
            m_bar->setRange(0, 0);
        }
    }
}
