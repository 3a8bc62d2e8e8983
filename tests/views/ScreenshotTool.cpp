// Renders the main window in its typical states and the About window to PNG
// files, with the real services, for a look at the layout.
//
//   lunotar_screenshots <output folder> [file name prefix]

#include "clipboard/ClipboardFactory.h"
#include "platform/BootTimeScheduler.h"
#include "platform/RandomSource.h"
#include "version.h"
#include "viewmodel/AppServices.h"
#include "viewmodel/GeneratorViewModel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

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

// WCAG's relative luminance and contrast ratio.
double luminance(QColor colour) {
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where to look at a control in the picture: a pixel of its outline (or
// fill) and a pixel of the pane just beside it, in the item's coordinates.
struct Probe {
    const char* label;
    const char* objectName;
    const char* part; // a property holding the drawn item, or nullptr
    QPointF outline;  // fractions of the part's size, or pixels when > 1
    QPointF beside;   // offset in pixels from the outline point
};

// An item by its object name, through the item tree: a Repeater's rows are
// no QObject children of anything.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root == nullptr || root->objectName() == name)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The contrast of each control's boundary against its pane, measured in the
// window's picture as it is drawn, written as a table.
bool measureContrast(QQuickWindow& window, const QList<Probe>& probes, QTextStream& out,
                     const QString& scheme) {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage image = window.grabWindow();
    const qreal ratio = image.devicePixelRatio();
    bool ok = !image.isNull();
    for (const Probe& probe : probes) {
        QQuickItem* item = findItem(window.contentItem(), QString::fromLatin1(probe.objectName));
        if (item != nullptr && probe.part != nullptr)
            item = item->property(probe.part).value<QQuickItem*>();
        if (item == nullptr) {
            ok = false;
            continue;
        }
        const QPointF local(
            probe.outline.x() <= 1 ? probe.outline.x() * item->width() : probe.outline.x(),
            probe.outline.y() <= 1 ? probe.outline.y() * item->height() : probe.outline.y());
        const QPointF at = item->mapToScene(local);
        const QPoint edge = (at * ratio).toPoint();
        const QPoint pane = ((at + probe.beside) * ratio).toPoint();
        const QColor edgeColour = image.pixelColor(edge);
        const QColor paneColour = image.pixelColor(pane);
        out << "| " << scheme << " | " << probe.label << " | " << edgeColour.name() << " | "
            << paneColour.name() << " | "
            << QString::number(contrast(edgeColour, paneColour), 'f', 2) << ":1 |\n";
    }
    return ok;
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
    QGuiApplication::setApplicationVersion(QString::fromLatin1(lunotar::projectVersion));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Lunotar/icons/lunotar.svg")));

    lunotar::BootTimeScheduler scheduler;
    const std::unique_ptr<lunotar::ClipboardService> clipboard =
        lunotar::makeClipboardService(scheduler);
    lunotar::AppServices services(lunotar::systemRandomSource(), *clipboard, scheduler);

    int failures = 0;
    {
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(&services)}});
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

        // The boundaries' contrast in this scheme, into contrast.md.
        QFile contrastFile(folder.filePath(prefix + QStringLiteral("contrast.md")));
        if (!contrastFile.open(QIODevice::WriteOnly | QIODevice::Text))
            ++failures;
        QTextStream contrastTable(&contrastFile);
        const QString scheme = prefix.isEmpty() ? QStringLiteral("light") : QStringLiteral("dark");
        contrastTable << "| scheme | control | boundary | pane | ratio |\n|---|---|---|---|---|\n";
        if (!resizeContent(*window, smallest) ||
            !measureContrast(
                *window,
                {{"check box, checked (fill)",
                  "lowercaseCheckBox",
                  "indicator",
                  {1.5, 0.5},
                  {-5, 0}},
                 {"slider groove, unfilled part",
                  "lengthSlider",
                  "background",
                  {0.97, 0.5},
                  {0, -8}},
                 {"slider handle (outline)", "lengthSlider", "handle", {0.5, 0.0}, {0, -4}},
                 {"mode segment, chosen (edge)", "modeSegment0", "background", {0.5, 0.0}, {0, -4}},
                 {"mode segment, other (outline)",
                  "modeSegment1",
                  "background",
                  {0.5, 0.0},
                  {0, -4}},
                 {"Neu erzeugen (outline)", "generateButton", "background", {0.5, 0.0}, {0, -5}},
                 {"Kopieren (edge)", "copyButton", "background", {0.5, 0.0}, {0, -5}}},
                contrastTable, scheme))
            ++failures;

        // The longest password: it wraps between any two characters.
        changeSettings(*model, [](auto& s) { s.setLength(64); });
        shoot(QStringLiteral("main-password-64"));
        changeSettings(*model, [](auto& s) { s.setLength(10); });

        changeSettings(*model,
                       [](auto& s) { s.setMode(lunotar::qmlenums::GeneratorMode::Passphrase); });
        shoot(QStringLiteral("main-passphrase"));
        if (!resizeContent(*window, smallest) ||
            !measureContrast(*window,
                             {{"check box, unchecked (outline)",
                               "capitalizeWordsCheckBox",
                               "indicator",
                               {0.03, 0.5},
                               {-4, 0}},
                              {"separator field (outline)",
                               "separatorField",
                               "background",
                               {0.5, 0.0},
                               {0, -4}}},
                             contrastTable, scheme))
            ++failures;
        contrastFile.close();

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
