// Options fields by their names (Width, PaletteType, DitherMethod, ...), for the developer tool and the
// tests: numbers in decimal (or 0x hexadecimal), 0 or 1 for flags, any text for Comment.
#pragma once

#include "PxPaletteType.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPxDestEngineClass;
class TPxDestEngineOptions;

// Sets the field through its setter.  Raises an Exception naming the field and its allowed range for an
// unknown name or a value that is not a number of the field's range: the named values of an enumeration,
// the limits a setter would clamp to, the mode's smallest to largest size for Width and Height.
void PxSetOptionField(TPxDestEngineOptions &AOptions, std::string_view AName, std::string_view AValue);
// Every field name, in the options' declaration order.
std::vector<std::string> PxOptionFieldNames();

// The palette choices a mode's settings panel offers: the palette modes of its palette-mode controls (0:
// it has none) and the palette types of its palette-type combo (empty: none, or a list the panel fills
// itself, which is not checked); the panel as declared for AOptions (nullptr: the mode's defaults).
struct TPxOfferedPalettes {
  uint32_t PaletteModes = 0;
  std::vector<TPxPaletteType> PaletteTypes;
  bool ColoredWithMasterPalette = false; // ptColored is offered too, once a master palette is chosen
};
TPxOfferedPalettes PxOfferedPalettes(const TPxDestEngineClass &AClass, TPxDestEngineOptions *AOptions = nullptr);

// PxSetOptionField for a mode: PaletteMode and PaletteType must be among the values its panel offers, or
// the Exception lists them ("Bad value "3" for the option PaletteMode: Amstrad CPC "B0 192x272x8" takes 0
// (Black/white), 2 (Color)").
void PxSetModeOptionField(const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions, std::string_view AName,
                          std::string_view AValue);

// What a conversion that the engine refused with the system's code 86 or 87 (its palette type or
// palette mode does not fit the mode) tells the user: the mode with the options' palette type and mode.
std::string PxPaletteMismatchMessage(const TPxDestEngineClass &AClass, const TPxDestEngineOptions &AOptions);
