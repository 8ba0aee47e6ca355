// KQInputSymbol: what the input method commits in place of a typed ASCII
// character: Chinese punctuation, full-width forms, both, or nothing. It
// pairs opening and closing quotation marks and can turn quotation marks or
// brackets into corner brackets.
//
// One per process, shared by every input controller; the key handling and
// the commit choose a table before each use. Main thread only; nothing is
// persisted. The quote states last until reset(), which each activation of
// a client calls.
#pragma once

#include <array>
#include <optional>
#include <string>

class KQInputSymbol {
 public:
  enum Table : unsigned {
    kEnHalf = 0,  // nothing mapped (also any value not listed below)
    kCnHalf = 1,
    kEnFull = 2,
    kCnFull = 3,
  };
  // Corner-bracket styles of setInputTrad.
  enum Style : unsigned {
    kStylePlain = 0,
    kStyleQuotes = 1,    // quotation marks become corner brackets
    kStyleBrackets = 2,  // square and curly brackets become corner brackets
  };

  KQInputSymbol();

  void setOption(unsigned table);
  void setInputTrad(unsigned style) { tradSymbolInput_ = style; }
  unsigned inputTrad() const { return tradSymbolInput_; }
  // The next quotation mark of either kind opens again.
  void reset();

  // Whether text is one printable ASCII character or the space, whichever
  // table is current.
  static bool isSymbol(const std::u16string &text);
  // The text to commit for a one-character key; none when the current
  // table does not map it.
  std::optional<std::u16string> getSymbol(const std::u16string &text);

 private:
  using Map = std::array<std::u16string, 128>;  // by ASCII code; empty: not mapped

  const Map *dictCurrent_;
  Map dictCnHalfSymbol_, dictEnHalfSymbol_, dictCnFullSymbol_, dictEnFullSymbol_;
  unsigned tradSymbolInput_ = kStylePlain;
  std::u16string lastSimpDoubleQuote_;  // u"“" while a double quotation is open
  std::u16string lastSimpSingleQuote_;  // u"‘" while a single quotation is open
};
