/*
 * Turns an output base into gnuplot script text for the three result files. Both script functions
 * pass a file name through GnuplotFileName first and GnuplotQuoted second, so that a "./" ends up
 * inside the quotes. They do not call GnuplotCanQuote or HoldsControlCharacter, so a caller has to
 * test the base with these before it relies on the script.
 */
#include "plot_script.h"

std::string GnuplotQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted.push_back(c);
        // The text it's becomes 'it''s'.
        if (c == '\'')
            quoted.push_back('\'');
    }
    quoted.push_back('\'');
    return quoted;
}

std::string GnuplotFileName(const std::string& name)
{
    const bool special = name.starts_with('<') || name.starts_with('$') || name.starts_with("~/") ||
                         name.starts_with("~\\");
    return special ? "./" + name : name;
}

std::string GnuplotCommandLineName(const std::string& name)
{
    // One prefix is enough: a name that begins with '-' cannot begin with one of the characters
    // GnuplotFileName looks for.
    return name.starts_with('-') ? "./" + name : GnuplotFileName(name);
}

bool GnuplotCanQuote(const std::string& outputBase)
{
    // Testing the base alone is enough, as the suffixes hold no quote and so cannot complete a
    // pair with the base's last character.
    return !outputBase.starts_with('\'') && outputBase.find("''") == std::string::npos;
}

std::string PlotScriptText(const std::string& outputBase)
{
    const std::string file1 = GnuplotQuoted(GnuplotFileName(outputBase + "_1.txt"));
    const std::string file2 = GnuplotQuoted(GnuplotFileName(outputBase + "_2.txt"));
    const std::string file3 = GnuplotQuoted(GnuplotFileName(outputBase + "_3.txt"));
    std::string script;
    script += "set origin 0.4, 0.9\n";
    script += "set title \"Praktikum 6 - Quarnholt - Output\"\n";
    script += "set style function lines\n";
    script += "set style data linespoints\n";
    script += "set grid\n";
    script += "set size 1.0, 1.0\n";
    script += "set origin 0.01,0.01\n";
    script += "set multiplot\n";
    // Inside multiplot each plot takes the size and origin set last: _1 goes to the top left, _2
    // to the top right and _3 to the bottom left.
    script += "set size 0.5,0.5\n";
    script += "set origin 0.01,0.5\n";
    script += "plot " + file1 + " u 1:2, " + file1 + " u 1:3\n";
    script += "set size 0.5,0.5\n";
    script += "set origin 0.5,0.5\n";
    script += "plot " + file2 + " u 1:2, " + file2 + " u 1:3, " + file2 + " u 1:4\n";
    script += "set size 0.5,0.5\n";
    script += "set origin 0.01,0.01\n";
    script += "plot " + file3 + " u 1:2, " + file3 + " u 1:3, " + file3 + " u 1:4\n";
    script += "unset multiplot\n";
    return script;
}

std::string SystemPlotScriptText(const std::string& outputBase, const std::vector<std::string>& names)
{
    const std::string files[3] = {GnuplotQuoted(GnuplotFileName(outputBase + "_1.txt")),
                                  GnuplotQuoted(GnuplotFileName(outputBase + "_2.txt")),
                                  GnuplotQuoted(GnuplotFileName(outputBase + "_3.txt"))};
    const std::size_t m = names.size();
    std::string script;
    script += "set title \"Praktikum 6 - Quarnholt - Output\"\n";
    script += "set style function lines\n";
    script += "set style data linespoints\n";
    script += "set grid\n";
    // The layout is filled row by row, so the plots below must come in the order _1, _2, _3 for
    // one unknown after the other.
    script += "set multiplot layout " + std::to_string(m) + ",3\n";
    // One row per unknown: _1 its EXT3 and exact values, _2 and _3 its three errors.
    for (std::size_t k = 0; k < m; ++k) {
        const std::string name = GnuplotQuoted(names[k]);
        const auto column = [](std::size_t c) { return std::to_string(c); };
        script += "set title " + name + "\n";
        // Column 1 is x and an unknown has two columns after it: k = 0 reads 2 and 3, k = 1 reads
        // 4 and 5.
        script += "plot " + files[0] + " u 1:" + column(2 + 2 * k) + " title 'EXT3', " + files[0] + " u 1:" +
                  column(3 + 2 * k) + " title 'exakt'\n";
        const char* const titles[2][3] = {{"Exakt-EXT1", "Exakt-EXT2", "Exakt-EXT3"},
                                          {"Exakt-Y(N)", "Exakt-Y(2N)", "Exakt-Y(4N)"}};
        // Here an unknown has three columns: k = 0 reads 2 to 4, k = 1 reads 5 to 7. The title set
        // above stays in force for these two plots as well.
        for (int file = 1; file < 3; ++file) {
            script += "plot ";
            for (std::size_t j = 0; j < 3; ++j)
                script += (j > 0 ? ", " : "") + files[file] + " u 1:" + column(2 + 3 * k + j) + " title '" +
                          titles[file - 1][j] + "'";
            script += "\n";
        }
    }
    script += "unset multiplot\n";
    return script;
}

bool HoldsControlCharacter(const std::string& text)
{
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 letters such as "ö" are negative and would
        // count as below 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}
