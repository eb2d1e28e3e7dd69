// A user's text inside a message, as a message box or a terminal may show it: no
// character in it moves the cursor, sets a terminal's state or turns the
// direction of the text around it, and it is never wider than a screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters of an echoed text at most (more are cut, "…" in their place).
inline constexpr std::size_t kEchoedCharacters = 80;

// `text` with each control character written as \xNN (C0 controls and DEL, and each
// byte that is not part of valid UTF-8) or U+NNNN (C1 controls, the direction
// marks, embeddings, overrides and isolates, the line and paragraph separators),
// and cut to `limit` characters: its beginning and "…", or with `keepEnd` "…" and
// its end (a file's name ends in what tells it).
std::string EchoedText(std::string_view text, std::size_t limit = kEchoedCharacters, bool keepEnd = false);
