// Growing a text into room whose bytes its writer fills next: the new characters
// are not written first (no zero fill), so that each fresh page of a long text is
// written once, by the thread that puts the text there.
#pragma once

#include <cstddef>
#include <string>

// Makes `text` `size` characters long (size at least text.size()). The characters
// beyond the old size have no defined value until the caller writes every one of
// them; the room is taken as reserve would. Where the standard library cannot grow
// a string so, the new characters are zeros.
void GrowUnwritten(std::string& text, std::size_t size);
