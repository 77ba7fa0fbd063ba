/*
 * Turns error codes into exception objects, which it returns rather than throws, and cuts quoted
 * values to a bounded length without splitting a UTF-8 character.
 */
#include "core/Exceptions.h"

EInOutError MakeInOutError(int code) {
  switch (code) {
    case 2: return EInOutError(code, "File not found");
    case 3: return EInOutError(code, "Invalid filename");
    case 4: return EInOutError(code, "Too many open files");
    case 5: return EInOutError(code, "File access denied");
    case 106: return EInOutError(code, "Invalid numeric input");
    default: return EInOutError(code, "I/O error " + std::to_string(code));
  }
}

std::string ValueExcerpt(std::string_view Value) {
  constexpr int MaxCharacters = 40;
  size_t end = 0;
  for (int characters = 0; end < Value.size(); ++characters) {
    // Reached only with bytes still left, so a value of exactly 40 characters comes back whole and
    // a 41st brings the ellipsis.
    if (characters == MaxCharacters) return std::string(Value.substr(0, end)) + "\u2026";
    // A character's continuation bytes (10xxxxxx) belong to it.
    do ++end;
    while (end < Value.size() && (static_cast<unsigned char>(Value[end]) & 0xC0) == 0x80);
  }
  return std::string(Value);
}
