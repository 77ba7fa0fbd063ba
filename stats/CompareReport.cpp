/*
 * Presents the finished comparison of two series in three forms: aligned text, a JSON object and
 * extra CSV columns. The text and the JSON take their figures from the same TSeriesComparison, and
 * both get the total ratio from one helper. The CSV columns are callbacks that fill one cell at a
 * time for a frame of A, finding B's frame through the alignment. Differences are B minus A and
 * ratios B over A throughout.
 */
#include "stats/CompareReport.h"

#include "stats/RangeReport.h"

namespace {

// Printed in the text report where a figure does not exist.
const char* const Undefined = "\u2014";

std::string Line(const char* Label, const std::string& Value) {
  std::string label(Label);
  // Pads to 20 columns. The maximum keeps a longer label from being cut, though it would then run
  // straight into its value.
  label.resize(std::max<size_t>(label.size(), 20), ' ');
  return label + Value + "\n";
}

std::string FixedOrDash(const std::optional<double>& Value, int Decimals) {
  return Value ? Fixed(*Value, Decimals) : std::string(Undefined);
}

std::optional<double> TotalRatio(const TSeriesComparison& c) {
  // Without bytes in A there is nothing to divide by, so the ratio is absent rather than infinite.
  if (c.BytesA <= 0) return std::nullopt;
  return static_cast<double>(c.BytesB) / static_cast<double>(c.BytesA);
}

}  // namespace

std::string CompareReportText(const TCompareSource& Source, const TSeriesComparison& c) {
  const TSeriesAlignment& a = Source.Alignment;
  std::string out = "\n";
  out += Line("Compared", Source.FileB + " against " + Source.FileA);
  out += Line("Offset", std::to_string(a.Offset) + " (frame k of the second at frame k + offset)");
  // The frame range is added only when frames were compared, as First and Last describe nothing
  // otherwise.
  out +=
      Line("Frames compared",
           std::to_string(c.Frames) + " of " + std::to_string(a.CountA) + " and " + std::to_string(a.CountB) +
               (c.Frames ? " (" + std::to_string(c.First) + " to " + std::to_string(c.Last) + ")"
                         : std::string()));
  // Totals of 1000 and 1500 give a difference of 500 and a ratio of 1.5000; totals of 0 and 1500
  // still give a difference, but a dash as ratio.
  out += Line("Total bytes", std::to_string(c.BytesA) + " and " + std::to_string(c.BytesB) + ", difference " +
                                 std::to_string(c.BytesB - c.BytesA) + ", ratio " +
                                 FixedOrDash(TotalRatio(c), 4));
  // The median alone decides whether all three ratios are dereferenced, so the comparison must set
  // least, median and most together.
  out += Line("Second ratio", c.MedianSecondRatio ? "least " + Fixed(*c.MinSecondRatio, 4) + ", median " +
                                                        Fixed(*c.MedianSecondRatio, 4) + ", most " +
                                                        Fixed(*c.MaxSecondRatio, 4) + " over " +
                                                        std::to_string(c.Seconds) + " seconds"
                                                  : std::string(Undefined));
  out += Line("Classes differ", std::to_string(c.ClassesDiffer) + " frames");
  out += Line("Keyframes moved", std::to_string(c.KeyframesMoved) + " frames");
  // The mean stands for the least and the greatest change in the same way: the three must be
  // present or absent together.
  out += Line("Quantizer change", c.MeanQuantDiff
                                      ? "mean " + Fixed(*c.MeanQuantDiff, 2) + ", from " +
                                            Fixed(*c.MinQuantDiff, 2) + " to " + Fixed(*c.MaxQuantDiff, 2)
                                      : std::string(Undefined));
  return out;
}

std::string CompareReportJson(const TCompareSource& Source, const TSeriesComparison& c) {
  // JsonString supplies the quotes around the name, while the counts that follow are written bare.
  std::string out = "{\"file\":" + JsonString(Source.FileB);
  out += ",\"offset\":" + std::to_string(Source.Alignment.Offset);
  out += ",\"frames_compared\":" + std::to_string(c.Frames);
  // Null keeps an empty comparison distinct from one that starts at frame 0.
  out += ",\"first\":" + (c.Frames ? std::to_string(c.First) : std::string("null"));
  out += ",\"last\":" + (c.Frames ? std::to_string(c.Last) : std::string("null"));
  out += ",\"bytes_a\":" + std::to_string(c.BytesA);
  out += ",\"bytes_b\":" + std::to_string(c.BytesB);
  out += ",\"total_diff\":" + std::to_string(c.BytesB - c.BytesA);
  out += ",\"total_ratio\":" + JsonNumber(TotalRatio(c));
  out += ",\"second_ratio\":{\"min\":" + JsonNumber(c.MinSecondRatio) +
         ",\"median\":" + JsonNumber(c.MedianSecondRatio) + ",\"max\":" + JsonNumber(c.MaxSecondRatio) +
         ",\"seconds\":" + std::to_string(c.Seconds) + "}";
  out += ",\"classes_differ\":" + std::to_string(c.ClassesDiffer);
  out += ",\"keyframes_moved\":" + std::to_string(c.KeyframesMoved);
  // Without quantizers the whole object becomes null, unlike "second_ratio", which stays an object
  // so that its count of seconds is still given.
  out += ",\"quant_diff\":" + (c.MeanQuantDiff ? "{\"mean\":" + JsonNumber(c.MeanQuantDiff) +
                                                     ",\"min\":" + JsonNumber(c.MinQuantDiff) +
                                                     ",\"max\":" + JsonNumber(c.MaxQuantDiff) + "}"
                                               : std::string("null"));
  return out + "}";
}

std::vector<TCsvColumn> CompareCsvColumns(const TFrameSeries& A, const TFrameSeries& B,
                                          const TSeriesAlignment& Alignment) {
  // Each cell looks up B's frame afresh: a lookup is two comparisons.
  const auto frameOfB = [&B, Alignment](int32_t Frame) -> const TSeriesFrame* {
    const int32_t b = Alignment.FrameOfB(Frame);
    // A negative number means that B has no frame there. The columns then leave the cell
    // untouched, which makes it empty.
    return b < 0 ? nullptr : &B.Frame(b);
  };
  std::vector<TCsvColumn> columns;
  columns.push_back({"b_type", [frameOfB](int32_t Frame, std::string& Cell) {
                       const TSeriesFrame* b = frameOfB(Frame);
                       if (!b) return;
                       // A type byte that CSV must quote is quoted, as the frames' own column does.
                       const char type = b->Type;
                       // A comma is written between quotes. A quote is doubled inside its quotes,
                       // so that type comes out as four quote characters.
                       if (type == ',' || type == '"' || type == '\r' || type == '\n')
                         Cell += std::string("\"") + (type == '"' ? "\"\"" : std::string(1, type)) + "\"";
                       else
                         Cell += type;
                     }});
  columns.push_back({"b_class", [frameOfB](int32_t Frame, std::string& Cell) {
                       if (const TSeriesFrame* b = frameOfB(Frame))
                         Cell += FrameClassName(FrameClassOf(b->Type));
                     }});
  columns.push_back({"b_quantizer", [frameOfB, &B](int32_t Frame, std::string& Cell) {
                       const TSeriesFrame* b = frameOfB(Frame);
                       if (!b || !B.HasQuant()) return;
                       // Quantizers are held in hundredths: 2350 is written 23.50 in a series with
                       // fractional quantizers, and 2300 is written 23 in one without.
                       Cell += B.FractionalQuant() ? Fixed(b->QuantHundredths / 100.0, 2)
                                                   : std::to_string(b->QuantHundredths / 100);
                     }});
  columns.push_back({"b_size", [frameOfB](int32_t Frame, std::string& Cell) {
                       if (const TSeriesFrame* b = frameOfB(Frame)) Cell += std::to_string(b->Size);
                     }});
  columns.push_back({"size_diff", [frameOfB, &A](int32_t Frame, std::string& Cell) {
                       // Widened to 64 bits before subtracting, so that two 32-bit sizes cannot
                       // overflow. Sizes of 1200 in A and 900 in B give -300.
                       if (const TSeriesFrame* b = frameOfB(Frame))
                         Cell += std::to_string(int64_t{b->Size} - A.Frame(Frame).Size);
                     }});
  columns.push_back({"size_ratio", [frameOfB, &A](int32_t Frame, std::string& Cell) {
                       const TSeriesFrame* b = frameOfB(Frame);
                       const int32_t a = A.Frame(Frame).Size;
                       // The same sizes give 0.7500. An empty frame in A leaves this cell blank,
                       // while size_diff is still filled.
                       if (b && a > 0) Cell += Fixed(static_cast<double>(b->Size) / a, 4);
                     }});
  return columns;
}
