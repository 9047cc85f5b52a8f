/*
 * Splits text by two alternating searches, one for the next byte that is no delimiter and one for
 * the delimiter ending that word, so runs of delimiters give no empty words.
 */
#include "output/tokenize.h"

void tokenize(std::string text, std::vector<std::string>* out, std::string delimiters) {
  std::string::size_type pos = 0;
  while (true) {
    std::string::size_type start = text.find_first_not_of(delimiters, pos);
    if (start == std::string::npos) return;
    std::string::size_type end = text.find_first_of(delimiters, start);
    if (end == std::string::npos) {
      out->push_back(text.substr(start));
      return;
    }
    out->push_back(text.substr(start, end - start));
    pos = end;
  }
}
