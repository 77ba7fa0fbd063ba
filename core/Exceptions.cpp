/*
 * Maps a numeric input/output code to an exception that is returned, not thrown; codes without
 * their own wording keep the number in the text.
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
