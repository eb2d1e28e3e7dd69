#include "dialog_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace {

// The asked family first, then families with its advance widths (so the layout
// of the template keeps its proportions), then common sans serifs. Without any of
// them a font configuration that knows no generic families may resolve a symbol or
// serif face.
const char* const kFamilies[] = {"Liberation Sans", "Arimo",    "Arial",       "Helvetica", "Nimbus Sans",
                                 "Nimbus Sans L",   "TeX Gyre Heros", "FreeSans", "DejaVu Sans", "Noto Sans"};

// The narrowest stretch and the smallest pixel size that FitDialogFont tries:
// below them the captions stop being readable.
constexpr int kNarrowestStretch = 70;
constexpr int kSmallestPixelSize = 8;

// The room a caption leaves inside its control: a push button's bevel and padding,
// a group box title's indent and the gaps either side of it, an edit's frame.
constexpr int kButtonTextMarginX = 8;
// The box of a check box and the gap before its caption.
constexpr int kCheckBoxIndicatorX = 20;
constexpr int kButtonTextMarginY = 6;
constexpr int kGroupTitleMarginX = 12;
constexpr int kEditTextMarginY = 4;

QString ChosenFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const char* candidate : kFamilies)
        if (installed.contains(QString::fromLatin1(candidate), Qt::CaseInsensitive))
            return QString::fromLatin1(candidate);
    return QString::fromLatin1(kFamilies[0]);
}

}  // namespace

QFont DialogBaseFont()
{
    // Chosen once: every paint of a sketch text asks for the font, and the
    // installed families do not change while the program runs.
    static const QString family = ChosenFamily();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // 11 pixels high like the classic dialog font, narrowed a little so that every
    // caption fits the widths laid out for base units of 6 x 13.
    font.setPixelSize(11);
    font.setStretch(93);
    return font;
}

bool CaptionsFit(const QFont& font, const DialogTemplate& dialogTemplate)
{
    const QFontMetrics metrics(font);  // of the font engine Qt resolves for `font`
    for (const ControlTemplate& control : dialogTemplate.controls) {
        const PixelRect r = ControlPixelRect(control);
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        const QString caption = QString::fromUtf8(control.caption.data(), static_cast<qsizetype>(control.caption.size()));
        switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
            if (metrics.horizontalAdvance(caption) + kButtonTextMarginX > width ||
                metrics.height() + kButtonTextMarginY > height)
                return false;
            break;
        case ControlKind::StaticText: {
            // A static text wraps at word boundaries; all its lines must show.
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, caption);
            if (needed.width() > width || needed.height() > height)
                return false;
            break;
        }
        case ControlKind::GroupBox:
            if (metrics.horizontalAdvance(caption) + kGroupTitleMarginX > width)
                return false;
            break;
        case ControlKind::Edit:
            if ((control.style & kStyleMultiLine) == 0 && metrics.height() + kEditTextMarginY > height)
                return false;
            break;
        case ControlKind::CheckBox:
            if (metrics.horizontalAdvance(caption) + kCheckBoxIndicatorX > width ||
                metrics.height() + kButtonTextMarginY > height)
                return false;
            break;
        case ControlKind::ListBox:
        case ControlKind::Picture:
            break;
        }
    }
    return true;
}

QFont FitDialogFont(const QFont& font, const DialogTemplate& dialogTemplate)
{
    if (CaptionsFit(font, dialogTemplate))
        return font;
    const int baseStretch = font.stretch() > 0 ? font.stretch() : 100;
    const int basePixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    QFont candidate = font;
    for (int pixels = basePixels; pixels >= kSmallestPixelSize; --pixels) {
        candidate.setPixelSize(pixels);
        for (int stretch = baseStretch; stretch >= kNarrowestStretch; --stretch) {
            candidate.setStretch(stretch);
            if (CaptionsFit(candidate, dialogTemplate))
                return candidate;
        }
    }
    return candidate;
}
