#include "fuzz/target_inputs.h"

const char kPricedFormula[] =
    "(DFT_{2} \\otimes I_{4}) \\times T_{8,4} \\times (U_{2} \\otimes I_{4}) \\times (UT_{2} \\otimes I_{4}) \\times "
    "DFT_{8}";

std::string fuzz_weight_table() {
  std::string text = "T 3\nU 1\nUT 2\nINPUT 1\nOUTPUT 1\nROOT 0\n";
  for (int size = 1; size <= 64; ++size) text += "DFT " + std::to_string(size) + " " + std::to_string(size * 3) + "\n";
  return text;
}

std::vector<std::string> command_line_words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}
