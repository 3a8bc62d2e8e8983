// Writes lunotar-cli's bash completion from its template, with the options of
// the table the program itself parses with.
#include "cli/CliOptions.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "write-completion") << " TEMPLATE FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << lunotar::cli::bashCompletion(script);
    out.close();
    return out ? 0 : 1;
}
