// Fuzz target: the command-line words, one per line of the input, through the whole run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/vexa_gl.h"
#include "fuzz/run_state.h"
#include "fuzz/target_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_process();
  std::vector<std::string> words = command_line_words(input_text(data, size, kMaxCommandLineLength));
  words.insert(words.begin(), "vexa_gl");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  run_once([&] { run_main(static_cast<int>(words.size()), argv.data()); });
  return 0;
}
