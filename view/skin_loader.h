#pragma once
// Skin descriptions: the "CONFIG.INI" of a skin package read into a loaded skin. Both kinds take
// their picture from the package; a book skin adds its design size and text columns, a scroll
// skin its margins. Right after the user picked a skin (its applyFont flag) the description's
// font sections go into the settings record once. A wrong description never throws: the skin's
// picture becomes an error picture that names the package and the fault, and its state 1.

#include "common/text/wide_string.h"

#include <cstdint>
#include <string>
#include <vector>

class QivOptIni;
class QivOptions;
class QivSkinColumn;
struct ViewSkin;

// What a load changes besides the skin itself.
struct SkinLoadContext {
    QivOptions& options;
    QivSkinColumn& columns;      // the reading engine's; book skins only
    int32_t textWidth = 0;       // the engine's text width of the last layout (scroll margins)
    QivWideString tempFolder;    // the package reader's extraction folder (nothing is written)
};

// Pictures larger than this in the package are not read.
inline constexpr int64_t kMaxSkinPictureBytes = int64_t(64) << 20;
// A skin description is a few kilobytes; a larger "CONFIG.INI" is not one.
inline constexpr int64_t kMaxSkinDescription = int64_t(1) << 20;

// The package's "CONFIG.INI" (its whole name, without case) read into description. False when
// the package cannot be read, has no such entry, an empty or an oversized one, or the reading
// throws.
bool ReadSkinDescription(const QivWideString& path, const QivWideString& tempFolder, QivOptIni& description);

void LoadBookSkin(ViewSkin& skin, SkinLoadContext& context, const QivWideString& path, const QivOptIni& description);
void LoadScrollSkin(ViewSkin& skin, SkinLoadContext& context, const QivWideString& path,
                    const QivOptIni& description);

// The skin names of a folder: its files named "*.zip" (the extension in any case) without the
// extension, sorted by CompareSkinItems (stable). Empty when the folder is missing.
std::vector<QivWideString> ListSkinPackages(const QivWideString& folder);
// The compare closure of that sort: names compared without case.
int CompareSkinItems(void* userData, const void* a, const void* b);
// The package of a skin name in folder (with a trailing separator): name + ".zip" when that file
// exists, else the first listed file whose name equals it without case; empty when none does.
QivWideString SkinPackagePath(const QivWideString& folder, const QivWideString& name);

// Replaces the skin's picture by white text on black: "Skin filename - " and the skin's name on
// the first line, the message below; state 1. Each text is cut to 256 characters.
void ShowSkinError(ViewSkin& skin, const std::u16string& message);

// A skin colour value: hexadecimal digit pairs filling a 0x00BBGGRR value from its lowest byte,
// at most four pairs, reading up to the first pair that is not one.
enum class SkinColorRead { Ok, Empty, OddLength, Unreadable };
SkinColorRead ReadSkinColor(const std::string& value, uint32_t& color);

// The bits per pixel a BMP or JPEG file says it holds (a JPEG 8 per component); 0 when the
// header cannot be read.
int SkinPictureBitCount(const uint8_t* bytes, int64_t size, bool jpeg);
