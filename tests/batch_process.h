// kovrane-batch started as a program in a folder, its output caught.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "scratch_folder.h"

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not exit
    std::string out, err;
};

// What a folder holds but the exercise file `exercise`: the files a run wrote
// beside it.
inline std::map<std::string, std::string> WrittenBeside(const ScratchFolder& folder,
                                                        const std::string& exercise = "aufgabe.kovrane")
{
    std::map<std::string, std::string> contents = folder.Contents();
    contents.erase(exercise);
    return contents;
}

// The runner with `arguments`, started in `workingFolder`; its output is caught
// in a folder of its own. `beforeStart` runs in the child just before the program
// starts (a test that hands it another standard output).
inline ProgramRun RunBatch(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                           const std::function<void()>& beforeStart = {})
{
    const ScratchFolder capture;
    const std::string outFile = capture.File("out"), errFile = capture.File("err");
    Child child([&] {
        if (::chdir(workingFolder.c_str()) != 0 || !std::freopen(outFile.c_str(), "w", stdout) ||
            !std::freopen(errFile.c_str(), "w", stderr))
            ::_exit(126);
        if (beforeStart)
            beforeStart();
        std::vector<char*> argv{const_cast<char*>(KOVRANE_BATCH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(KOVRANE_BATCH, argv.data());
        ::_exit(127);
    });
    const int status = child.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ScratchFolder::Read(outFile), ScratchFolder::Read(errFile)};
}
