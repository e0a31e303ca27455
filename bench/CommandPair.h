#pragma once

#include <string>
#include <vector>

// The two programs a comparison launches, as its command line names them from argv[first]
// on: "-- NAME_A PROGRAM_A [ARGS...] -- NAME_B PROGRAM_B [ARGS...]". Each becomes a Program
// with its name and argv set; the result is empty unless exactly two named programs stand there.
template <typename Program>
std::vector<Program> commandPair(int argc, char** argv, int first) {
    std::vector<Program> programs;
    for (int i = first; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            programs.emplace_back();
            continue;
        }
        if (programs.empty()) return {};
        Program& p = programs.back();
        if (p.name.empty())
            p.name = argv[i];
        else
            p.argv.emplace_back(argv[i]);
    }
    if (programs.size() != 2 || programs[0].argv.empty() || programs[1].argv.empty()) return {};
    return programs;
}
