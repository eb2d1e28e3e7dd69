// The texts a list entry puts into the dialog's fields before the user changes
// them: the dialog shows them when an entry is chosen, and an exercise file that
// leaves a key out takes them.
#pragma once

#include <string>

inline constexpr const char* kDefaultOutputBase = "d:\\kovrane";
inline constexpr const char* kDefaultKomma = "5";

struct EntryTexts {
    std::string dgl, exact, n, tol, x0, xn, y0, yn, itmax;
};

// Entries 1 to 5 from the catalogue (numbers as FormatFixed with 15 decimals),
// entry 6 its first equation, y'' = 1.5 y^2 with y = 4 / (1 + x)^2.
EntryTexts DefaultEntryTexts(int entry);
