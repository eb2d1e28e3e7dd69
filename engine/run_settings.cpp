/*
 * Turns the texts of the input fields into run settings and joins output names to a folder. Fields
 * are read in table order and the first refusal ends the reading, leaving the settings partly
 * filled.
 */
#include "run_settings.h"

#include <algorithm>
#include <cmath>

#include "number_field.h"

bool IsRelativeFileName(const std::string& name)
{
#ifdef _WIN32
    // A drive letter alone makes a name not relative, so C:a.txt is never put behind a folder.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    return name.empty() || (name[0] != '/' && name[0] != '\\');
#else
    return name.empty() || name[0] != '/';
#endif
}

std::string OutputPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || !IsRelativeFileName(name))
        return name;
#ifdef _WIN32
    // After a colon no backslash is added: C: and a.txt give C:a.txt, in the drive's current
    // folder, not its root.
    const bool separated = folder.back() == '/' || folder.back() == '\\' || folder.back() == ':';
    return folder + (separated ? "" : "\\") + name;
#else
    return folder + (folder.back() == '/' ? "" : "/") + name;
#endif
}

double RunSettings::LargestBoundaryValue() const { return std::max(std::fabs(y0), std::fabs(yn)); }

RunSettingsReading ReadRunSettings(int problem, const FieldTexts& fields)
{
    RunSettingsReading reading;
    RunSettings& settings = reading.settings;
    settings.problem = problem;
    settings.outputBase = fields.output;
    // Each row sets either value or whole, and the null one picks the target below. X0 must stand
    // before Xn for the interval check.
    const struct {
        NumberField field;
        const std::string& text;
        double* value;
        int* whole;
    } reads[] = {
        {NumberField::N, fields.n, nullptr, &settings.n},          {NumberField::Tol, fields.tol, &settings.tol, nullptr},
        {NumberField::X0, fields.x0, &settings.x0, nullptr},       {NumberField::Xn, fields.xn, &settings.xn, nullptr},
        {NumberField::Y0, fields.y0, &settings.y0, nullptr},       {NumberField::Yn, fields.yn, &settings.yn, nullptr},
        {NumberField::Itmax, fields.itmax, nullptr, &settings.itmax},
        {NumberField::Komma, fields.komma, nullptr, &settings.decimals},
    };
    for (const auto& read : reads) {
        const auto value = formulas::ReadNumberField(read.field, read.text);
        if (const auto* refusal = std::get_if<FieldRefusal>(&value)) {
            reading.refusal = *refusal;
            return reading;
        }
        if (read.whole)
            *read.whole = static_cast<int>(std::get<double>(value));
        else
            *read.value = std::get<double>(value);
        // Only exact equality is refused: X0 = 1 with Xn = 0 passes, while 1 with 1 stops here
        // before Y0 is read.
        if (read.field == NumberField::Xn && settings.x0 == settings.xn) {
            reading.refusal = FieldRefusal{NumberField::Xn, FieldFault::EmptyInterval, {}, fields.xn};
            return reading;
        }
    }
    return reading;
}
