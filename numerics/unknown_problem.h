// What the catalogue gives for a problem it does not know.
#pragma once

// Value returned by every function of the catalogue for a problem number outside 1..5.
inline constexpr double kUnknownProblemValue = 13371337.0;
