// Fuzz target: the command-line words, one per line of the input, through the whole run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/vexa_gl.h"
#include "fuzz/run_state.h"

namespace {
constexpr size_t kMaxCommandLineLength = 512;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::string text = input_text(data, size, kMaxCommandLineLength);
  std::vector<std::string> words = {"vexa_gl"};
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start || end < text.size()) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  run_once([&] { run_main(static_cast<int>(words.size()), argv.data()); });
  return 0;
}
