// The rotamer-library name that opens no file, shared by the command line and the side-chain model.
#pragma once

#include <string_view>

namespace kestrelon {

// The library name that opens no file: the side-chain model then places the single most
// common rotamer of each residue type. A run without a library argument passes it; a file
// really called "none" is named as "./none".
inline constexpr std::string_view kNoRotamerLibrary = "none";

}  // namespace kestrelon
