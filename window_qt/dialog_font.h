// The dialog's font as this machine can show it: the asked family or the nearest
// metric-compatible one installed, narrowed or made smaller until every caption of
// a template fits its control, measured with the font that Qt really resolves.
#pragma once

#include <QFont>

#include "dialog_template.h"

// "Liberation Sans" at 11 pixels, narrowed to 93 %; when that family is missing, the
// first installed family of the same widths (Arimo, Arial, Helvetica ...), then a
// common sans serif (DejaVu Sans ...), else whatever Qt resolves.
QFont DialogBaseFont();

// Whether every caption (push buttons, static texts, group box titles) and every
// single-line edit's text height fits its control's pixel rectangle at `font`.
bool CaptionsFit(const QFont& font, const DialogTemplate& dialogTemplate);

// `font` itself when CaptionsFit; otherwise the widest narrowing of it that fits,
// and only when no narrowing does, a smaller pixel size. When nothing fits, the
// narrowest and smallest font tried.
QFont FitDialogFont(const QFont& font, const DialogTemplate& dialogTemplate);
