// The program's version and the texts that describe it.
#pragma once

inline constexpr const char* kFileVersion = "1.0.0.1";
inline constexpr const char* kFileVersionText = "1, 0, 0, 1";
inline constexpr const char* kProductName = "kovrane";
inline constexpr const char* kInternalName = "kovrane";
inline constexpr const char* kFileDescription = "Aufgabe 5 - ZEF Praktikum 6";
inline constexpr const char* kComments = "Quarnholt, 730162";
