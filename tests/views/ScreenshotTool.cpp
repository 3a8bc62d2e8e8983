// Renders the main window in its typical states and the About window to PNG
// files, with the real services, for a look at the layout.
//
//   lunotar_screenshots <output folder> [file name prefix]

#include "platform/BootTimeScheduler.h"
#include "platform/QtClipboard.h"
#include "platform/RandomSource.h"
#include "viewmodel/AppServices.h"
#include "viewmodel/GeneratorViewModel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(LunotarPlugin)

namespace {

using lunotar::GeneratorViewModel;

// Lets the window system and the scene graph catch up until `done` holds.
bool waitFor(const std::function<bool()>& done, int milliseconds = 5000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Resizes the window so that its content (below the menu bar) has this size.
bool resizeContent(QQuickWindow& window, QSize content) {
    const auto* view = window.findChild<QQuickItem*>(QStringLiteral("contentView"));
    const int menuHeight = view ? window.height() - qRound(view->height()) : 0;
    const QSize target(content.width(), content.height() + qMax(0, menuHeight));
    window.resize(target);
    // The window system answers later; the content follows on the next polish.
    return waitFor([&] {
        return window.size() == target && view && qRound(view->height()) == content.height();
    });
}

bool save(QQuickWindow& window, const QDir& folder, const QString& name) {
    // A few rounds of events so that bindings, layouts and fitting settle.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage image = window.grabWindow();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    QTextStream(stdout) << path << " " << image.width() << "x" << image.height() << Qt::endl;
    return true;
}

void changeSettings(GeneratorViewModel& model,
                    const std::function<void(lunotar::SettingsValue&)>& edit) {
    lunotar::SettingsValue settings = model.settings();
    edit(settings);
    // The settings panel answers the change with a new result, as for a click.
    model.setSettings(settings);
}

} // namespace

int main(int argc, char* argv[]) {
    // The program's scene graph, so that the pictures show what users see.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [prefix]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!QDir().mkpath(folder.path()))
        return 1;

    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUNOTAR_VERSION));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Lunotar/icons/lunotar.svg")));

    lunotar::QtClipboard clipboard;
    lunotar::BootTimeScheduler scheduler;
    lunotar::AppServices services(lunotar::systemRandomSource(), clipboard, scheduler);

    int failures = 0;
    {
        QQmlApplicationEngine engine;
        services.attachTo(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Lunotar/Main.qml")));
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        auto* model = window
                          ? window->findChild<GeneratorViewModel*>(QStringLiteral("generatorModel"))
                          : nullptr;
        if (!window || !model || !waitFor([&] { return window->isExposed(); }))
            return 1;

        const QSize smallest(760, 610);
        const QSize large(1400, 900);
        const auto shoot = [&](const QString& name) {
            for (const auto& [size, suffix] : {std::pair{smallest, QStringLiteral("")},
                                               std::pair{large, QStringLiteral("-large")}}) {
                if (!resizeContent(*window, size) || !save(*window, folder, prefix + name + suffix))
                    ++failures;
            }
        };

        shoot(QStringLiteral("main-password"));

        // The longest password: it wraps between any two characters.
        changeSettings(*model, [](auto& s) { s.setLength(64); });
        shoot(QStringLiteral("main-password-64"));
        changeSettings(*model, [](auto& s) { s.setLength(10); });

        changeSettings(*model,
                       [](auto& s) { s.setMode(lunotar::qmlenums::GeneratorMode::Passphrase); });
        shoot(QStringLiteral("main-passphrase"));

        // A right-to-left separator: the result still reads in copy order.
        changeSettings(*model, [](auto& s) { s.setSeparator(QStringLiteral("שלו")); });
        shoot(QStringLiteral("main-passphrase-rtl"));

        // An emoji with a skin tone as separator: drawn whole, in colour.
        changeSettings(*model, [](auto& s) {
            s.setSeparator(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"));
        });
        shoot(QStringLiteral("main-passphrase-emoji"));

        // The longest passphrase the panel allows, with a wide separator:
        // the result has to shrink.
        changeSettings(*model, [](auto& s) {
            s.setWordCount(8);
            s.setSeparator(QStringLiteral("~~~"));
            s.setCapitalizeWords(true);
        });
        shoot(QStringLiteral("main-passphrase-long"));
        // Too long even at the smallest size: cut at the end.
        model->useFromHistory(QString(220, QLatin1Char('W')));
        shoot(QStringLiteral("main-cut"));

        changeSettings(*model, [](auto& s) {
            s.setMode(lunotar::qmlenums::GeneratorMode::Password);
            s.setLowercase(false);
            s.setUppercase(false);
            s.setNumbers(false);
            s.setSymbols(false);
        });
        shoot(QStringLiteral("main-alert"));
        model->dismissError();

        // The keyboard focus, as tabbing leaves it, on a check box and on a
        // button; and the file menu with its shortcut.
        if (!resizeContent(*window, smallest))
            ++failures;
        for (const auto& [item, name] : {std::pair{"lowercaseCheckBox", "main-focus-checkbox"},
                                         std::pair{"generateButton", "main-focus-button"},
                                         std::pair{"copyButton", "main-focus-copy"}}) {
            auto* focused = window->findChild<QQuickItem*>(QString::fromLatin1(item));
            if (!focused)
                ++failures;
            else
                focused->forceActiveFocus(Qt::TabFocusReason);
            if (!save(*window, folder, prefix + QString::fromLatin1(name)))
                ++failures;
        }
        if (auto* menu = window->findChild<QObject*>(QStringLiteral("fileMenu"))) {
            QMetaObject::invokeMethod(menu, "open");
            if (!save(*window, folder, prefix + QStringLiteral("main-menu")))
                ++failures;
            QMetaObject::invokeMethod(menu, "close");
        } else {
            ++failures;
        }

        QMetaObject::invokeMethod(window, "showAbout");
        auto* about = window->findChild<QQuickWindow*>(QStringLiteral("aboutWindow"));
        if (!about || !waitFor([&] { return about->isExposed(); }) ||
            !save(*about, folder, prefix + QStringLiteral("about")))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
