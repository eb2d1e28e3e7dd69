// The gnuplot script that draws the three extrapolation files in three panels.
#pragma once

#include <string>
#include <vector>

// The output base as a gnuplot single-quoted text: 'base' with every single quote
// doubled. Inside single quotes gnuplot takes backslashes and backquotes literally.
std::string GnuplotQuoted(const std::string& text);

// A file name as the script names it, so that gnuplot reads the file of that name:
// gnuplot runs a name that begins with '<' as a shell command, takes one that
// begins with '$' for a data block and one that begins with "~/" for a name in
// the home folder (on Windows "~" and a backslash as well). Such a relative name gets "./" before it, which names
// the same file; every other name, an absolute one included, stays as it is.
std::string GnuplotFileName(const std::string& name);
// The script's name as the log gives it for gnuplot's command line: as in the
// script, and "./" before a name that begins with '-' too, which gnuplot would
// take for an option.
std::string GnuplotCommandLineName(const std::string& name);

// Whether gnuplot reads the script's quoted names of base + "_1.txt" ... as
// those names: it does not where the base begins with a single quote or holds
// two in a row (it reads "''" there as an empty name or as the end of one).
bool GnuplotCanQuote(const std::string& outputBase);

// The 18 lines of the script, each ending in "\n", for the files base + "_1.txt",
// "_2.txt" and "_3.txt".
std::string PlotScriptText(const std::string& outputBase);
// The script of a system's Start files: one row of the three plots per unknown,
// each titled with its name (`names`, in the order of the files' columns).
std::string SystemPlotScriptText(const std::string& outputBase, const std::vector<std::string>& names);

// Whether text holds a byte below 0x20 or 0x7F. No quoting of gnuplot's holds a
// line break, so a script cannot name such a base.
bool HoldsControlCharacter(const std::string& text);
