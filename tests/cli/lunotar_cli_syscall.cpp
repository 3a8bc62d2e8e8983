// lunotar-cli drawing through the getrandom system call, into which strace
// can inject faults (it cannot fail a draw that the vDSO answers).
#include "cli/CliProgram.h"

int main(int argc, char** argv) {
    return lunotar::cli::runCliProgram(argc, argv, lunotar::RandomPath::getrandomSyscall);
}
