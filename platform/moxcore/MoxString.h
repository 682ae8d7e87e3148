#pragma once
// Host string conversions between multibyte (UTF-8) and UTF-16 text.
#include <string>

namespace moxcore::string {

// Malformed UTF-8 sequences become U+FFFD; code points above U+FFFF become
// surrogate pairs.
std::u16string StdToUTF16String(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string UTF16ToStdString(const std::u16string& text);

}  // namespace moxcore::string
