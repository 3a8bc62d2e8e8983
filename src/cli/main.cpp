/*
 * Hands the command line to runCliProgram() and returns its status.
 */
#include "cli/CliProgram.h"

int main(int argc, char** argv) {
    return lunotar::cli::runCliProgram(argc, argv, lunotar::systemRandomPath());
}
