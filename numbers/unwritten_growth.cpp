// Built as C++23 where the compiler offers it (CMakeLists.txt): std::string's
// resize_and_overwrite is the one way to grow a string without writing its new
// characters; the rest of the program is C++20.
#include "unwritten_growth.h"

void GrowUnwritten(std::string& text, std::size_t size)
{
    if (size <= text.size())
        return;
#if defined(__cpp_lib_string_resize_and_overwrite)
    text.resize_and_overwrite(size, [](char*, std::size_t count) { return count; });
#else
    text.resize(size);
#endif
}
