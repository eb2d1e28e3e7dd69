// A dialog template: the dialog's caption, size and controls in dialog units, in
// template order (which is also the Tab order).
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class ControlKind { ListBox, Edit, PushButton, DefaultPushButton, StaticText, GroupBox, Picture, CheckBox };

// Styles of a control beyond those of its kind.
enum ControlStyle : unsigned {
    kStyleBorder = 1u << 0,
    kStyleVerticalScroll = 1u << 1,
    kStyleTabStop = 1u << 2,
    kStyleNotify = 1u << 3,          // list: selection notifications; picture: clicks; edit: typing
    kStyleSorted = 1u << 4,
    kStyleNoIntegralHeight = 1u << 5,
    kStyleCentered = 1u << 6,
    kStyleReadOnly = 1u << 7,
    kStyleMultiLine = 1u << 8,
    kStyleAutoHorizontalScroll = 1u << 9,
    kStyleDisabled = 1u << 10,
    kStyleHidden = 1u << 11,
    kStyleGroup = 1u << 12,
    kStyleTransparent = 1u << 13,
    kStyleBitmap = 1u << 14,         // picture showing a bitmap resource at its own size
};

inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    ControlKind kind;
    int id;               // kNoControlId for static texts and group boxes without an id
    std::string caption;  // for a picture: the name of the bitmap resource
    int x, y, width, height;  // dialog units
    unsigned style;
};

// A command in the menu of a push button, reachable as well by its key sequence
// anywhere in the dialog; choosing it sends OnCommand(id, Clicked).
struct MenuCommandTemplate {
    int buttonId;          // the push button that opens the menu
    int id;
    std::string caption;
    std::string shortcut;  // in the portable form, "Ctrl+O"
};

struct DialogTemplate {
    std::string caption;
    int x, y, width, height;  // dialog units
    std::vector<ControlTemplate> controls;
    std::vector<MenuCommandTemplate> menuCommands = {};
    // Edits in which Enter clicks a button of their own instead of the default
    // button: {edit, button}.
    std::vector<std::pair<int, int>> enterButtons = {};
};

// Dialog units to client pixels with base units of 6 x 13 pixels: x * 6 / 4 and
// y * 13 / 8, rounded to the nearest pixel as the dialog manager does.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

inline int DialogUnitsToPixelsX(int units)
{
    const int scaled = units * kBaseUnitX;
    return scaled >= 0 ? (scaled * 2 + 4) / 8 : -((-scaled * 2 + 4) / 8);
}

inline int DialogUnitsToPixelsY(int units)
{
    const int scaled = units * kBaseUnitY;
    return scaled >= 0 ? (scaled * 2 + 8) / 16 : -((-scaled * 2 + 8) / 16);
}

struct PixelRect {
    int left, top, right, bottom;  // right and bottom exclusive
};

inline PixelRect ControlPixelRect(const ControlTemplate& control)
{
    return {DialogUnitsToPixelsX(control.x), DialogUnitsToPixelsY(control.y),
            DialogUnitsToPixelsX(control.x + control.width), DialogUnitsToPixelsY(control.y + control.height)};
}
