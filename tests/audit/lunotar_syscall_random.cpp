// The program drawing through the getrandom system call, into which strace
// can inject faults (it cannot fail a draw that the vDSO answers).
#include "app/RunLunotar.h"

int main(int argc, char* argv[]) {
    lunotar::RunOptions options;
    options.randomPath = lunotar::RandomPath::getrandomSyscall;
    return lunotar::runLunotar(argc, argv, options);
}
