#pragma once
// The columns of an encoder log that no frame record holds (x264's aq and references, x265's
// q-aq, q-noVbv, q-Rceq and scene cuts, every format's coding number), kept beside the records
// where a file has them. Each column packs a small value a frame into 64-bit words; a value the
// small form would not give back as the log wrote it keeps its text instead, so every kept
// value reads back as written.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TKeptKind : uint8_t {
  Hundredths,  // a decimal with two places ("17.07"), 16 bits
  Flag,        // 0 or 1, one bit
  Order,       // a whole number stored as its difference from the row's place, 16 bits
  Counts       // up to three whole numbers below 65,535 between single blanks, 48 bits
};

class TKeptColumn {
public:
  TKeptColumn(std::string_view Key, TKeptKind Kind) : FKey(Key), FKind(Kind) {}

  const std::string& Key() const { return FKey; }
  TKeptKind Kind() const { return FKind; }

  // Keeps Text as the value of Frame; Base is what an Order column's value is kept against.
  // Frames may come in any order; an empty text is a value the row did not give.
  void Keep(int32_t Frame, std::string_view Text, int64_t Base = 0);
  // The same from the packed form of a text that it gives back (a reader's quick way).
  void KeepPacked(int32_t Frame, uint64_t Bits) { SetBits(Frame, Bits); }
  // The value of Frame as the log wrote it (empty where the row gave none).
  std::string Text(int32_t Frame, int64_t Base = 0) const;
  // The value as a number: hundredths for Hundredths, 0 or 1, the whole number of an Order
  // column, the sum of the counts; none where the log wrote no value of that form.
  std::optional<int64_t> Number(int32_t Frame, int64_t Base = 0) const;
  // The counts of a Counts column, in order; empty for a value kept as text that is no list.
  std::vector<int64_t> Counts(int32_t Frame) const;

  // Room for Frames frames, so that the words are not copied as they grow.
  void Reserve(size_t Frames) { FWords.reserve((Frames * static_cast<size_t>(Width()) + 63) / 64); }
  // The words reserved and not yet written, as [first, end): for a helper to make resident.
  std::pair<uint64_t*, uint64_t*> Reserved() {
    return {FWords.data() + FWords.size(), FWords.data() + FWords.capacity()};
  }
  // Frames Count and beyond are dropped; the texts are put in frame order.
  void Finish(int32_t Count);
  // The bytes held (the packed words, the texts and their index).
  size_t Bytes() const;
  // The frames whose value is kept as text, in frame order (after Finish).
  size_t TextCount() const { return FTexts.size(); }

private:
  struct TText {
    int32_t Frame;
    uint32_t Length;
    uint64_t Offset;
  };
  // The bits a frame: values are packed across words, one may straddle two (48 bits).
  int Width() const { return FKind == TKeptKind::Flag ? 1 : FKind == TKeptKind::Counts ? 48 : 16; }
  uint64_t Bits(int32_t Frame) const {
    const int width = Width();
    const uint64_t bit = static_cast<uint64_t>(Frame) * static_cast<uint64_t>(width);
    const size_t word = bit / 64;
    const unsigned shift = bit % 64;
    if (word >= FWords.size()) return 0;
    uint64_t value = FWords[word] >> shift;
    if (shift + width > 64 && word + 1 < FWords.size()) value |= FWords[word + 1] << (64 - shift);
    return value & ((uint64_t{1} << width) - 1);
  }
  void SetBits(int32_t Frame, uint64_t Value) {
    const int width = Width();
    const uint64_t bit = static_cast<uint64_t>(Frame) * static_cast<uint64_t>(width);
    const size_t word = bit / 64, last = (bit + width - 1) / 64;
    const unsigned shift = bit % 64;
    if (last >= FWords.size()) {
      if (Value == 0) return;  // a column of zeros stays empty
      // In steps, so that a row rarely resizes; Finish cuts the words to the frames.
      FWords.resize(std::max(last + 1, std::min(FWords.capacity(), FWords.size() + 4096)));
    }
    const uint64_t mask = (uint64_t{1} << width) - 1;
    FWords[word] = (FWords[word] & ~(mask << shift)) | (Value << shift);
    if (last != word) FWords[last] = (FWords[last] & ~(mask >> (64 - shift))) | (Value >> (64 - shift));
  }
  const TText* FindText(int32_t Frame) const;

  std::string FKey;
  TKeptKind FKind;
  // Empty while every value kept is 0: a column of zeros costs nothing.
  std::vector<uint64_t> FWords;
  std::vector<TText> FTexts;
  std::string FPool;
  bool FSorted = true;
};

// The log's keys that are kept, and their kinds.
struct TKeptKey {
  const char* Key;
  TKeptKind Kind;
};
