// Creates a model through a QML engine that has no services attached, so that
// a test can watch it abort.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Lunotar.ViewModel\nGeneratorViewModel {}\n",
                      QUrl(QStringLiteral("qrc:/NoServicesProbe.qml")));
    const std::unique_ptr<QObject> model(component.create());
    return model ? 0 : 3;
}
