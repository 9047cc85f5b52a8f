// The colours of the processing elements on the view page.
#ifndef VEXA_VIEW_PALETTE_H_
#define VEXA_VIEW_PALETTE_H_

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

/// Colours in the first `kDistinctColours` stay apart for normal sight and the common colour
/// blindnesses (protanopia, deuteranopia) and for tritanopia, from each other, from the page's white,
/// from the filtered-out grey and in their not-started tint.
constexpr int32_t kDistinctColours = 16;

/// Nodes of the elements a filter leaves out.
constexpr Rgb kFilteredOutColour = {0xe4, 0xe4, 0xe4};
/// A node that has not started by the chosen cycle is its colour this far towards white.
constexpr double kNotStartedTint = 0.45;

/// The colour of each of `count` elements: up to kDistinctColours the distinct palette; beyond it,
/// groups of neighbouring elements (element e in group e / ceil(count / 16)) share one of its hues
/// at lightnesses from darker to lighter, so that the legend names a group by its hue.
std::vector<Rgb> element_colours(int32_t count);

/// Elements per hue group for `count` elements (1 up to kDistinctColours).
int32_t colour_group_size(int32_t count);

/// The fill of part p in the drawing NAME.fig as fig2dev renders it: the tint (area fill 30) of the
/// part's xfig colour, standard or user-defined.
std::vector<Rgb> drawing_colours(int32_t count);

/// `c` moved `t` of the way towards white (t > 0) or towards black (t < 0).
Rgb shade(Rgb c, double t);

/// "#rrggbb".
std::string hex_colour(Rgb c);

#endif  // VEXA_VIEW_PALETTE_H_
