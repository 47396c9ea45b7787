#include "editor/KPLCategoriesAndTagsInfoView.h"

#include "core/ImageExt.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

constexpr double kIconSide = 16;
constexpr double kBoxHeight = 30;
constexpr double kBaseline = 8;
constexpr double kDateBaseline = 9;
constexpr double kTimeOnlyWithinSeconds = 43200;

QImage sizedIcon(const QString &name)
{
    const QImage image = ImageExt::imageNamed(name);
    if (image.isNull()) {
        return {};
    }
    return image.scaled(int(kIconSide), int(kIconSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString formatDate(const QDateTime &date, bool timeOnly)
{
    std::unique_ptr<icu::DateFormat> format(
        timeOnly ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault())
                 : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                           icu::Locale::getDefault()));
    if (!format) {
        return timeOnly ? QLocale().toString(date.time(), QLocale::ShortFormat) : QLocale().toString(date, QLocale::ShortFormat);
    }
    icu::UnicodeString out;
    format->format(UDate(double(date.toMSecsSinceEpoch())), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

KPLCategoriesAndTagsInfoView::KPLCategoriesAndTagsInfoView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    m_iconCategoriesSrc = sizedIcon(QStringLiteral("iconCategories"));
    m_iconTagsSrc = sizedIcon(QStringLiteral("iconTags"));
}

void KPLCategoriesAndTagsInfoView::setContentWidth(double width)
{
    m_contentWidth = width;
    update();
}

void KPLCategoriesAndTagsInfoView::setIsMouseEnter(bool inside)
{
    if (m_isMouseEnter != inside) {
        m_isMouseEnter = inside;
        update();
    }
}

QColor KPLCategoriesAndTagsInfoView::currentLineBackgroundColorByColor(const QColor &color, qreal addFloat)
{
    return KPLUtilities::currentLineBackgroundColorByColor(color, addFloat);
}

QFont KPLCategoriesAndTagsInfoView::titleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    return font;
}

QFont KPLCategoriesAndTagsInfoView::dateFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

QString KPLCategoriesAndTagsInfoView::dateText(const QDateTime &now) const
{
    const QDateTime date = m_lastModif.isValid() ? m_lastModif : now;
    const double ago = double(date.msecsTo(now)) / 1000.0;
    const bool timeOnly = ago < kTimeOnlyWithinSeconds;
    QString text = KPLLocalizedString(QStringLiteral("Last edit: %@"));
    text.replace(QStringLiteral("%@"), formatDate(date, timeOnly));
    return text;
}

KPLCategoriesAndTagsInfoView::Drawing KPLCategoriesAndTagsInfoView::drawing(const QDateTime &now) const
{
    Drawing out;
    if (m_contentWidth < 5) {
        return out;
    }
    const double height = this->height();
    // The items are placed bottom-up from the strip's lower edge.
    const auto top = [height](double y, double h) { return height - y - h; };

    out.text = m_titleColor.isValid() ? m_titleColor : QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
    const QColor base = m_lineColorLight.isValid() ? m_lineColorLight : QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f);
    out.fill = currentLineBackgroundColorByColor(base, m_isMouseEnter ? 0.05 : 0.03);
    out.border = currentLineBackgroundColorByColor(out.fill, 0.06);
    out.date = out.text;
    out.date.setAlphaF(0.6f);

    const double w = m_contentWidth - 30;
    const double x = std::max(0.0, (width() - w) / 2);
    out.hasBox = true;
    out.box = QRectF(x - 10, top(0, kBoxHeight), w + 20, kBoxHeight);
    const double right = x + w + 10;

    const QFontMetricsF titleMetrics(titleFont());
    const QString cats = m_categories.isEmpty() ? KPLLocalizedString(QStringLiteral("Set Cats..."))
                                                : m_categories.join(QStringLiteral(", "));
    const QString tags = m_tags.isEmpty() ? KPLLocalizedString(QStringLiteral("New tag..."))
                                          : m_tags.join(QStringLiteral(", "));
    const double textHeight = titleMetrics.height();

    double X = x;
    out.items << Item{QStringLiteral("icon-cats"), QRectF(X, top(kBaseline, kIconSide), kIconSide, kIconSide), {}};
    X += kIconSide + 10;
    const double catsWidth = titleMetrics.horizontalAdvance(cats);
    if (X + catsWidth < right) {
        out.items << Item{QStringLiteral("cats"), QRectF(X, top(kBaseline, textHeight), catsWidth, textHeight), cats};
        X += catsWidth + 20;
    }
    if (X + kIconSide < right) {
        out.items << Item{QStringLiteral("icon-tags"), QRectF(X, top(kBaseline, kIconSide), kIconSide, kIconSide), {}};
        X += kIconSide + 10;
    }
    const double tagsWidth = titleMetrics.horizontalAdvance(tags);
    if (X + tagsWidth < right) {
        out.items << Item{QStringLiteral("tags"), QRectF(X, top(kBaseline, textHeight), tagsWidth, textHeight), tags};
        X += tagsWidth + 20;
    }

    const QFontMetricsF dateMetrics(dateFont());
    const QString date = dateText(now);
    const double dateWidth = dateMetrics.horizontalAdvance(date);
    const double D = x + w - dateWidth;
    if (D > X) {
        const double dateHeight = dateMetrics.height();
        out.items << Item{QStringLiteral("date"), QRectF(D, top(kDateBaseline, dateHeight), dateWidth, dateHeight), date};
    }
    return out;
}

void KPLCategoriesAndTagsInfoView::paintEvent(QPaintEvent *)
{
    const Drawing d = drawing(QDateTime::currentDateTime());
    if (!d.hasBox) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(d.box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(box, d.fill);
    painter.setPen(QPen(d.border, 1));
    painter.drawPath(box);

    const QImage iconCategories = ImageExt::imageWithTintColor(m_iconCategoriesSrc, d.text);
    const QImage iconTags = ImageExt::imageWithTintColor(m_iconTagsSrc, d.text);
    for (const Item &item : d.items) {
        if (item.kind == QLatin1String("icon-cats")) {
            painter.drawImage(item.rect, iconCategories);
        } else if (item.kind == QLatin1String("icon-tags")) {
            painter.drawImage(item.rect, iconTags);
        } else if (item.kind == QLatin1String("date")) {
            painter.setFont(dateFont());
            painter.setPen(d.date);
            painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        } else {
            painter.setFont(titleFont());
            painter.setPen(d.text);
            painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        }
    }
}

void KPLCategoriesAndTagsInfoView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    NotificationCenter::defaultCenter().post(kKPLCategoriesAndTagsInfoViewDidClickNotification, this);
}

void KPLCategoriesAndTagsInfoView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void KPLCategoriesAndTagsInfoView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setIsMouseEnter(true);
}

void KPLCategoriesAndTagsInfoView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setIsMouseEnter(false);
}
