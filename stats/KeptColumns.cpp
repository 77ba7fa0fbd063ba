/*
 * Stores one logged value per frame in a few bits where that form gives the text back exactly, and
 * as text in a shared pool where it does not. Keep tries Pack first and falls back to the pool;
 * the readers look for a text first and decode the bits only when there is none. Finish, called
 * once the frame count is known, trims both stores and puts the text index in the frame order that
 * the binary search needs.
 */
#include "stats/KeptColumns.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "stats/StatsSource.h"

namespace {

bool IsDigit(char c) { return static_cast<unsigned>(c - '0') <= 9; }

// A whole number of 1 to 18 digits, with a sign or none.
std::optional<int64_t> ParseInteger(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  text.remove_prefix(negative);
  // A lone "-" is empty by now and fails here. Eighteen digits stay below the int64_t limit, so
  // the loop cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// A decimal of at most two places, in hundredths exactly.
std::optional<int64_t> ParseHundredths(std::string_view text) {
  const size_t point = text.find('.');
  const std::optional<int64_t> whole = ParseInteger(text.substr(0, point));
  // At most 16 characters before the point leave room for the multiplication by 100.
  if (!whole || (point == std::string_view::npos ? text.size() : point) > 16) return std::nullopt;
  int64_t fraction = 0;
  if (point != std::string_view::npos) {
    const std::string_view places = text.substr(point + 1);
    if (places.empty() || places.size() > 2 || !std::all_of(places.begin(), places.end(), IsDigit))
      return std::nullopt;
    // A single place counts as tenths: "27.8" gives 27 * 100 + 80 = 2780.
    fraction = (places[0] - '0') * 10 + (places.size() == 2 ? places[1] - '0' : 0);
  }
  // The sign is taken from the text because the whole part of "-0.05" parses to plain 0; the
  // result is -5.
  const bool negative = text[0] == '-';
  return *whole * 100 + (negative ? -fraction : fraction);
}

std::string Integer(int64_t value) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// As the encoders' "%.2f" writes it.
std::string Hundredths(int64_t value) {
  const int64_t magnitude = value < 0 ? -value : value;
  // The sign is written on its own, since -5 / 100 is 0 and would lose it: -5 gives "-0.05".
  std::string text = (value < 0 ? "-" : "") + Integer(magnitude / 100) + '.';
  text += static_cast<char>('0' + magnitude % 100 / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

// The counts of a list separated by blanks; none where any is not a whole number from 0.
std::optional<std::vector<int64_t>> ParseCounts(std::string_view text) {
  std::vector<int64_t> counts;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
    const std::optional<int64_t> count = ParseInteger(text.substr(at, end - at));
    if (!count || *count < 0) return std::nullopt;
    counts.push_back(*count);
    at = end;
  }
  return counts;
}

constexpr uint64_t NoCount = 0xFFFF;  // 16 bits hold a count plus one; 0 is no count
constexpr int MaxCounts = 3;

// Reads the 16-bit parts from the lowest up and stops at the first zero part. The list "5 0 12" is
// held as 6, 1, 13, so a count of 0 is told apart from no count.
std::string CountsText(uint64_t bits) {
  std::string text;
  for (int part = 0; part < MaxCounts && ((bits >> (16 * part)) & NoCount) != 0; ++part) {
    if (part) text += ' ';
    text += Integer(static_cast<int64_t>((bits >> (16 * part)) & NoCount) - 1);
  }
  return text;
}

// Digits from p as the encoders write a whole number (no leading zero but a lone one, at most
// nine digits); p moves past them.
inline bool CanonicalDigits(const char*& p, const char* end, uint64_t& value) {
  const char* const first = p;
  value = 0;
  while (p < end && IsDigit(*p)) value = value * 10 + static_cast<uint64_t>(*p++ - '0');
  const ptrdiff_t digits = p - first;
  return digits > 0 && digits <= 9 && (digits == 1 || *first != '0');
}

// The packed value of Text where the packed value gives Text back, character for character
// (so "27.8", "-0.00" or "007" keep their text).
inline bool Pack(TKeptKind kind, std::string_view text, int64_t base, uint64_t& bits) {
  const char* p = text.data();
  const char* const end = p + text.size();
  uint64_t value;
  switch (kind) {
    case TKeptKind::Hundredths:
    case TKeptKind::Order: {
      const bool negative = p < end && *p == '-';
      p += negative;
      if (!CanonicalDigits(p, end, value)) return false;
      if (kind == TKeptKind::Hundredths) {
        if (end - p != 3 || p[0] != '.' || !IsDigit(p[1]) || !IsDigit(p[2])) return false;
        value = value * 100 + static_cast<uint64_t>((p[1] - '0') * 10 + (p[2] - '0'));
      } else if (p != end) {
        return false;
      }
      // "-0" and "-0.00" would come back without their sign, so they stay text.
      if (negative && value == 0) return false;
      // An Order value of 1203 against a base of 1200 is kept as 3, which keeps large numbers
      // within 16 bits as long as they stay near their row.
      const int64_t kept = (negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value)) -
                           (kind == TKeptKind::Order ? base : 0);
      if (kept < INT16_MIN || kept > INT16_MAX) return false;
      // The cast to 16 bits drops the sign extension, which would otherwise spill into the
      // neighbouring frames' bits; the readers cast to int16_t to get the sign back.
      bits = static_cast<uint16_t>(kept);
      return true;
    }
    case TKeptKind::Flag:
      if (text.size() != 1 || (text[0] != '0' && text[0] != '1')) return false;
      bits = static_cast<uint64_t>(text[0] - '0');
      return true;
    case TKeptKind::Counts: {
      bits = 0;
      for (int part = 0; p < end; ++part) {
        // The limit is tested before a blank is consumed, so a fourth count fails. A double or
        // trailing blank fails in CanonicalDigits, which then finds no digit.
        if (part == MaxCounts || (part > 0 && *p++ != ' ')) return false;
        // 65,535 is refused because the count plus one would not fit in 16 bits.
        if (!CanonicalDigits(p, end, value) || value >= NoCount) return false;
        bits |= (value + 1) << (16 * part);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

void TKeptColumn::Keep(int32_t Frame, std::string_view Text, int64_t Base) {
  if (uint64_t bits; Pack(FKind, Text, Base, bits)) {
    SetBits(Frame, bits);
    return;
  }
  SetBits(Frame, 0);
  if (Text.size() > UINT32_MAX) throw std::length_error("a value of \"" + FKey + "\" is too long");
  // Stays true only while texts arrive in strictly rising frame order; otherwise Finish has to
  // sort them.
  FSorted = FSorted && (FTexts.empty() || FTexts.back().Frame < Frame);
  // The offset is the pool's size before the text is appended, so these two steps must keep their
  // order.
  FTexts.push_back({Frame, static_cast<uint32_t>(Text.size()), FPool.size()});
  FPool.append(Text);
}

// Null means that the frame's value is in the packed bits. The search needs FTexts in frame order.
const TKeptColumn::TText* TKeptColumn::FindText(int32_t Frame) const {
  const auto at = std::lower_bound(FTexts.begin(), FTexts.end(), Frame,
                                   [](const TText& t, int32_t f) { return t.Frame < f; });
  return at != FTexts.end() && at->Frame == Frame ? &*at : nullptr;
}

// Base must be the one given to Keep for this frame, as only the difference from it is stored.
std::string TKeptColumn::Text(int32_t Frame, int64_t Base) const {
  if (const TText* text = FindText(Frame)) return FPool.substr(text->Offset, text->Length);
  const uint64_t bits = Bits(Frame);
  switch (FKind) {
    case TKeptKind::Hundredths:
      return Hundredths(static_cast<int16_t>(bits));
    case TKeptKind::Flag:
      return bits ? "1" : "0";
    case TKeptKind::Order:
      return Integer(Base + static_cast<int16_t>(bits));
    case TKeptKind::Counts:
      return CountsText(bits);
  }
  return {};
}

std::optional<int64_t> TKeptColumn::Number(int32_t Frame, int64_t Base) const {
  const TText* text = FindText(Frame);
  const std::string_view written =
      text ? std::string_view(FPool).substr(text->Offset, text->Length) : std::string_view();
  switch (FKind) {
    case TKeptKind::Hundredths:
      return text ? ParseHundredths(written) : std::optional<int64_t>(static_cast<int16_t>(Bits(Frame)));
    case TKeptKind::Flag:
      // A flag held as text is neither "0" nor "1", since Pack takes both, so it has no number.
      return text ? std::nullopt : std::optional<int64_t>(static_cast<int64_t>(Bits(Frame)));
    case TKeptKind::Order:
      return text ? ParseInteger(written) : std::optional<int64_t>(Base + static_cast<int16_t>(Bits(Frame)));
    case TKeptKind::Counts: {
      int64_t sum = 0;
      // Going through Counts covers lists too long to pack as well: "1 2 3 4" is held as text and
      // sums to 10.
      for (const int64_t count : Counts(Frame)) sum += count;
      return sum;
    }
  }
  return std::nullopt;
}

std::vector<int64_t> TKeptColumn::Counts(int32_t Frame) const {
  if (const TText* text = FindText(Frame))
    return ParseCounts(std::string_view(FPool).substr(text->Offset, text->Length))
        .value_or(std::vector<int64_t>());
  std::vector<int64_t> counts;
  const uint64_t bits = Bits(Frame);
  for (int part = 0; part < MaxCounts && ((bits >> (16 * part)) & NoCount) != 0; ++part)
    counts.push_back(static_cast<int64_t>((bits >> (16 * part)) & NoCount) - 1);
  return counts;
}

void TKeptColumn::Finish(int32_t Count) {
  // Five frames of 48 bits make 240 bits, hence four words, of which the last keeps its low 48
  // bits. Clearing the rest removes what dropped frames left there.
  const uint64_t bits = static_cast<uint64_t>(std::max(0, Count)) * static_cast<uint64_t>(Width());
  if (FWords.size() > (bits + 63) / 64) FWords.resize((bits + 63) / 64);
  if (bits % 64 && bits / 64 < FWords.size()) FWords[bits / 64] &= (uint64_t{1} << (bits % 64)) - 1;
  // The words grew by doubling: what is held after the read is exactly what the frames need.
  // The copy goes to memory advised for large pages first, so that it takes few faults.
  if (FWords.capacity() > FWords.size()) {
    std::vector<uint64_t> fitted;
    // Reserving gets the memory without writing to it, so the advice comes before assign first
    // touches the pages.
    fitted.reserve(FWords.size());
    StatsSourceDetail::AdviseHugePages(fitted.data(), FWords.size() * sizeof(uint64_t));
    fitted.assign(FWords.begin(), FWords.end());
    FWords.swap(fitted);
  }
  // The sort must come before the erase below, whose binary search finds the first text at or past
  // Count. Offsets into the pool stay valid, as the pool itself is not changed.
  if (!FSorted)
    std::sort(FTexts.begin(), FTexts.end(), [](const TText& a, const TText& b) { return a.Frame < b.Frame; });
  FSorted = true;
  FTexts.erase(std::lower_bound(FTexts.begin(), FTexts.end(), Count,
                                [](const TText& t, int32_t f) { return t.Frame < f; }),
               FTexts.end());
  FTexts.shrink_to_fit();
}

size_t TKeptColumn::Bytes() const {
  return FWords.capacity() * sizeof(uint64_t) + FTexts.capacity() * sizeof(TText) + FPool.size();
}
