// Creates a model the way QML does, without installed services, so that a
// test can watch it abort.
#include "viewmodel/GeneratorViewModel.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    lunotar::GeneratorViewModel model;
    return 0;
}
