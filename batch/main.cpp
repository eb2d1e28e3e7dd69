#include <cstdio>
#include <string>
#include <vector>

#include "batch_run.h"

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunBatch(arguments, stdout, stderr);
}
