#pragma once
// The keys encoder logs are read by: their names, the keys each format must hold in every row
// and those it may hold that are kept beside the records, and the scans of the kept values.
// For the log reader alone.

#include <cstdint>
#include <cstring>

#include "stats/KeptColumns.h"

namespace LogKeys {

// The keys the logs are read by, and for each format the ones it must hold in every row.
enum TKey : uint8_t {
  KeyIn,
  KeyOut,
  KeyType,
  KeyQ,
  KeyTex,
  KeyMv,
  KeyMisc,
  KeyImb,
  KeyPmb,
  KeySmb,
  KeyIcu,
  KeyPcu,
  KeyScu,
  KeyItex,
  KeyPtex,
  KeyIcount,
  KeySkipcount,
  KeyHbits,
  // Kept beside the records where the first row has them.
  KeyAq,
  KeyQAq,
  KeyQNoVbv,
  KeyQRceq,
  KeySc,
  KeyRef,
  KeyCount
};
inline constexpr const char* KeyNames[KeyCount] = {
    "in",  "out",  "type", "q",      "tex",       "mv",    "misc", "imb",  "pmb",     "smb",    "icu", "pcu",
    "scu", "itex", "ptex", "icount", "skipcount", "hbits", "aq",   "q-aq", "q-noVbv", "q-Rceq", "sc",  "ref"};

constexpr uint32_t Bit(TKey key) { return uint32_t{1} << key; }
constexpr uint32_t CommonKeys =
    Bit(KeyIn) | Bit(KeyOut) | Bit(KeyType) | Bit(KeyQ) | Bit(KeyMv) | Bit(KeyMisc);
constexpr uint32_t X264Keys = CommonKeys | Bit(KeyTex) | Bit(KeyImb) | Bit(KeyPmb) | Bit(KeySmb);
constexpr uint32_t X265Keys = CommonKeys | Bit(KeyTex) | Bit(KeyIcu) | Bit(KeyPcu) | Bit(KeyScu);
constexpr uint32_t FFmpegKeys =
    CommonKeys | Bit(KeyItex) | Bit(KeyPtex) | Bit(KeyIcount) | Bit(KeySkipcount) | Bit(KeyHbits);
// Keys a format's rows may lack: FFmpeg no longer writes skipcount. The first row tells
// whether the log holds them; later rows must then agree.
constexpr uint32_t OptionalKeys = Bit(KeySkipcount);
// Values written with decimals, kept in hundredths.
constexpr uint32_t DecimalKeys = Bit(KeyIcu) | Bit(KeyPcu) | Bit(KeyScu);
// The columns each format's rows may hold beyond the records, kept as written.
constexpr uint32_t X264Kept = Bit(KeyOut) | Bit(KeyAq) | Bit(KeyRef);
constexpr uint32_t X265Kept = Bit(KeyOut) | Bit(KeyQAq) | Bit(KeyQNoVbv) | Bit(KeyQRceq) | Bit(KeySc);
constexpr uint32_t FFmpegKept = Bit(KeyOut);

inline TKeptKind KeptKindOf(TKey key) {
  return key == KeyOut   ? TKeptKind::Order
         : key == KeySc  ? TKeptKind::Flag
         : key == KeyRef ? TKeptKind::Counts
                         : TKeptKind::Hundredths;
}

inline bool Is(const char* p, const char* name, size_t n) { return std::memcmp(p, name, n) == 0; }

inline TKey LookupKey(const char* p, size_t n) {
  switch (n) {
    case 1:
      return p[0] == 'q' ? KeyQ : KeyCount;
    case 2:
      return Is(p, "in", 2)   ? KeyIn
             : Is(p, "mv", 2) ? KeyMv
             : Is(p, "aq", 2) ? KeyAq
             : Is(p, "sc", 2) ? KeySc
                              : KeyCount;
    case 3:
      switch (p[0]) {
        case 'o':
          return Is(p, "out", 3) ? KeyOut : KeyCount;
        case 't':
          return Is(p, "tex", 3) ? KeyTex : KeyCount;
        case 'i':
          return Is(p, "imb", 3) ? KeyImb : Is(p, "icu", 3) ? KeyIcu : KeyCount;
        case 'p':
          return Is(p, "pmb", 3) ? KeyPmb : Is(p, "pcu", 3) ? KeyPcu : KeyCount;
        case 's':
          return Is(p, "smb", 3) ? KeySmb : Is(p, "scu", 3) ? KeyScu : KeyCount;
        case 'r':
          return Is(p, "ref", 3) ? KeyRef : KeyCount;
        default:
          return KeyCount;
      }
    case 4:
      switch (p[0]) {
        case 't':
          return Is(p, "type", 4) ? KeyType : KeyCount;
        case 'm':
          return Is(p, "misc", 4) ? KeyMisc : KeyCount;
        case 'i':
          return Is(p, "itex", 4) ? KeyItex : KeyCount;
        case 'p':
          return Is(p, "ptex", 4) ? KeyPtex : KeyCount;
        case 'q':
          return Is(p, "q-aq", 4) ? KeyQAq : KeyCount;
        default:
          return KeyCount;
      }
    case 5:
      return Is(p, "hbits", 5) ? KeyHbits : KeyCount;
    case 6:
      return Is(p, "icount", 6) ? KeyIcount : Is(p, "q-Rceq", 6) ? KeyQRceq : KeyCount;
    case 7:
      return Is(p, "q-noVbv", 7) ? KeyQNoVbv : KeyCount;
    case 9:
      return Is(p, "skipcount", 9) ? KeySkipcount : KeyCount;
    default:
      return KeyCount;
  }
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool IsDigit(char c) { return static_cast<unsigned>(c - '0') <= 9; }

// Whether the token at p is a key and its value; the row's closing ";" stops the scan.
inline bool KeyFollows(const char* p) {
  while (*p != ':' && *p != ';' && !IsBlank(*p)) ++p;
  return *p == ':';
}

// x264's references are a list of counts after "ref:", each followed by a blank: the list runs
// from Value over every further token without a ":" (the next key, "w:", ends it).
inline const char* ListEnd(const char* value, const char* end) {
  const char* last = value;
  while (last < end && !IsBlank(*last)) ++last;
  for (const char* p = last; p < end;) {
    while (p < end && IsBlank(*p)) ++p;
    const char* const token = p;
    while (p < end && !IsBlank(*p) && *p != ':') ++p;
    if (p == token || (p < end && *p == ':')) break;
    last = p;
  }
  return last;
}

// A kept value read straight into its packed form (TKeptColumn's), in the forms the encoders
// write only: false for any other, which the general reading keeps as text. p moves past it.
inline bool ReadPacked(TKeptKind kind, const char*& p, const char* end, uint64_t& bits) {
  // Whole numbers as the encoders write them: no leading zero but a lone one.
  const auto digits = [&](int most, uint64_t& value) {
    const char* const first = p;
    value = 0;
    while (IsDigit(*p) && p - first < most) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    return p > first && !IsDigit(*p) && (p - first == 1 || *first != '0');
  };
  uint64_t value;
  if (kind == TKeptKind::Flag) {
    if ((*p != '0' && *p != '1') || (p[1] != ' ' && p + 1 != end)) return false;
    bits = static_cast<uint64_t>(*p++ - '0');
    return true;
  }
  if (kind == TKeptKind::Hundredths) {
    const bool negative = *p == '-';
    p += negative;
    if (!digits(3, value) || p[0] != '.' || !IsDigit(p[1]) || !IsDigit(p[2]) || (p[3] != ' ' && p + 3 != end))
      return false;
    value = value * 100 + static_cast<uint64_t>((p[1] - '0') * 10 + (p[2] - '0'));
    p += 3;
    if ((negative && value == 0) || value > static_cast<uint64_t>(INT16_MAX)) return false;
    bits = static_cast<uint16_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    return true;
  }
  // Up to three counts each after one blank; anything else, or a token after the list that is
  // no key, is left to the general reading.
  bits = 0;
  for (int part = 0; IsDigit(*p); ++part) {
    if (part == 3 || !digits(5, value) || value >= 0xFFFF) return false;
    bits |= (value + 1) << (16 * part);
    if (*p != ' ' || !IsDigit(p[1])) break;
    ++p;
  }
  return p == end || (*p == ' ' && (p + 1 == end || KeyFollows(p + 1)));
}

}  // namespace LogKeys
