/*
 * Turns a number field into its label, a string literal the caller must not free, and tells which
 * fields take whole numbers.
 */
#include "field_refusal.h"

const char* NumberFieldName(NumberField field)
{
    switch (field) {
    case NumberField::N: return "N";
    case NumberField::Tol: return "TOL";
    case NumberField::X0: return "X0";
    case NumberField::Xn: return "Xn";
    case NumberField::Y0: return "Y0";
    case NumberField::Yn: return "Yn";
    case NumberField::Itmax: return "ITMAX";
    case NumberField::Komma: return "Komma";
    }
    // Reached only by a value that matches no enumerator; the result is still non-null.
    return "";
}

bool IsWholeNumberField(NumberField field)
{
    return field == NumberField::N || field == NumberField::Itmax || field == NumberField::Komma;
}
