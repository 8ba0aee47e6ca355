// KQInputSymbol: punctuation and full-width tables.
#include "input/convert/KQInputSymbol.h"

namespace {

// The Chinese half-width table: punctuation only, so digits, letters and the
// space reach the client as typed. An entry equal to its key still counts as
// mapped: the key is committed, not passed through.
const struct {
  char key;
  const char16_t *text;
} kCnHalfTable[] = {
    {'`', u"·"},   {'^', u"……"}, {'-', u"-"},  {'&', u"&"},   {'=', u"="},  {'*', u"*"},  {'[', u"【"},
    {'(', u"（"},  {']', u"】"}, {')', u"）"}, {'\\', u"、"}, {'_', u"——"}, {';', u"；"}, {'+', u"+"},
    {'\'', u"‘’"}, {'{', u"｛"}, {',', u"，"}, {'}', u"｝"},  {'.', u"。"}, {'|', u"|"},  {'/', u"、"},
    {':', u"："},  {'~', u"～"}, {'"', u"“”"}, {'!', u"！"},  {'<', u"《"}, {'@', u"@"},  {'>', u"》"},
    {'#', u"#"},   {'?', u"？"}, {'$', u"￥"}, {'%', u"%"},
};
static_assert(sizeof kCnHalfTable / sizeof kCnHalfTable[0] == 32, "32 punctuation keys");

// What the Chinese full-width table has in place of the plain full-width form.
const struct {
  char key;
  const char16_t *text;
} kCnFullChanges[] = {
    {'`', u"·"},  {'[', u"【"}, {']', u"】"}, {'\\', u"、"}, {'\'', u"‘’"}, {'.', u"。"}, {'/', u"、"},
    {'$', u"￥"}, {'^', u"……"}, {'*', u"×"},  {'"', u"“”"},  {'<', u"《"},  {'>', u"》"},
};
static_assert(sizeof kCnFullChanges / sizeof kCnFullChanges[0] == 13, "13 keys differ");

constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kFullWidthOffset = 0xFEE0;

}  // namespace

KQInputSymbol::KQInputSymbol() {
  for (const auto &e : kCnHalfTable) _dictCnHalfSymbol[(unsigned char)e.key] = e.text;
  _dictEnFullSymbol[' '] = std::u16string(1, kIdeographicSpace);
  for (char16_t c = '!'; c <= '~'; c++)
    _dictEnFullSymbol[c] = std::u16string(1, (char16_t)(c + kFullWidthOffset));
  _dictCnFullSymbol = _dictEnFullSymbol;
  for (const auto &e : kCnFullChanges) _dictCnFullSymbol[(unsigned char)e.key] = e.text;
  _dictCurrent = &_dictCnHalfSymbol;
}

void KQInputSymbol::setOption(unsigned table) {
  switch (table) {
    case kCnHalf:
      _dictCurrent = &_dictCnHalfSymbol;
      break;
    case kEnFull:
      _dictCurrent = &_dictEnFullSymbol;
      break;
    case kCnFull:
      _dictCurrent = &_dictCnFullSymbol;
      break;
    default:
      _dictCurrent = &_dictEnHalfSymbol;
      break;
  }
}

void KQInputSymbol::reset() {
  _lastSimpDoubleQuote.clear();
  _lastSimpSingleQuote.clear();
}

bool KQInputSymbol::isSymbol(const std::u16string &text) {
  return text.size() == 1 && text[0] >= ' ' && text[0] <= '~';
}

std::optional<std::u16string> KQInputSymbol::getSymbol(const std::u16string &text) {
  if (text.size() != 1 || text[0] >= 128 || (*_dictCurrent)[text[0]].empty()) return std::nullopt;
  std::u16string out = (*_dictCurrent)[text[0]];

  // A pair alternates between its opening and its closing mark.
  auto alternate = [&out](std::u16string *last, char16_t open, char16_t close) {
    if (last->empty()) {
      out.assign(1, open);
      last->assign(1, open);
    } else {
      out.assign(1, close);
      last->clear();
    }
  };
  if (out == u"“”")
    alternate(&_lastSimpDoubleQuote, u'“', u'”');
  else if (out == u"‘’")
    alternate(&_lastSimpSingleQuote, u'‘', u'’');

  // The corner-bracket styles replace quotes or brackets.
  static const struct {
    unsigned style;
    const char16_t *from, *to;
  } kCorners[] = {
      {kStyleQuotes, u"‘", u"「"},    {kStyleQuotes, u"’", u"」"},    {kStyleQuotes, u"“", u"『"},
      {kStyleQuotes, u"”", u"』"},    {kStyleBrackets, u"【", u"「"}, {kStyleBrackets, u"】", u"」"},
      {kStyleBrackets, u"｛", u"『"}, {kStyleBrackets, u"｝", u"』"},
  };
  for (const auto &c : kCorners) {
    if (c.style == _tradSymbolInput && out == c.from) {
      out = c.to;
      break;
    }
  }
  return out;
}
