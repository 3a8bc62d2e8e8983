// Writes lunotar-cli's bash completion to the file the build names, from the
// option table the program itself parses with.
#include "cli/CliOptions.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "write-completion") << " FILE\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << lunotar::cli::bashCompletion();
    file.close();
    return file ? 0 : 1;
}
