#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace lunotar {

// The engine's grapheme counting for QML, where string length counts UTF-16
// units: Graphemes.count("👍🏽") is 1.
class Graphemes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static qint64 count(const QString& text);
    Q_INVOKABLE static QString first(const QString& text, qint64 count);
};

} // namespace lunotar
