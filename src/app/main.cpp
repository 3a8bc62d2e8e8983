/*
 * Starts the program with every run option at its default.
 */
#include "app/RunLunotar.h"

int main(int argc, char* argv[]) {
    return lunotar::runLunotar(argc, argv, {});
}
