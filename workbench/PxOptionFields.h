// Options fields by their names (Width, PaletteType, DitherMethod, ...), for the developer tool and the
// tests: numbers in decimal (or 0x hexadecimal), 0 or 1 for flags, any text for Comment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TPxDestEngineClass;
class TPxDestEngineOptions;

// Sets the field through its setter.  Raises an Exception naming the field and its allowed range for an
// unknown name or a value that is not a number of the field's range: the named values of an enumeration,
// the limits a setter would clamp to, the mode's smallest to largest size for Width and Height.
void PxSetOptionField(TPxDestEngineOptions &AOptions, std::string_view AName, std::string_view AValue);
// Every field name, in the options' declaration order.
std::vector<std::string> PxOptionFieldNames();

// The values a control of a settings panel lets a user choose for one field: Min to Max, or only those
// of Values (ascending) when it is not empty.  Comment takes any text.
struct TPxOfferedValues {
  int64_t Min = 0, Max = 0;
  std::vector<int64_t> Values;
  bool Contains(int64_t AValue) const;
};

// What a mode's settings panel offers: the fields it has a control for (by the names of
// PxOptionFieldNames), each with its values, from the panel its declaration builds for the mode's options
// as the window sets them up (PxCreateModeOptions).  The palette types are those of its palette lists;
// with ColoredWithMasterPalette its palette list also offers ptColored once a master palette is chosen (a
// library palette).  Main thread.
struct TPxOfferedOptions {
  std::map<std::string, TPxOfferedValues, std::less<>> Fields;
  bool ColoredWithMasterPalette = false;
  const TPxOfferedValues *Find(std::string_view AName) const;
};
TPxOfferedOptions PxOfferedOptions(const TPxDestEngineClass &AClass);

// Sets fields for a mode the way its settings panel would, in one update of AOptions: each field must be
// one the panel offers and each value one of the values it offers for it, or the Exception names the
// option and what the mode takes ("Bad value "0" for the option PaletteMode: Specialist "384x256 MX" takes
// 1 (Gray), 14 (Сolor)"; "Common "B/W" takes no option PaletteMode; it takes Width, Height, ...", the
// fields of its panel in the options' order, as for an unknown name).  A field may be given once.  The
// result does not depend on the order of AFields: the palette type and mode are set first, as the
// panel's other controls take their values under them, and a Width or Height locks the dimension
// (LockDimension, whatever LockDimension AFields gives), so that a picture's size does not replace it.  A
// mode's refusal of a value while it is set, or of the palette it then builds, is told in the same words,
// never with the system's text of an error code.
void PxSetModeOptionFields(const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions,
                           const std::vector<std::pair<std::string, std::string>> &AFields);

// What a conversion that the engine refused with the system's code 86 or 87 (its palette type or
// palette mode does not fit the mode) tells the user: the mode with the options' palette type and mode.
std::string PxPaletteMismatchMessage(const TPxDestEngineClass &AClass, const TPxDestEngineOptions &AOptions);
