// Splits a text into tokens separated by runs of delimiter characters.
// Each call returns the next token, or an empty text once the input is used
// up.
#ifndef G4TOKENIZER_HH
#define G4TOKENIZER_HH

#include <cstddef>
#include <cstring>

#include "G4String.hh"

class G4Tokenizer
{
 public:
  G4Tokenizer(const G4String& stn) : string2tokenize(stn) {}

  // Leading delimiters are skipped; the delimiter that ends the token is
  // consumed. l is the number of delimiter characters in str (0: all of
  // str).
  G4String operator()(const char* str = " \t\n", std::size_t l = 0)
  {
    const std::string delimiters(str, l == 0 ? std::strlen(str) : l);
    const std::size_t begin = string2tokenize.find_first_not_of(delimiters, actual);
    if (begin == std::string::npos) {
      actual = string2tokenize.size();
      return G4String();
    }
    const std::size_t end = string2tokenize.find_first_of(delimiters, begin);
    if (end == std::string::npos) {
      actual = string2tokenize.size();
      return string2tokenize.substr(begin);
    }
    actual = end + 1;
    return string2tokenize.substr(begin, end - begin);
  }

 private:
  G4String string2tokenize;
  std::size_t actual = 0;
};

#endif
