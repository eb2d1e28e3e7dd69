#include "result_files.h"

#include "number_format.h"

std::string SingleRunFileText(const std::vector<ResultPoint>& points, double maxError, int n)
{
    std::string text;
    text.reserve(points.size() * 64 + 64);
    for (const ResultPoint& point : points) {
        AppendFixed(text, point.x, 12);
        text.push_back('\t');
        AppendFixed(text, point.computed, 12);
        text.push_back('\t');
        AppendFixed(text, point.exact, 12);
        text.push_back('\t');
        AppendFixed(text, point.error, 12);
        text.push_back('\n');
    }
    text += "\n\nMaximaler Fehler: ";
    AppendFixed(text, maxError, 12);
    text += " zu N=";
    text += FormatInt(n);
    return text;
}

std::array<std::string, 3> ExtrapolationFileTexts(const RichardsonTable& table)
{
    std::array<std::string, 3> files;
    for (std::string& file : files)
        file.reserve(table.Size() * 72);
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const double e = table.exact[i];
        std::string& first = files[0];
        AppendFixed(first, table.x[i], 12);
        first.push_back(' ');
        AppendFixed(first, table.ext3[i], 12);
        first.push_back(' ');
        AppendFixed(first, e, 12);
        first.push_back('\n');

        std::string& second = files[1];
        AppendFixed(second, table.x[i], 12);
        for (double value : {table.ext1[i], table.ext2[i], table.ext3[i]}) {
            second.push_back(' ');
            AppendFixed(second, e - value, 12);
        }
        second.push_back('\n');

        std::string& third = files[2];
        AppendFixed(third, table.x[i], 12);
        for (double value : {table.yN[i], table.y2N[i], table.y4N[i]}) {
            third.push_back(' ');
            AppendFixed(third, e - value, 12);
        }
        third.push_back('\n');
    }
    return files;
}
