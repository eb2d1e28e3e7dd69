/*
 * Supplies the German messages around exercise files and the two programs that open them. A
 * rejection is composed in steps: a small function words the cause, and ExerciseOpenRefusal or
 * ExerciseSaveRefusal puts the outcome in front of it. Keys, values and commands from the user go
 * through Quoted, which escapes and shortens them before they enter a sentence. Nothing is stored
 * and no file is touched here; error numbers, limits and line numbers come in as arguments.
 */
#include "exercise_texts.h"

#include <cerrno>

#include "echoed_text.h"

namespace {
// Uses EchoedText's default limit of 80 characters, so a long value cannot swamp the message; the
// quotes are added afterwards and do not count.
std::string Quoted(const std::string& text) { return "\"" + EchoedText(text) + "\""; }

std::string WithLine(int line, const std::string& reason)
{
    // A line of 0 or below means that the reason has no line to point to, and it stays as it is; 4
    // puts "Zeile 4: " in front.
    return line > 0 ? "Zeile " + std::to_string(line) + ": " + reason : reason;
}
}  // namespace

std::string ExerciseUnknownKeyReason(const std::string& key, const std::optional<std::string>& nearest)
{
    std::string reason = "Der Schlüssel " + Quoted(key) + " ist unbekannt.";
    if (nearest)
        reason += " Gemeint ist wohl " + Quoted(*nearest) + ".";
    return reason;
}

std::string ExerciseDuplicateKeyReason(const std::string& key, int firstLine)
{
    return "Der Schlüssel " + Quoted(key) + " steht schon in Zeile " + std::to_string(firstLine) + ".";
}

std::string ExerciseNoEqualsReason() { return "Die Zeile hat kein \"=\" zwischen Schlüssel und Wert."; }

std::string ExerciseInvalidUtf8Reason() { return "Die Zeile ist kein gültiger UTF-8-Text."; }

std::string ExerciseBadEntryReason(const std::string& value)
{
    return "\"Funktion\" muss 1, 2, 3, 4, 5 oder 6 sein, nicht " + Quoted(value) + ".";
}

std::string ExerciseOwnEquationOnlyReason(const std::string& key, int problem)
{
    return Quoted(key) + " gilt nur für Funktion 6 (eigene), die Aufgabe wählt Funktion " + std::to_string(problem) +
           ".";
}

// `form` enters the sentence without quoting or shortening, so it should be a fixed phrase of the
// program, and it must not be null.
std::string ExerciseFormReason(const std::string& key, const char* form)
{
    return Quoted(key) + " muss die Form " + form + " haben.";
}

// Separates two failures: with `languageName` the word is readable but already taken, or a number;
// otherwise the formula language cannot read it as a name at all, as with λ.
std::string ParameterNameReason(const std::string& key, const std::string& name, bool languageName)
{
    if (languageName)
        return Quoted(key) + ": " + Quoted(name) +
               " ist schon ein Name der Formelsprache (oder eine Zahl); bitte einen anderen wählen, etwa lambda.";
    return Quoted(key) + ": " + Quoted(name) +
           " ist kein Name, den die Formelsprache liest: Ein Name besteht aus den Buchstaben a bis z und A bis Z, "
           "Ziffern und _ (etwa lambda statt λ).";
}

std::string ExerciseNumberReason(const std::string& key) { return Quoted(key) + " muss eine Zahl sein."; }

std::string ExerciseTooLargeReason(unsigned long limit)
{
    // Integer division gives whole KiB: 65536 becomes 64, and a limit that is no multiple of 1024
    // is shown rounded down.
    return "Die Datei ist größer als " + std::to_string(limit / 1024) + " KiB.";
}

// The number is a parameter, so the caller can save errno right after the failing call, before
// another library call changes it. Codes without a sentence of their own get the general one.
std::string ExerciseUnreadableReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return "Die Datei gibt es nicht.";
    case EACCES: return "Die Datei darf nicht gelesen werden.";
    case EISDIR: return "Das ist ein Ordner, keine Datei.";
    default: return "Die Datei konnte nicht gelesen werden.";
    }
}

std::string ExerciseNotARegularFileReason()
{
    return "Das ist keine gewöhnliche Datei (etwa eine benannte Pipe, ein Socket oder ein Gerät).";
}

// Such a value would come back changed when the file is opened again, so it is refused at saving,
// where the user can still correct it.
std::string ExerciseUnwritableValueReason(const std::string& key)
{
    return "Der Wert von " + Quoted(key) +
           " enthält einen Zeilenumbruch oder beginnt oder endet mit Leerzeichen; so ginge er beim Öffnen verloren.";
}

// The name may take 160 characters, twice the usual limit, which leaves room for a path: of 200
// characters the last 159 remain behind the "…".
std::string ExerciseOpenRefusal(const std::string& fileName, int line, const std::string& reason)
{
    // A file's name shortened keeps its end, which names the file.
    return "Die Aufgabe " + EchoedText(fileName, 2 * kEchoedCharacters, true) + " wurde nicht geöffnet. " +
           WithLine(line, reason);
}

// A notice and not a refusal: the file was saved, but by overwriting the old contents, so the text
// names the risk that this carried.
std::string ExerciseSavedInPlaceMessage(const std::string& fileName)
{
    return "Die Aufgabe " + EchoedText(fileName, 2 * kEchoedCharacters, true) +
           " wurde an Ort und Stelle überschrieben, nicht atomar: Der Ordner nimmt keine neue Datei auf. Eine "
           "Unterbrechung beim Schreiben hätte sie unvollständig lassen können.";
}

std::string ExerciseSaveRefusal(const std::string& reason) { return "Die Aufgabe wurde nicht gespeichert. " + reason; }

std::string ExerciseOpenTitle() { return "Aufgabe öffnen"; }
std::string ExerciseSaveTitle() { return "Aufgabe speichern"; }
// The extension has to agree with ExerciseDefaultFileName and the usage texts, or the first filter
// would not show a file saved under the default name.
std::string ExerciseFileFilter() { return "Aufgaben (*.kovrane);;Alle Dateien (*)"; }
std::string ExerciseDefaultFileName() { return "aufgabe.kovrane"; }

std::string ReplacedBoundaryFieldsHint(bool left, bool right)
{
    // Tested first, since each single test below would also match when both are set. With both
    // replaced, Y0 and Yn only define the starting line; with one replaced, that one is only a
    // starting value; with none the hint is empty.
    if (left && right)
        return "Y0, Yn ersetzt durch Links, Rechts: nur Startgerade";
    if (left)
        return "Y0 ersetzt durch Links: nur noch Startwert";
    if (right)
        return "Yn ersetzt durch Rechts: nur noch Startwert";
    return {};
}

// The commands are listed again in BatchUnknownCommandMessage, and the file endings repeat those
// of ContinuationFileName and EigenvalueFileName, so a change to one of them must be made here
// too. Lines are broken by hand to fit a terminal.
std::string BatchUsageText()
{
    return "Aufruf: kovrane-batch DATEI [BEFEHL ...]\n"
           "\n"
           "Liest die Aufgabe DATEI (NAME.kovrane) und führt ihre Befehle der Reihe nach aus,\n"
           "wie die Knöpfe des Dialogs. Ohne BEFEHL: Berechne.\n"
           "\n"
           "Befehle:\n"
           "  Berechne     löst die Aufgabe und schreibt AUSGABE.txt\n"
           "  Start        Richardson-Extrapolation mit N, 2N und 4N Schritten:\n"
           "               AUSGABE_1.txt, AUSGABE_2.txt, AUSGABE_3.txt\n"
           "  GnuPG        schreibt das GNUPlot-Skript AUSGABE_skript.plt\n"
           "  Genauigkeit  wählt N selbst, bis der geschätzte Fehler höchstens der Wert\n"
           "               \"Genauigkeit\" ist: AUSGABE_genau.txt\n"
           "  Fortsetzung  folgt der Lösung des Parameters von A bis B (\"Fortsetzung\",\n"
           "               \"Parameter\"; Eintrag 6) durch ihre Umkehrpunkte:\n"
           "               AUSGABE_fortsetzung.txt; mit \"Abzweigen = ja\" folgt sie am\n"
           "               ersten Verzweigungspunkt dem anderen Zweig\n"
           "  Eigenwert    der k-te Eigenwert (\"Eigenwert = k\") einer in y und y'\n"
           "               linearen homogenen Gleichung im Parameter, auf N, 2N und 4N\n"
           "               Schritten extrapoliert; die Eigenfunktion: AUSGABE_eigen.txt\n"
           "  CSV          die Tabelle der letzten Lösung von Berechne für eine\n"
           "               Tabellenkalkulation (RFC 4180): AUSGABE.csv\n"
           "  Prüfe        prüft die Datei und den Aufruf; nichts wird ausgeführt oder\n"
           "               geschrieben (Rückgabewert 0 oder 2, Befunde auf der\n"
           "               Standardfehlerausgabe)\n"
           "\n"
           "Eine relative AUSGABE der Datei gilt im Ordner der Aufgabe; das Protokoll nennt\n"
           "ihn, wenn er nicht der Arbeitsordner ist. Die Standardausgabe zeigt das\n"
           "Protokoll wie der Dialog, die Standardfehlerausgabe die Meldungen des Dialogs.\n"
           "\n"
           "Rückgabewert: 0 alle Befehle erfolgreich; 1 ein Befehl wurde abgelehnt oder hat\n"
           "die Toleranz nicht erreicht; 2 die Datei oder der Aufruf ist fehlerhaft (nichts\n"
           "wurde ausgeführt).\n"
           "\n"
           "  --help       zeigt diese Hilfe\n"
           "  --version    zeigt die Version\n";
}

std::string DialogUsageText()
{
    return "Aufruf: kovrane [AUFGABE.kovrane]\n"
           "\n"
           "Öffnet den Dialog für nichtlineare Randwertaufgaben y'' = f(x, y, y'); mit\n"
           "AUFGABE.kovrane zeigt er diese Aufgabe, als wäre sie eingetippt. Eine relative\n"
           "Ausgabe der Aufgabe gilt im Ordner der Aufgabendatei.\n"
           "\n"
           "Ohne Fenster führt kovrane-batch die Befehle einer Aufgabe aus\n"
           "(kovrane-batch --help).\n"
           "\n"
           "  --help       zeigt diese Hilfe\n"
           "  --version    zeigt die Version\n";
}

std::string VersionText(const std::string& program, const std::string& version)
{
    return program + " " + version + "\n";
}

std::string ExerciseCheckedText(const std::string& file)
{
    return "Die Aufgabe " + file + " ist in Ordnung: Der Dialog und kovrane-batch öffnen sie so.\n";
}

std::string BatchUnknownCommandMessage(const std::string& command)
{
    return "Unbekannter Befehl " + Quoted(command) +
           ". Befehle: Berechne, Start, GnuPG, Genauigkeit, Fortsetzung, Eigenwert, CSV, Prüfe (kovrane-batch --help).";
}

// Standard output is what failed, so this message has to go out another way. It keeps the
// incomplete log apart from the commands, which ran to their end.
std::string BatchLogNotWrittenMessage()
{
    return "Das Protokoll konnte nicht vollständig auf die Standardausgabe geschrieben werden (geschlossen oder "
           "voll). Die Befehle liefen trotzdem zu Ende.";
}

std::string BatchNoFileMessage() { return "Keine Aufgabe angegeben. Aufruf: kovrane-batch DATEI [BEFEHL ...] (--help)."; }
