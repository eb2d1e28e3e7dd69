// kovrane-batch: runs the commands of an exercise file without a window, over the
// same commands the dialog runs, and writes the dialog's files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run_ledger.h"

// Exit statuses.
inline constexpr int kBatchSucceeded = 0;
inline constexpr int kBatchCommandFailed = 1;  // refused, or short of its tolerance
inline constexpr int kBatchBadInput = 2;       // the file or the command line; nothing ran

// `arguments`: the command line after the program's name. The log goes to `out`
// with "\n" line ends, the dialog's message-box texts to `err`.
// `cap`: the memory a command may take (the program's budget; the fuzzer's is small).
int RunBatch(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
             const RunBudgets& cap = RunBudgets());
