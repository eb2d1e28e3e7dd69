// The file that a name stands for, so that writing it replaces the file and
// leaves a symbolic link on the way a link.
#pragma once

#include <string>

// `path` with each symbolic link followed to what it names (a relative link from
// its own folder), up to 40 links; a name that is no link, or a link whose chain
// cannot be read, stays as it is. A link to a file not yet there gives that file.
std::string LinkTarget(const std::string& path);
