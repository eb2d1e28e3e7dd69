/*
 * Splits the text into units, one string per character or escape, and then joins as many of them
 * as the limit allows. Because the cut works on that list and not on bytes, it never divides a
 * multi-byte character or an escape. An escape counts as one unit, however many letters it has.
 */
#include "echoed_text.h"

#include <vector>

namespace {
// One character of the text as it is echoed: its bytes, or its escape.
std::vector<std::string> EchoedCharacters(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    const auto byteEscape = [](unsigned char byte) {
        return std::string{'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    };
    std::vector<std::string> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20 || lead == 0x7F) {
            characters.push_back(byteEscape(lead));
            ++i;
            continue;
        }
        if (lead < 0x80) {
            characters.emplace_back(1, text[i]);
            ++i;
            continue;
        }
        // The length of a well-formed sequence and its code point; else one byte.
        std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
        char32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Has to come before the loop, so that reading the following bytes stays inside the text;
        // a sequence broken off at the end counts as a bad one.
        if (length == 0 || i + length > text.size())
            length = 0;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Only the lead byte is escaped and the scan resumes right behind it, so readable text
        // after a broken sequence survives. E0 80 AF decodes to 2F, is overlong, and ends up as
        // three escapes.
        if (length == 0 || overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            characters.push_back(byteEscape(lead));
            ++i;
            continue;
        }
        const bool invisible = (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
                               (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (invisible) {
            static const char kUpperHex[] = "0123456789ABCDEF";
            std::string escape = "U+";
            // Four digits suffice, since every code tested above is below 0x10000: 0x85 becomes
            // U+0085.
            for (int shift = 12; shift >= 0; shift -= 4)
                escape += kUpperHex[(code >> shift) & 0xF];
            characters.push_back(escape);
        } else {
            characters.emplace_back(text.substr(i, length));
        }
        i += length;
    }
    return characters;
}
}  // namespace

std::string EchoedText(std::string_view text, std::size_t limit, bool keepEnd)
{
    const std::vector<std::string> characters = EchoedCharacters(text);
    std::size_t from = 0, to = characters.size();
    // The "…" takes one of the places: 100 characters at limit 80 keep 79, with `keepEnd` those
    // from index 21 on. A limit of 0 turns the cut off.
    const bool cut = characters.size() > limit && limit > 0;
    if (cut)
        (keepEnd ? from : to) = keepEnd ? characters.size() - (limit - 1) : limit - 1;
    std::string echoed;
    if (cut && keepEnd)
        echoed += "…";
    for (std::size_t i = from; i < to; ++i)
        echoed += characters[i];
    if (cut && !keepEnd)
        echoed += "…";
    return echoed;
}
