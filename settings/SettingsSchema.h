#pragma once
// Every value the program keeps in the settings store, each declared once: the key it lives on,
// its value name, its type, the value a missing or refused one leaves, and the rule a stored
// value must pass to be taken. The windows, the pictures made without a window and the command
// line read and write these through TSettingsStore, never by name.
//
// The type is the C++ type of the setting: int32_t is stored as a DWORD, bool as a DWORD of 0
// or 1 (any other number reads as on), Extended as the 8 bytes of an IEEE double, QString as
// text and TColor as colour text ("clRed", "$00123456").

#include <QString>
#include <cmath>
#include <cstdint>

#include "core/ColorValues.h"
#include "core/Numbers.h"

enum class TSettingsKey : uint8_t { Main, Graph, Video, Statistics };

// The key's path from the root, "\Software\Tamberlow\Brevantis" and its sub-keys.
QString SettingsKeyPath(TSettingsKey Key);

template <class T>
struct TSetting {
  TSettingsKey Key;
  const char* Name;
  // What the program uses while nothing valid is stored.
  T Default;
  // A stored value that fails it is ignored; none takes every value of the type.
  bool (*Valid)(const T& Value) = nullptr;
  // Written only where it differs from Default or is stored already, so that a store of
  // defaults does not hold it and one that holds it can be set back.
  bool Sparse = false;

  bool Accepts(const T& Value) const { return !Valid || Valid(Value); }
};

// A window's outer frame. Their defaults are never used: a window without stored bounds keeps
// its own default placement.
struct TBoundsSettings {
  TSetting<int32_t> Left, Top, Width, Height;
};

namespace Settings {

inline bool IsFinite(const Extended& Value) { return std::isfinite(Value); }
inline bool IsNotEmpty(const QString& Value) { return !Value.isEmpty(); }
// A character set is one byte.
inline bool IsCharset(const int32_t& Value) { return Value >= 0 && Value <= 255; }
// A size beyond any font dialog's list would make the listing unusable.
inline bool IsFontPoints(const int32_t& Value) { return Value > 0 && Value <= 1000; }
// A buffer figure in kbps or kbits: 0 for none, else positive and finite.
inline bool IsBufferFigure(const Extended& Value) { return std::isfinite(Value) && Value >= 0; }

inline TBoundsSettings Bounds(TSettingsKey Key) {
  return {{Key, "Left", 0}, {Key, "Top", 0}, {Key, "Width", 0}, {Key, "Height", 0}};
}

// The main window: its frame, the recent files and the listing's font.
inline const TBoundsSettings MainBounds = Bounds(TSettingsKey::Main);
// Read only: how many recent files the list keeps (none below 0).
inline const TSetting<int32_t> MaxRecentFiles{TSettingsKey::Main, "MaxRecentFiles", 4};
// The recent files as comma text.
inline const TSetting<QString> RecentFiles{TSettingsKey::Main, "RecentFiles", QString()};
// The listing's font; without a stored name or size the listing keeps its own font.
inline const TSetting<QString> FontName{TSettingsKey::Main, "Font.Name", QString(), IsNotEmpty};
inline const TSetting<int32_t> FontCharset{TSettingsKey::Main, "Font.Charset", 1, IsCharset};
inline const TSetting<TColor> FontColor{TSettingsKey::Main, "Font.Color", clWindowText};
inline const TSetting<int32_t> FontSize{TSettingsKey::Main, "Font.Size", 0, IsFontPoints};

// The graph window: its frame, the stored frame rate, its colours and painting options.
inline const TBoundsSettings GraphBounds = Bounds(TSettingsKey::Graph);
// Any finite rate is taken as stored, 0 and below too; an infinity or NaN would lose every
// kbps figure.
inline const TSetting<Extended> Fps{TSettingsKey::Graph, "FPS", 23.976L, IsFinite};
// The graph's colours, in the order they are written.
inline const TSetting<TColor> AxesColor{TSettingsKey::Graph, "Axes", clBlack};
inline const TSetting<TColor> BackgroundColor{TSettingsKey::Graph, "Background", clWhite};
inline const TSetting<TColor> TextColor{TSettingsKey::Graph, "Text", clBlack};
inline const TSetting<TColor> GridlinesColor{TSettingsKey::Graph, "Gridlines", clSilver};
inline const TSetting<TColor> ThresholdColor{TSettingsKey::Graph, "Threshold", clRed};
inline const TSetting<TColor> AverageColor{TSettingsKey::Graph, "Average", clYellow};
inline const TSetting<TColor> DataColor{TSettingsKey::Graph, "Data", clBlack};
inline const TSetting<TColor> FilteredColor{TSettingsKey::Graph, "Filtered", clTeal};
// The painting options, all off by default, and the class colours they paint with; a store of
// defaults holds none of them.
inline const TSetting<bool> ClassColors{TSettingsKey::Graph, "ClassColors", false, nullptr, true};
inline const TSetting<bool> QuantLane{TSettingsKey::Graph, "QuantLane", false, nullptr, true};
inline const TSetting<bool> QuantLaneAq{TSettingsKey::Graph, "QuantLaneAq", false, nullptr, true};
inline const TSetting<bool> BitrateLine{TSettingsKey::Graph, "BitrateLine", false, nullptr, true};
inline const TSetting<bool> IntervalBars{TSettingsKey::Graph, "IntervalBars", false, nullptr, true};
inline const TSetting<TColor> IFrameColor{TSettingsKey::Graph, "IFrames", clPurple, nullptr, true};
inline const TSetting<TColor> PFrameColor{TSettingsKey::Graph, "PFrames", clBlue, nullptr, true};
inline const TSetting<TColor> BFrameColor{TSettingsKey::Graph, "BFrames", clGreen, nullptr, true};
inline const TSetting<TColor> OtherFrameColor{TSettingsKey::Graph, "OtherFrames", clGray, nullptr, true};
// The decoder buffer for a file whose log states no rate cap: its rate (kbps), size (kbits) and
// initial fill (kbits); the view is off while the rate or the size is 0, and a fill of 0 is
// 90 % of the size. A store of defaults holds none of them.
inline const TSetting<Extended> VbvMaxRate{TSettingsKey::Graph, "VbvMaxRate", 0, IsBufferFigure, true};
inline const TSetting<Extended> VbvBufferSize{TSettingsKey::Graph, "VbvBufferSize", 0, IsBufferFigure, true};
inline const TSetting<Extended> VbvInitialFill{TSettingsKey::Graph, "VbvInitialFill", 0, IsBufferFigure,
                                               true};

// The other windows' frames.
inline const TBoundsSettings VideoBounds = Bounds(TSettingsKey::Video);
inline const TBoundsSettings StatisticsBounds = Bounds(TSettingsKey::Statistics);

}  // namespace Settings
