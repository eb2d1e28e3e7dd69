#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "batch_run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // The log's bytes as on every system: no "\r" put before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
#ifdef SIGPIPE
    // A reader that went away (`| head`) makes writes fail instead of ending the
    // program before it has written its result files.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunBatch(arguments, stdout, stderr);
}
