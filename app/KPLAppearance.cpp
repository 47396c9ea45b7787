#include "KPLAppearance.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

QPalette KPLAppearance::palette(bool dark)
{
    // Every role starts from the style's own fixed palette, never from the palette in force (the
    // other appearance's).
    static const QPalette standard = [] {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette();
    }();
    QPalette palette = standard;
    if (dark) {
        const QColor window(0x2b, 0x2b, 0x2d), base(0x1f, 0x1f, 0x21), text(0xeb, 0xeb, 0xe8);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, base);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x8c));
        palette.setColor(QPalette::Highlight, QColor(0x3d, 0x5a, 0x80));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Mid, QColor(0x45, 0x45, 0x47));
        palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
        palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x52));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    } else {
        const QColor window(0xf5, 0xf5, 0xf4), base(0xff, 0xff, 0xff), text(0x2b, 0x2b, 0x2a);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0xee, 0xee, 0xed));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, base);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x98));
        palette.setColor(QPalette::Highlight, QColor(0xb4, 0xd5, 0xfe));
        palette.setColor(QPalette::HighlightedText, text);
        palette.setColor(QPalette::Mid, QColor(0xc8, 0xc8, 0xc6));
        palette.setColor(QPalette::Dark, QColor(0xa0, 0xa0, 0x9e));
        palette.setColor(QPalette::Light, Qt::white);
    }
    return palette;
}

void KPLAppearance::apply(bool dark)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    if (QApplication::style() && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(palette(dark));
}
