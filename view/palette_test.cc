/*
 * Measures the palette instead of trusting its tables. A colour goes from sRGB to linear light,
 * optionally through a matrix that simulates a colour blindness, then to CIELAB, where CIEDE2000
 * gives the difference of two colours. The first test pins that measure to known values before it
 * relies on it for the distinct colours. The others check how larger counts share hues in groups,
 * and that the drawing's fills agree with the colour definitions made for the drawing itself.
 */
#include "view/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "output/xfig_funcs.h"

namespace {

// Colour science of the checks, kept here apart from the palette they check: sRGB to CIELAB (D65),
// the colour blindness simulation of Machado, Oliveira and Fernandes (2009) at full severity,
// applied to linear RGB, and the CIEDE2000 colour difference.
using Lab = std::array<double, 3>;
using Matrix = std::array<std::array<double, 3>, 3>;

// Each row gives one output channel as weights of the input's red, green and blue. The rows add up
// to 1 within rounding, so white and greys pass through unchanged.
const Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
const Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
const Matrix kTritanopia = {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

// The sRGB curve is a straight line near black and a power above it: 10 / 255 = 0.039 takes the
// line, 11 / 255 = 0.043 the power.
double linear(uint8_t c) {
  double x = c / 255.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// A null `sight` means normal sight and skips the simulation.
Lab lab(Rgb c, const Matrix* sight) {
  double rgb[3] = {linear(c.r), linear(c.g), linear(c.b)};
  if (sight != nullptr) {
    double m[3];
    // The weights can leave the range: pure green under protanopia gives red 1.05 and blue -0.05,
    // cut to 1 and 0. The results wait in m because every row must read the unchanged input.
    for (int i = 0; i < 3; ++i) m[i] = std::clamp((*sight)[i][0] * rgb[0] + (*sight)[i][1] * rgb[1] + (*sight)[i][2] * rgb[2], 0.0, 1.0);
    std::copy(m, m + 3, rgb);
  }
  double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
  double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
  // The line below the threshold meets the cube root there, both giving 24 / 116, and keeps black
  // at lightness 0.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double ciede2000(const Lab& p, const Lab& q) {
  const double kPi = 3.14159265358979323846;
  auto deg = [&](double r) { return r * 180 / kPi; };
  auto rad = [&](double d) { return d * kPi / 180; };
  double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]), cb = (c1 + c2) / 2;
  // Stretches the a axis for dull colours: g is 0.5 at zero chroma and fades towards 0 as the
  // chroma grows well past 25.
  double g = 0.5 * (1 - std::sqrt(std::pow(cb, 7) / (std::pow(cb, 7) + std::pow(25.0, 7))));
  double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
  double c1p = std::hypot(a1, p[2]), c2p = std::hypot(a2, q[2]);
  // atan2 gives -180 to 180 degrees, so the hue is brought to 0 up to 360. A grey has no hue and
  // gets 0.
  double h1 = c1p == 0 ? 0 : std::fmod(deg(std::atan2(p[2], a1)) + 360, 360);
  double h2 = c2p == 0 ? 0 : std::fmod(deg(std::atan2(q[2], a2)) + 360, 360);
  double dl = q[0] - p[0], dc = c2p - c1p, dh = 0;
  // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
  if (c1p * c2p != 0) dh = h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 < -180 ? h2 - h1 + 360 : h2 - h1;
  double dH = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  double lb = (p[0] + q[0]) / 2, cbp = (c1p + c2p) / 2, hb = h1 + h2;
  // The mean hue also crosses 0 where that is shorter: 350 and 10 give 0, not 180. With a grey the
  // sum stands, which is the other colour's hue.
  if (c1p * c2p != 0) hb = std::fabs(h1 - h2) <= 180 ? (h1 + h2) / 2 : h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  double t = 1 - 0.17 * std::cos(rad(hb - 30)) + 0.24 * std::cos(rad(2 * hb)) + 0.32 * std::cos(rad(3 * hb + 6)) -
             0.20 * std::cos(rad(4 * hb - 63));
  double rc = 2 * std::sqrt(std::pow(cbp, 7) / (std::pow(cbp, 7) + std::pow(25.0, 7)));
  // This term matters around hue 275, the blues, where chroma and hue differences are not
  // independent.
  double rt = -std::sin(rad(60 * std::exp(-std::pow((hb - 275) / 25, 2)))) * rc;
  double sl = 1 + 0.015 * std::pow(lb - 50, 2) / std::sqrt(20 + std::pow(lb - 50, 2)), sc = 1 + 0.045 * cbp, sh = 1 + 0.015 * cbp * t;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) + rt * (dc / sc) * (dH / sh));
}

struct Sight {
  const char* name;
  const Matrix* matrix;
  double least;  // the smallest difference the palette keeps for it
};
const Sight kSights[] = {{"normal", nullptr, 12}, {"protanopia", &kProtanopia, 12}, {"deuteranopia", &kDeuteranopia, 12},
                         {"tritanopia", &kTritanopia, 8.5}};

TEST(Palette, DistinctForCommonColourBlindness) {
  // Known values of CIEDE2000 (Sharma, Wu and Dalal 2005) check the measure itself.
  EXPECT_NEAR(ciede2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
  // The pair above is blue with equal lightness; this one differs in lightness, chroma and hue
  // together.
  EXPECT_NEAR(ciede2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);

  const std::vector<Rgb> colours = element_colours(kDistinctColours);
  const Rgb white{255, 255, 255};
  for (const Sight& s : kSights) {
    SCOPED_TRACE(s.name);
    for (int a = 0; a < kDistinctColours; ++a) {
      const Lab la = lab(colours[a], s.matrix);
      // The difference is symmetric, so each pair is measured once: 120 pairs for 16 colours.
      for (int b = a + 1; b < kDistinctColours; ++b) {
        EXPECT_GE(ciede2000(la, lab(colours[b], s.matrix)), s.least) << a << " and " << b;
      }
      // Against the page, the filtered-out grey, and in its not-started tint.
      EXPECT_GE(ciede2000(la, lab(white, s.matrix)), s.least) << a;
      // The grey bound is a tenth lower: 10.8 where the palette keeps 12, and 7.65 for tritanopia.
      EXPECT_GE(ciede2000(la, lab(kFilteredOutColour, s.matrix)), s.least * 0.9) << a;
      const Rgb faint = shade(colours[a], kNotStartedTint);
      EXPECT_GE(ciede2000(lab(faint, s.matrix), lab(kFilteredOutColour, s.matrix)), s.least * 0.9) << a << " not started";
      EXPECT_GE(ciede2000(lab(faint, s.matrix), lab(white, s.matrix)), 8) << a << " not started";
    }
  }
  // Fewer elements take the first colours.
  EXPECT_EQ(element_colours(4), std::vector<Rgb>(colours.begin(), colours.begin() + 4));
}

TEST(Palette, ManyElementsShareHuesInGroups) {
  const std::vector<Rgb> base = element_colours(kDistinctColours);
  // Group sizes are 2, 4 and 63. Only 64 fills all sixteen groups evenly; 17 uses nine groups, the
  // last with one element, and 1000 leaves 55 in its last.
  for (int count : {17, 64, 1000}) {
    SCOPED_TRACE(count);
    const int group = colour_group_size(count);
    EXPECT_EQ(group, (count + 15) / 16);
    const std::vector<Rgb> colours = element_colours(count);
    ASSERT_EQ(static_cast<int>(colours.size()), count);
    for (int e = 0; e + 1 < count; ++e) {
      // Lightness starts again with the next group, so the step across a border is not compared.
      if (e / group != (e + 1) / group) continue;
      // Within a group: the hue of its base colour, lighter from element to element.
      const Rgb b = base[static_cast<size_t>(e / group)];
      EXPECT_LT(lab(colours[e], nullptr)[0], lab(colours[e + 1], nullptr)[0] + 1e-9) << e;
      const Lab c = lab(colours[e], nullptr), h = lab(b, nullptr);
      // Near grey the hue angle is mostly rounding noise, so it is compared only where both
      // chromas exceed 10.
      if (std::hypot(c[1], c[2]) > 10 && std::hypot(h[1], h[2]) > 10) {
        double angle = std::fabs(std::atan2(c[2], c[1]) - std::atan2(h[2], h[1]));
        // Angles on either side of pi are close: 3.1 and -3.1 differ by 6.2, which wraps to about
        // 0.08. The limit of 0.5 radians is about 29 degrees.
        EXPECT_LT(std::min(angle, 2 * 3.14159265 - angle), 0.5) << e;
      }
    }
  }
  std::set<std::string> distinct;
  for (Rgb c : element_colours(64)) distinct.insert(hex_colour(c));
  EXPECT_EQ(distinct.size(), 64u);
}

TEST(Palette, DrawingColoursAreTheFillsOfTheDrawing) {
  // Part 0 has xfig's blue (1), part 6 its first dark blue (8): both as area fill 30 shows them.
  const std::vector<Rgb> drawn = drawing_colours(40);
  // Halfway to white with integer division: (0 + 255) / 2 = 127, which is 7f, while a full channel
  // stays ff.
  EXPECT_EQ(hex_colour(drawn[0]), "#7f7fff");
  EXPECT_EQ(hex_colour(drawn[6]), "#7f7fc7");
  // Parts past the standard colours take the user colours defined in the drawing, halfway to white.
  const std::string objects = part_colour_objects(40);
  // The prefix must match first, since the six hex digits are read from position 6, right after
  // the '#'.
  ASSERT_EQ(objects.rfind("0 32 #", 0), 0u) << objects;
  const unsigned long first = std::stoul(objects.substr(6, 6), nullptr, 16);
  EXPECT_EQ(drawn[static_cast<size_t>(part_colour(30) == 32 ? 30 : 0)],
            (Rgb{static_cast<uint8_t>((255 + (first >> 16)) / 2), static_cast<uint8_t>((255 + (first >> 8 & 255)) / 2),
                 static_cast<uint8_t>((255 + (first & 255)) / 2)}));
  // Small channels keep their leading zero: 1 becomes 01.
  EXPECT_EQ(hex_colour({1, 2, 171}), "#0102ab");
}

}  // namespace
