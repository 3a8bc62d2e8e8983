#include "FakeClipboard.h"
#include "ManualScheduler.h"
#include "TestControl.h"
#include "platform/RandomSource.h"
#include "version.h"
#include "viewmodel/AppServices.h"
#include "views/ReturnKeyFilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(LunotarPlugin)
Q_IMPORT_QML_PLUGIN(LunotarTestPlugin)

namespace lunotar {

namespace {

// A run that asks for a platform theme must really have it: Qt falls back to
// its default theme without a word when the plugin does not load.
void requireRequestedPlatformTheme() {
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
    if (theme.isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly) ||
        !maps.readAll().contains("/platformthemes/libq" + theme + ".so"))
        qFatal("the platform theme %s did not load", theme.constData());
}

} // namespace

// The views run against a fake clipboard and a manual clock, so copies and
// their follow-ups are watched without waiting; the random source is the real
// one unless a test makes it fail.
class ViewsTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        // As the program sets it, from the project version.
        QCoreApplication::setApplicationVersion(QString::fromLatin1(projectVersion));
        m_returnKeys.installOn(*QCoreApplication::instance());
        requireRequestedPlatformTheme();
        RandomSource system = systemRandomSource();
        m_services = std::make_unique<AppServices>(
            [system, this](void* bytes, std::size_t count) -> std::int32_t {
                // Any non-zero status is a failure; this one is easy to spot.
                return m_control->randomFails() ? 77 : system(bytes, count);
            },
            m_clipboard, m_scheduler);
        m_control = std::make_unique<TestControl>(*m_services, m_clipboard, m_scheduler);
        TestControl::setInstance(m_control.get());
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        // The module lives in the binary's resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

private:
    ReturnKeyFilter m_returnKeys;
    FakeClipboard m_clipboard;
    ManualScheduler m_scheduler;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<TestControl> m_control;
};

} // namespace lunotar

QUICK_TEST_MAIN_WITH_SETUP(views, lunotar::ViewsTestSetup)

#include "ViewsTestMain.moc"
