// Exercise files that must be refused before anything runs: the line named (0
// for the file as a whole) and a part of the reason.
#pragma once

#include <string>
#include <vector>

// Table of malformed exercise texts, each paired with the refusal it must cause. The batch test
// writes each text to a file, starts the runner on it with three commands, and expects status 2,
// empty standard output and no file written. Standard error must begin with the refusal of that
// file, naming the line unless it is 0, and must contain the reason somewhere.
struct BadExerciseFile {
    // Only labels the row in a failure's trace; it takes no part in the checks.
    const char* name;
    // A std::string and not a char pointer, because one row holds a NUL byte in the middle and
    // must reach the file at full length.
    std::string text;
    // Counted from 1, with comments and blank lines included: "# Kommentar\n\nn = 5\n" gives 3.
    // For a repeated key it is the later line, and for a key that does not fit the chosen
    // "Funktion" it is that key's line, even if "Funktion" follows it.
    int line;
    // Matched as a substring, so a fragment is enough, but its bytes must equal the program's
    // German message.
    const char* reason;
};

inline std::vector<BadExerciseFile> BadExerciseFiles()
{
    // A \x escape takes in every hex digit after it, so a raw byte followed by a letter from a to
    // f needs a split literal. The NUL is appended as a char because building a string from a
    // literal stops at the first NUL. The last row has 6 + 65536 = 65542 bytes, just over the
    // limit.
    return {
        {"unknown key", "N = 5\nSchritte = 3\n", 2, "Der Schlüssel \"Schritte\" ist unbekannt."},
        {"key in the wrong case", "# Kommentar\n\nn = 5\n", 3, "Der Schlüssel \"n\" ist unbekannt."},
        {"key given twice", "N = 5\nTOL = 0.001\n  N=6\n", 3, "Der Schlüssel \"N\" steht schon in Zeile 1."},
        {"line without =", "Funktion = 2\nN 5\n", 2, "kein \"=\""},
        {"cut UTF-8 sequence", "N = 5\nAusgabe = l\xC3\n", 2, "kein gültiger UTF-8-Text"},
        {"overlong UTF-8", "Ausgabe = \xC0\xAF\n", 1, "kein gültiger UTF-8-Text"},
        {"UTF-8 surrogate", "# \xED\xA0\x80\n", 1, "kein gültiger UTF-8-Text"},
        {"entry beyond the list", "Funktion = 7\n", 1, "\"Funktion\" muss 1, 2, 3, 4, 5 oder 6 sein, nicht \"7\"."},
        {"entry as a decimal", "N = 4\nFunktion = 1.0\n", 2, "nicht \"1.0\""},
        {"equation for a built-in entry", "Funktion = 3\nN = 4\nDGL = y\n", 3, "\"DGL\" gilt nur für Funktion 6"},
        {"condition for a built-in entry", "Rechts = y' = 1\nFunktion = 1\n", 1, "\"Rechts\" gilt nur für Funktion 6"},
        {"equation that does not parse", "Funktion = 6\nDGL = y +* 2\n", 2, "Die Gleichung (DGL :)"},
        {"condition that is no equation", "DGL = y\nLinks = y' 0\n", 2, "Die Bedingung Links (bei X0) ist keine Gleichung"},
        {"condition without y", "DGL = y\nN = 4\nRechts = x = 1\n", 3, "Die Bedingung Rechts (bei Xn) enthält weder y"},
        {"exact solution in y", "DGL = y\nN = 4\nExakt = x + y\n", 3, "Die exakte Lösung (Exakt:)"},
        {"number field that is no number", "Funktion = 2\nN = 20abc\n", 2, "N"},
        {"empty interval", "X0 = 2\nN = 5\nXn = 2\n", 3, "Xn"},
        {"interval end not a number", "N = 5\nX0 = nan\n", 2, "Das Feld X0 muss eine endliche Zahl enthalten, nicht \"nan\""},
        {"interval end infinite", "Funktion = 6\nXn = 1/0\n", 2, "Das Feld Xn muss eine endliche Zahl enthalten"},
        {"negative tolerance", "N = 5\nTOL = -1e-300\n", 2, "Das Feld TOL muss 0 oder größer sein"},
        {"tolerance not a number", "TOL = 0/0\n", 1, "Das Feld TOL muss 0 oder größer sein"},
        {"NUL in the output base", std::string("N = 5\n\nAusgabe = a") + '\0' + "b\n", 3, "Die Ausgabe enthält ein Nullzeichen"},
        {"empty interval with a default", "Funktion = 6\nXn = 0\n", 2, "Xn"},
        {"parameter without a value", "Parameter = lambda\n", 1, "\"Parameter\" muss die Form NAME = WERT"},
        {"parameter of no number", "Parameter = lambda = eins\n", 1, "\"Parameter\" muss die Form NAME = WERT"},
        {"parameter named as a variable", "DGL = y\nParameter = x = 1\n", 2,
         "\"Parameter\": \"x\" ist schon ein Name der Formelsprache"},
        {"parameter named as a function", "Parameter = exp = 1\nDGL = y\n", 1,
         "\"Parameter\": \"exp\" ist schon ein Name der Formelsprache"},
        {"start approximation in y", "DGL = y\nStartnäherung = x + y\n", 2, "Die Startnäherung darf nur von x abhängen"},
        {"start approximation that does not parse", "Startnäherung = (x\nDGL = y\n", 1, "Die Startnäherung"},
        {"continuation without its end", "Fortsetzung = 0 bis\n", 1, "\"Fortsetzung\" muss die Form A bis B"},
        {"branch switch neither ja nor nein", "N = 5\nAbzweigen = vielleicht\n", 2,
         "\"Abzweigen\" muss die Form ja oder nein"},
        {"eigenvalue index zero", "Eigenwert = 0\n", 1, "\"Eigenwert\" muss die Form k (eine ganze Zahl"},
        {"eigenvalue index as a decimal", "N = 5\nEigenwert = 1.5\n", 2, "\"Eigenwert\" muss die Form k"},
        {"accuracy of no number", "\nGenauigkeit = genau\n", 2, "\"Genauigkeit\" muss eine Zahl sein."},
        {"file over 64 KiB", "N = 5\n" + std::string(64 * 1024, '#'), 0, "Die Datei ist größer als 64 KiB."},
    };
}
