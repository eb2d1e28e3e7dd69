// Writes the seed corpus of the exercise fuzzer: each file of the table of bad
// exercise files, with every command of the runner chosen, one file a case.
#include <cstdio>
#include <fstream>
#include <string>

#include "bad_exercise_files.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: exercise_seeds FOLDER\n");
        return 2;
    }
    int k = 0;
    for (const BadExerciseFile& file : BadExerciseFiles())
        std::ofstream(std::string(argv[1]) + "/bad-" + std::to_string(++k), std::ios::binary) << '\x1f' << file.text;
    return 0;
}
