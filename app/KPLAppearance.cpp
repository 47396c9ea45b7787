#include "app/KPLAppearance.h"

#include "app/KPLFocusStyle.h"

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
    // The colours of each look; the window, base and text colours stand in several roles.
    struct Look {
        QColor window, base, text, button, placeholder, highlight, highlightedText, mid, dark, light, disabledText;
    };
    static const Look darkLook{QColor(0x2b, 0x2b, 0x2d), QColor(0x1f, 0x1f, 0x21), QColor(0xeb, 0xeb, 0xe8),
                               QColor(0x3a, 0x3a, 0x3c), QColor(0x8e, 0x8e, 0x8c), QColor(0x3d, 0x5a, 0x80),
                               QColor(Qt::white),        QColor(0x45, 0x45, 0x47), QColor(0x18, 0x18, 0x1a),
                               QColor(0x50, 0x50, 0x52), QColor(0x80, 0x80, 0x80)};
    static const Look lightLook{QColor(0xf5, 0xf5, 0xf4), QColor(0xff, 0xff, 0xff), QColor(0x2b, 0x2b, 0x2a),
                                QColor(0xee, 0xee, 0xed), QColor(0x9a, 0x9a, 0x98), QColor(0xb4, 0xd5, 0xfe),
                                QColor(0x2b, 0x2b, 0x2a), QColor(0xc8, 0xc8, 0xc6), QColor(0xa0, 0xa0, 0x9e),
                                QColor(Qt::white),        QColor(0xa6, 0xa6, 0xa4)};
    const Look &look = dark ? darkLook : lightLook;
    QPalette palette = standard;
    palette.setColor(QPalette::Window, look.window);
    palette.setColor(QPalette::WindowText, look.text);
    palette.setColor(QPalette::Base, look.base);
    palette.setColor(QPalette::AlternateBase, look.window);
    palette.setColor(QPalette::Text, look.text);
    palette.setColor(QPalette::Button, look.button);
    palette.setColor(QPalette::ButtonText, look.text);
    palette.setColor(QPalette::ToolTipBase, look.base);
    palette.setColor(QPalette::ToolTipText, look.text);
    palette.setColor(QPalette::PlaceholderText, look.placeholder);
    palette.setColor(QPalette::Highlight, look.highlight);
    palette.setColor(QPalette::HighlightedText, look.highlightedText);
    palette.setColor(QPalette::Mid, look.mid);
    palette.setColor(QPalette::Dark, look.dark);
    palette.setColor(QPalette::Light, look.light);
    // A colour set without a group stands in the disabled group too: disabled texts get their own
    // colour, fading towards the background, and a disabled field shows the window's colour.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, look.disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, look.window);
    return palette;
}

void KPLAppearance::apply(bool dark)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    KPLFocusStyle::install();
    QApplication::setPalette(palette(dark));
}
