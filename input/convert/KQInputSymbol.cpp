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
  for (const auto &e : kCnHalfTable) dictCnHalfSymbol_[(unsigned char)e.key] = e.text;
  dictEnFullSymbol_[' '] = std::u16string(1, kIdeographicSpace);
  for (char16_t c = '!'; c <= '~'; c++)
    dictEnFullSymbol_[c] = std::u16string(1, (char16_t)(c + kFullWidthOffset));
  dictCnFullSymbol_ = dictEnFullSymbol_;
  for (const auto &e : kCnFullChanges) dictCnFullSymbol_[(unsigned char)e.key] = e.text;
  dictCurrent_ = &dictCnHalfSymbol_;
}

void KQInputSymbol::setOption(unsigned table) {
  switch (table) {
    case kCnHalf:
      dictCurrent_ = &dictCnHalfSymbol_;
      break;
    case kEnFull:
      dictCurrent_ = &dictEnFullSymbol_;
      break;
    case kCnFull:
      dictCurrent_ = &dictCnFullSymbol_;
      break;
    default:
      dictCurrent_ = &dictEnHalfSymbol_;
      break;
  }
}

void KQInputSymbol::reset() {
  lastSimpDoubleQuote_.clear();
  lastSimpSingleQuote_.clear();
}

bool KQInputSymbol::isSymbol(const std::u16string &text) {
  return text.size() == 1 && text[0] >= ' ' && text[0] <= '~';
}

std::optional<std::u16string> KQInputSymbol::getSymbol(const std::u16string &text) {
  if (text.size() != 1 || text[0] >= 128 || (*dictCurrent_)[text[0]].empty()) return std::nullopt;
  std::u16string out = (*dictCurrent_)[text[0]];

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
    alternate(&lastSimpDoubleQuote_, u'“', u'”');
  else if (out == u"‘’")
    alternate(&lastSimpSingleQuote_, u'‘', u'’');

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
    if (c.style == tradSymbolInput_ && out == c.from) {
      out = c.to;
      break;
    }
  }
  return out;
}
