#include "view/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/xfig_funcs.h"

namespace {

// Chosen by search over sRGB: every two of the sixteen differ by at least 12 (CIEDE2000) for normal
// sight, protanopia and deuteranopia and 8.6 for tritanopia (Machado et al. 2009, full severity), and
// each stays that far from the filtered-out grey, as does its not-started tint. Listed so that every
// prefix is as spread as it can be: a page of four elements uses the first four.
constexpr Rgb kDistinct[kDistinctColours] = {
    {0x66, 0x88, 0xaa}, {0x99, 0x00, 0x00}, {0x44, 0xff, 0x00}, {0x11, 0x00, 0xcc},
    {0xff, 0x99, 0xff}, {0x55, 0x77, 0x55}, {0xaa, 0x66, 0xff}, {0xee, 0x11, 0x00},
    {0xdd, 0x22, 0x88}, {0x88, 0x00, 0x44}, {0xaa, 0xee, 0x99}, {0x22, 0x77, 0x77},
    {0x77, 0x99, 0x66}, {0x77, 0x00, 0x77}, {0x00, 0xcc, 0x44}, {0x55, 0x33, 0xff},
};

// xfig's standard colours 0-31 with area fill 30, as fig2dev renders them (0 and 7, black and
// white, are never a part's colour).
constexpr Rgb kDrawingTints[32] = {
    {0x00, 0x00, 0x00}, {0x7f, 0x7f, 0xff}, {0x7f, 0xff, 0x7f}, {0x7f, 0xff, 0xff}, {0xff, 0x7f, 0x7f},
    {0xff, 0x7f, 0xff}, {0xff, 0xff, 0x7f}, {0xff, 0xff, 0xff}, {0x7f, 0x7f, 0xc7}, {0x7f, 0x7f, 0xd7},
    {0x7f, 0x7f, 0xe8}, {0xc3, 0xe7, 0xff}, {0x7f, 0xc7, 0x7f}, {0x7f, 0xd7, 0x7f}, {0x7f, 0xe8, 0x7f},
    {0x7f, 0xc7, 0xc7}, {0x7f, 0xd7, 0xd7}, {0x7f, 0xe8, 0xe8}, {0xc7, 0x7f, 0x7f}, {0xd7, 0x7f, 0x7f},
    {0xe8, 0x7f, 0x7f}, {0xc7, 0x7f, 0xc7}, {0xd7, 0x7f, 0xd7}, {0xe8, 0x7f, 0xe8}, {0xbf, 0x97, 0x7f},
    {0xd0, 0x9f, 0x7f}, {0xd9, 0xb0, 0x7f}, {0xff, 0xbf, 0xbf}, {0xff, 0xd0, 0xd0}, {0xff, 0xdf, 0xdf},
    {0xff, 0xef, 0xef}, {0xff, 0xea, 0x7f},
};

uint8_t towards(uint8_t c, double target, double t) {
  return static_cast<uint8_t>(std::lround(c + (target - c) * t));
}

}  // namespace

Rgb shade(Rgb c, double t) {
  const double target = t >= 0 ? 255.0 : 0.0;
  const double amount = std::fabs(t);
  return {towards(c.r, target, amount), towards(c.g, target, amount), towards(c.b, target, amount)};
}

int32_t colour_group_size(int32_t count) {
  return count <= kDistinctColours ? 1 : (count + kDistinctColours - 1) / kDistinctColours;
}

std::vector<Rgb> element_colours(int32_t count) {
  std::vector<Rgb> colours;
  const int32_t group = colour_group_size(count);
  for (int32_t e = 0; e < count; ++e) {
    const Rgb base = kDistinct[(e / group) % kDistinctColours];
    if (group == 1) {
      colours.push_back(base);
      continue;
    }
    // From a third of the way to black to almost half of the way to white, evenly.
    const double t = -0.32 + 0.75 * static_cast<double>(e % group) / static_cast<double>(group - 1);
    colours.push_back(shade(base, t));
  }
  return colours;
}

std::vector<Rgb> drawing_colours(int32_t count) {
  // The user colours (32 and up) are defined at the top of the drawing as "0 NUMBER #rrggbb".
  std::vector<Rgb> user;
  const std::string objects = part_colour_objects(count);
  for (size_t at = 0; at < objects.size();) {
    size_t end = objects.find('\n', at);
    if (end == std::string::npos) end = objects.size();
    const size_t hash = objects.find('#', at);
    if (hash != std::string::npos && hash + 7 <= end) {
      const unsigned long rgb = std::strtoul(objects.substr(hash + 1, 6).c_str(), nullptr, 16);
      // Area fill 30 is halfway to white, rounded down as fig2dev does.
      user.push_back({static_cast<uint8_t>((255 + (rgb >> 16 & 255)) / 2),
                      static_cast<uint8_t>((255 + (rgb >> 8 & 255)) / 2), static_cast<uint8_t>((255 + (rgb & 255)) / 2)});
    }
    at = end + 1;
  }
  std::vector<Rgb> colours;
  for (int32_t p = 0; p < count; ++p) {
    const int xfig = part_colour(p);
    if (xfig < 32) {
      colours.push_back(kDrawingTints[xfig]);
    } else {
      const size_t i = static_cast<size_t>(xfig - 32);
      colours.push_back(i < user.size() ? user[i] : Rgb{0xff, 0xff, 0xff});
    }
  }
  return colours;
}

std::string hex_colour(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}
