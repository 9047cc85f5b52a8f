#include "driver/anyoption.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/console.h"

namespace {

// Kinds of a declared name; 0 marks an empty table entry.
constexpr int kValueOption = 1;
constexpr int kFlag = 2;

// Room in the usage-line table.
constexpr int kUsageCapacity = 3;

// Every value copy ever made, linked from a global head so that the copies stay
// reachable (and valid) until the process ends, also after their slot was replaced
// or the parser destroyed.
struct KeptText {
  KeptText* next;
  char* text;  // points just past the record, inside the same block
};
KeptText* kept_texts = nullptr;

// A parser that cannot allocate its tables ends the run as a failure.
[[noreturn]] void memory_failure() { fatal("\nOPTIONS ERROR : Failed allocating memory\nExiting.\n", 1); }

// A new copy of `text` that lives until the process ends.
char* keep_copy(const char* text) {
  size_t length = std::strlen(text);
  auto* kept = static_cast<KeptText*>(std::malloc(sizeof(KeptText) + length + 1));
  if (kept == nullptr) memory_failure();
  kept->text = reinterpret_cast<char*>(kept + 1);
  std::memcpy(kept->text, text, length + 1);
  kept->next = kept_texts;
  kept_texts = kept;
  return kept->text;
}

// Resizes `table` to `count` entries of type T; null when memory fails.
template <typename T>
T* resize_table(T* table, int count) {
  return static_cast<T*>(std::realloc(table, sizeof(T) * static_cast<size_t>(count)));
}

}  // namespace

void release_option_texts() {
  while (kept_texts != nullptr) {
    KeptText* next = kept_texts->next;
    std::free(kept_texts);
    kept_texts = next;
  }
}

AnyOption::AnyOption() { init(); }

AnyOption::~AnyOption() {
  if (tablesAllocated) cleanup();
}

void AnyOption::init() { init(10, 10); }

void AnyOption::init(int maxOptions, int /*maxCharOptions*/) {
  // One-character options exist only in POSIX mode, which the tool switches off
  // and for which it declares nothing, so they get no tables.
  argCount = 0;
  argWords = nullptr;
  optionCapacity = maxOptions;
  optionNames = nullptr;
  optionKinds = nullptr;
  optionSlots = nullptr;
  optionCount = 0;
  valueTexts = nullptr;
  slotCount = 0;
  usageLines = nullptr;
  usageLineCount = 0;
  commandSet = false;
  tablesAllocated = false;
  posixMode = true;
  autoUsage = true;
  prefixChar = '-';
  longPrefix[0] = '-';
  longPrefix[1] = '-';
  longPrefix[2] = '\0';
  equalsChar = '=';
  valueStoreReady = false;
  usagePending = true;
  problems.clear();
  if (!alloc()) memory_failure();
}

bool AnyOption::alloc() {
  optionNames = resize_table<const char*>(nullptr, optionCapacity);
  optionKinds = resize_table<int>(nullptr, optionCapacity);
  optionSlots = resize_table<int>(nullptr, optionCapacity);
  usageLines = resize_table<const char*>(nullptr, kUsageCapacity);
  tablesAllocated = true;
  if (optionNames == nullptr || optionKinds == nullptr || optionSlots == nullptr ||
      usageLines == nullptr) {
    return false;
  }
  for (int i = 0; i < optionCapacity; ++i) {
    optionNames[i] = nullptr;
    optionKinds[i] = 0;
    optionSlots[i] = -1;
  }
  for (int i = 0; i < kUsageCapacity; ++i) usageLines[i] = nullptr;
  return true;
}

bool AnyOption::doubleOptStorage() {
  int capacity = optionCapacity * 2;
  const char** names = resize_table(optionNames, capacity);
  if (names == nullptr) return false;
  optionNames = names;
  int* kinds = resize_table(optionKinds, capacity);
  if (kinds == nullptr) return false;
  optionKinds = kinds;
  int* slots = resize_table(optionSlots, capacity);
  if (slots == nullptr) return false;
  optionSlots = slots;
  for (int i = optionCapacity; i < capacity; ++i) {
    optionNames[i] = nullptr;
    optionKinds[i] = 0;
    optionSlots[i] = -1;
  }
  optionCapacity = capacity;
  return true;
}

void AnyOption::addOption(const char* name, int kind) {
  // The value table is sized at its creation; a later name would have no slot.
  if (valueStoreReady) return;
  if (optionCount >= optionCapacity && !doubleOptStorage()) {
    std::string text = "\nOPTIONS ERROR : Failed allocating extra memory \nWhile adding the option : \"";
    text += name;
    text += "\"\nExiting.\n\n";
    fatal(text, 1);
  }
  optionNames[optionCount] = name;
  optionKinds[optionCount] = kind;
  optionSlots[optionCount] = slotCount;
  ++optionCount;
  ++slotCount;
}

void AnyOption::setOption(const char* name) { addOption(name, kValueOption); }

void AnyOption::setFlag(const char* name) { addOption(name, kFlag); }

void AnyOption::noPOSIX() { posixMode = false; }

bool AnyOption::POSIX() const { return posixMode; }

bool AnyOption::USAGE() const { return autoUsage; }

bool AnyOption::CommandSet() const { return commandSet; }

bool AnyOption::valueStoreOK() {
  if (valueStoreReady) return true;
  if (slotCount == 0) return false;
  valueTexts = resize_table<char*>(nullptr, slotCount);
  if (valueTexts == nullptr) memory_failure();
  for (int i = 0; i < slotCount; ++i) valueTexts[i] = nullptr;
  valueStoreReady = true;
  return true;
}

void AnyOption::useCommandArgs(int argc, char** argv) {
  argCount = argc;
  argWords = argv;
  commandSet = true;
}

void AnyOption::processCommandArgs(int argc, char** argv) {
  useCommandArgs(argc, argv);
  processCommandArgs();
}

void AnyOption::processCommandArgs() {
  if (!valueStoreOK() || !CommandSet()) return;
  for (int i = 1; i < argCount; ++i) {
    const char* word = argWords[i];
    currentWord = i;
    int match = -1;
    if (std::strncmp(word, longPrefix, 2) == 0) {
      match = parseGNU(word + 2);
    } else if (word[0] == prefixChar) {
      if (POSIX()) {
        // No one-character option is ever declared, so a cluster matches nothing.
        noteProblem(OptionProblem::Kind::kUnknownName, i);
        printUsage();
        continue;
      }
      match = parseGNU(word + 1);
    } else {
      noteProblem(OptionProblem::Kind::kBareWord, i);
      printUsage();
      continue;
    }
    if (match < 0) continue;
    if (i + 1 >= argCount) {
      noteProblem(OptionProblem::Kind::kMissingValue, i, match);
      continue;
    }
    // A value option takes the next word as its value, whatever it looks like; a word that looks
    // like an option is likely a value forgotten ("-name -nofig"). Negative numbers and "-" (standard
    // input) are values.
    const char* value = argWords[i + 1];
    if (value[0] == prefixChar && value[1] != '\0' && !(value[1] >= '0' && value[1] <= '9') && value[1] != '.') {
      noteProblem(OptionProblem::Kind::kValueLikeOption, i + 1, match);
    }
    setValue(optionNames[match], value);
    ++i;
  }
}

void AnyOption::noteProblem(OptionProblem::Kind kind, int word, int option) {
  problems.push_back(OptionProblem{kind, word, option});
}

int AnyOption::findDeclared(const char* name, int kind) const {
  for (int i = 0; i < optionCount; ++i) {
    if (optionKinds[i] == kind && std::strcmp(optionNames[i], name) == 0) return i;
  }
  return -1;
}

int AnyOption::parseGNU(const char* text) {
  const char* equals = std::strchr(text, equalsChar);
  if (equals == nullptr || equals == text) return matchOpt(text);
  std::string name(text, static_cast<size_t>(equals - text));
  int match = matchOpt(name.c_str());
  if (match >= 0) {
    setValue(optionNames[match], equals + 1);
  } else {
    // Also reached by a flag with an attached value: the flag is already on.
    int flag = findDeclared(name.c_str(), kFlag);
    if (flag >= 0) noteProblem(OptionProblem::Kind::kFlagWithValue, currentWord, flag);
    printUsage();
  }
  return -1;
}

int AnyOption::matchOpt(const char* name) {
  for (int i = 0; i < optionCount; ++i) {
    if (std::strcmp(optionNames[i], name) != 0) continue;
    if (optionKinds[i] == kValueOption) return i;
    if (optionKinds[i] == kFlag) {
      setFlagOn(name);
      return -1;
    }
  }
  noteProblem(OptionProblem::Kind::kUnknownName, currentWord);
  printUsage();
  return -1;
}

bool AnyOption::setValue(const char* name, const char* text) {
  if (!valueStoreOK()) return false;
  for (int i = 0; i < optionCount; ++i) {
    if (std::strcmp(optionNames[i], name) == 0) {
      valueTexts[optionSlots[i]] = keep_copy(text);
      return true;
    }
  }
  return false;
}

bool AnyOption::setFlagOn(const char* name) { return setValue(name, "true"); }

bool AnyOption::findFlag(const char* name) {
  const char* value = getValue(name);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

const char* AnyOption::getValue(const char* name) {
  if (!valueStoreOK()) return nullptr;
  for (int i = 0; i < optionCount; ++i) {
    if (std::strcmp(optionNames[i], name) == 0) return valueTexts[optionSlots[i]];
  }
  return nullptr;
}

bool AnyOption::getFlag(const char* name) { return findFlag(name); }

void AnyOption::printUsage() {
  if (!USAGE() || !usagePending) return;
  usagePending = false;
  std::string block = "\n";
  for (int i = 0; i < usageLineCount; ++i) {
    block += usageLines[i];
    block += "\n";
  }
  block += "\n";
  std::fputs(block.c_str(), stdout);
}

void AnyOption::cleanup() {
  std::free(optionNames);
  std::free(optionKinds);
  std::free(optionSlots);
  std::free(usageLines);
  std::free(valueTexts);
  optionNames = nullptr;
  optionKinds = nullptr;
  optionSlots = nullptr;
  usageLines = nullptr;
  valueTexts = nullptr;
  tablesAllocated = false;
}
