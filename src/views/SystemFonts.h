#pragma once

#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace lunotar {

// The desktop's fonts for QML: the general font that the text styles scale,
// and the fixed-pitch family, which only the platform theme knows (a GTK or
// KDE setting).
class SystemFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QFont general READ general NOTIFY generalChanged)
    Q_PROPERTY(QString fixedFamily READ fixedFamily NOTIFY fixedFamilyChanged)

public:
    explicit SystemFonts(QObject* parent = nullptr);

    QFont general() const;
    QString fixedFamily() const;
    static QString resolvedFamily(const QFont& font);

signals:
    void generalChanged();
    void fixedFamilyChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolve();

    QFont m_general;
    QString m_fixedFamily;
};

} // namespace lunotar
