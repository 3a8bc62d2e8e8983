#include "SystemFonts.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>

namespace lunotar {

SystemFonts::SystemFonts(QObject* parent)
    : QObject(parent) {
    qGuiApp->installEventFilter(this);
}

bool SystemFonts::eventFilter(QObject* watched, QEvent* event) {
    // A theme change brings both fonts anew; Qt announces only the general one.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange) {
        emit generalChanged();
        emit fixedFamilyChanged();
    }
    return QObject::eventFilter(watched, event);
}

QFont SystemFonts::general() {
    return QGuiApplication::font();
}

QString SystemFonts::fixedFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace lunotar
