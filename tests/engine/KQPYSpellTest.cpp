// Pronunciation-correction display: the results and displays as one case
// table, input that must be cut rather than overrun fixed arrays, exactly
// sized buffers for every entry of the built-in table (ASan sees any write or
// read past them), a display that needs more than 6 units a character, and
// the built-in table's invariants against the encode and tone tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KQPYSpell.h"
#include "KQText.h"
#include "PYEncode.h"

namespace {

const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.c_str()); }
std::u16string S(const u16 *p, size_t n) { return std::u16string(reinterpret_cast<const char16_t *>(p), n); }

struct Display {
  u32 result;
  std::u16string text;
  u16 length;  // *pOutLen after the call
};

// The display written into an exactly sized heap buffer; the pinyin is an
// exactly sized heap copy too (null stays null).
Display Show(const _PY_SPELL_DATA *table, const std::u16string &text, const std::u16string *pinyin,
             u16 capacity) {
  std::vector<u16> in;
  if (pinyin) in.assign(pinyin->begin(), pinyin->end());
  std::vector<u16> out(capacity ? capacity : 1);
  u16 length = capacity;
  u32 r = KQPYSPELL_GetSpellToneDisplayStrWith(table, W(text), static_cast<u8>(text.size()),
                                               pinyin ? in.data() : nullptr, static_cast<u16>(in.size()),
                                               out.data(), &length);
  std::u16string shown = length <= capacity ? S(out.data(), length) : u"(length past the capacity)";
  return {r, shown, length};
}

Display Show(const std::u16string &text, const std::u16string *pinyin, u16 capacity = 64) {
  return Show(PYSpellData_GetPYSpellToneHanlde(), text, pinyin, capacity);
}

// ---- Results and displays --------------------------------------------------

TEST(KQPYSpell, ResultsAndDisplays) {
  const std::u16string sha = u"yi'sha'na", cha = u"yi'cha'na", two = u"yi'sha", empty = u"",
                       doubled = u"'yi''cha'na'", wansi = u"wan'si", wanqi = u"wan'qi", moqi = u"mo'qi",
                       upper = u"YI'CHA'NA";
  struct Case {
    const char *name;
    std::u16string text;
    const std::u16string *pinyin;
    u16 capacity;
    u32 result;
    std::u16string display;
  } cases[] = {
      {"misread syllable marked", u"一刹那", &sha, 64, KQPYSPELL_MISREAD, u"一刹(chà)那"},
      {"correct reading: every marked syllable", u"一刹那", &cha, 64, KQPYSPELL_WHOLE, u"一刹(chà)那"},
      {"no pinyin: every marked syllable", u"一刹那", nullptr, 64, KQPYSPELL_WHOLE, u"一刹(chà)那"},
      {"empty pinyin: every marked syllable", u"一刹那", &empty, 64, KQPYSPELL_WHOLE, u"一刹(chà)那"},
      {"two syllables: the third marked, 那 kept", u"一刹那", &two, 64, KQPYSPELL_MISREAD,
       u"一刹(chà)那(na)"},
      {"empty syllables are skipped", u"一刹那", &doubled, 64, KQPYSPELL_WHOLE, u"一刹(chà)那"},
      {"letters compare exactly", u"一刹那", &upper, 64, KQPYSPELL_MISREAD, u"一(yi)刹(chà)那(na)"},
      {"two misread syllables", u"万俟", &wansi, 64, KQPYSPELL_MISREAD, u"万(mò)俟(qí)"},
      {"one of two misread", u"万俟", &wanqi, 64, KQPYSPELL_MISREAD, u"万(mò)俟"},
      {"both marked when right", u"万俟", &moqi, 64, KQPYSPELL_WHOLE, u"万(mò)俟(qí)"},
      {"exactly 6 units a character suffice here", u"一刹那", &sha, 18, KQPYSPELL_MISREAD, u"一刹(chà)那"},
      {"17 units for three characters", u"一刹那", &sha, 17, KQPYSPELL_SHORT, u""},
      {"not in the table", u"中国", &sha, 64, KQPYSPELL_NOT_FOUND, u""},
      {"a prefix of an entry", u"万", &sha, 64, KQPYSPELL_NOT_FOUND, u""},
      {"an entry is a prefix of the text", u"万俟氏", &sha, 64, KQPYSPELL_NOT_FOUND, u""},
      {"empty text", u"", &sha, 64, KQPYSPELL_BAD_ARG, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Display d = Show(c.text, c.pinyin, c.capacity);
    EXPECT_EQ(d.result, c.result);
    if (c.result == KQPYSPELL_MISREAD || c.result == KQPYSPELL_WHOLE || c.result == KQPYSPELL_SHORT) {
      EXPECT_EQ(d.text, c.display);
    } else {
      EXPECT_EQ(d.length, c.capacity) << "the length is untouched";
    }
  }
}

TEST(KQPYSpell, NullArguments) {
  u16 out[64], length = 64;
  const std::u16string text = u"一刹那", pinyin = u"yi'sha'na";
  EXPECT_EQ(KQPYSPELL_GetSpellToneDisplayStr(nullptr, 3, W(pinyin), 9, out, &length), KQPYSPELL_BAD_ARG);
  EXPECT_EQ(KQPYSPELL_GetSpellToneDisplayStr(W(text), 3, W(pinyin), 9, nullptr, &length), KQPYSPELL_BAD_ARG);
  EXPECT_EQ(KQPYSPELL_GetSpellToneDisplayStr(W(text), 3, W(pinyin), 9, out, nullptr), KQPYSPELL_BAD_ARG);
  EXPECT_EQ(length, 64);
  EXPECT_EQ(KQPYSPELL_GetSpellToneDisplayStrWith(nullptr, W(text), 3, W(pinyin), 9, out, &length),
            KQPYSPELL_NOT_FOUND);
  // A null pinyin with a length is no pinyin.
  EXPECT_EQ(KQPYSPELL_GetSpellToneDisplayStr(W(text), 3, nullptr, 9, out, &length), KQPYSPELL_WHOLE);
  EXPECT_EQ(S(out, length), u"一刹(chà)那");
}

// ---- Input that must be cut ------------------------------------------------

TEST(KQPYSpell, LongPinyinIsCutNotOverrun) {
  std::u16string manySyllables = u"yi'cha'na";
  for (int i = 0; i < 40; i++) manySyllables += u"'na";
  std::u16string longSyllable = u"yi'cha" + std::u16string(40, u'a') + u"'na";
  std::u16string noSeparator(65535, u'a');
  std::u16string separators(65535, u'\'');
  std::u16string longTail = u"yi'sha'na";
  while (longTail.size() < 60000) longTail += u"'zhuang";
  struct Case {
    const char *name;
    const std::u16string *pinyin;
    u32 result;
    std::u16string display;
  } cases[] = {
      // More syllables than the phrase: the reading is wrong, but only the
      // phrase's own syllables are shown.
      {"43 syllables", &manySyllables, KQPYSPELL_MISREAD, u"一刹那"},
      {"a syllable of 46 letters", &longSyllable, KQPYSPELL_MISREAD, u"一刹(chà)那"},
      {"one syllable of 65535 letters", &noSeparator, KQPYSPELL_MISREAD, u"一(yi)刹(chà)那(na)"},
      {"nothing but separators", &separators, KQPYSPELL_WHOLE, u"一刹(chà)那"},
      {"60,000 units: ten syllables are read", &longTail, KQPYSPELL_MISREAD, u"一刹(chà)那"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Display d = Show(u"一刹那", c.pinyin);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.text, c.display);
  }
}

// ---- Buffers ----------------------------------------------------------------

// Every entry, with no pinyin and with its default readings typed, in a
// buffer of exactly the display's size and in one unit less: the display
// fits exactly, and one unit less gives only whole items and says so.
TEST(KQPYSpell, ExactlySizedBuffersForEveryEntry) {
  const _PY_SPELL_DATA *t = PYSpellData_GetPYSpellToneHanlde();
  _PY_ENCODE_HANDLE h{};
  ASSERT_EQ(PYEncode_Initialize(&h, PYEncode_GetEncodeData()), 1u);
  u32 longer = 0;
  for (u32 i = 0; i < t->nItemTotal; i++) {
    const _PY_SPELL_ITEM *e = &t->pItem[i];
    std::u16string text = S(t->pPhrase + e->nPhraseOffset, e->nPhraseLen);
    SCOPED_TRACE(i);
    std::u16string defaults;
    for (char16_t c : text) {
      u16 id = PYEncode_GetDefEncodeId(&h, c);
      if (!defaults.empty()) defaults += u'\'';
      u16 pid = PYEncode_GetPinyinIdByEncodeId(&h, id);
      const char *p = PYEncode_GetPinyinStringPtr(&h, pid);
      ASSERT_NE(p, nullptr);
      defaults.append(p, p + PYEncode_GetPinyinStringLen(&h, pid));
    }
    const std::u16string *pinyins[] = {nullptr, &defaults};
    for (const std::u16string *pinyin : pinyins) {
      Display full = Show(t, text, pinyin, 255);
      ASSERT_EQ(full.result, pinyin ? KQPYSPELL_MISREAD : KQPYSPELL_WHOLE);
      u16 floor = static_cast<u16>(KQPYSPELL_UNITS_PER_CHAR * text.size());
      if (full.length > floor) longer++;
      u16 exact = full.length > floor ? full.length : floor;
      Display fit = Show(t, text, pinyin, exact);
      EXPECT_EQ(fit.result, full.result);
      EXPECT_EQ(fit.text, full.text);
      if (full.length > floor) {
        Display cut = Show(t, text, pinyin, static_cast<u16>(full.length - 1));
        EXPECT_EQ(cut.result, KQPYSPELL_SHORT);
        ASSERT_LT(cut.length, full.length);
        EXPECT_EQ(cut.text, full.text.substr(0, cut.length));
        // It ends where an item ends: the next unit is a character.
        EXPECT_NE(full.text[cut.length], u'(');
        EXPECT_EQ(std::count(cut.text.begin(), cut.text.end(), u'('),
                  std::count(cut.text.begin(), cut.text.end(), u')'))
            << "an item was written in part";
      }
    }
  }
  EXPECT_GT(longer, 0u) << "no entry needs more than 6 units a character";
}

// Two characters read zhuàng need 18 units, more than 6 a character: the
// first item is written whole, the second not at all.
TEST(KQPYSpell, DisplayLongerThanSixUnitsACharacter) {
  static const u16 phrase[] = {0x58EE, 0x58EE, 0};  // 壮壮
  static const u16 plain[] = {'z', 'h', 'u', 'a', 'n', 'g', '\'', 'z', 'h', 'u', 'a', 'n', 'g', 0};
  static const u16 tone[] = {'z', 'h', 'u', 0x00E0, 'n', 'g', '\'', 'z', 'h', 'u', 0x00E0, 'n', 'g', 0};
  static const _PY_SPELL_ITEM item[] = {{0, 0, 0, 2, 13}};
  const _PY_SPELL_DATA table = {1, 3, 14, 14, item, phrase, plain, tone};
  const std::u16string text = u"壮壮";
  struct Case {
    const char *name;
    u16 capacity;
    u32 result;
    std::u16string display;
  } cases[] = {
      {"below 6 a character", 11, KQPYSPELL_SHORT, u""},
      {"6 a character: one whole item", 12, KQPYSPELL_SHORT, u"壮(zhuàng)"},
      {"one unit short", 17, KQPYSPELL_SHORT, u"壮(zhuàng)"},
      {"exact", 18, KQPYSPELL_WHOLE, u"壮(zhuàng)壮(zhuàng)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Display d = Show(&table, text, nullptr, c.capacity);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.text, c.display);
  }
}

// A table whose entry points outside its pools or reads fewer syllables
// than characters is refused, never read past.
TEST(KQPYSpell, DamagedEntriesAreNotRead) {
  static const u16 phrase[] = {0x4E07, 0x4FDF, 0};  // 万俟
  static const u16 plain[] = {'m', 'o', '\'', 'q', 'i', 0};
  static const u16 tone[] = {'m', 0x00F2, '\'', 'q', 0x00ED, 0};
  struct Case {
    const char *name;
    _PY_SPELL_ITEM item;
    u32 result;
  } cases[] = {
      {"sound", {0, 0, 0, 2, 5}, KQPYSPELL_WHOLE},
      {"phrase past its pool", {2, 0, 0, 2, 5}, KQPYSPELL_NOT_FOUND},
      {"plain reading past its pool", {0, 2, 0, 2, 5}, KQPYSPELL_NOT_FOUND},
      {"tone reading past its pool", {0, 0, 3, 2, 5}, KQPYSPELL_NOT_FOUND},
      {"fewer syllables than characters", {0, 0, 0, 2, 2}, KQPYSPELL_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const _PY_SPELL_DATA table = {1, 3, 6, 6, &c.item, phrase, plain, tone};
    EXPECT_EQ(Show(&table, u"万俟", nullptr, 64).result, c.result);
  }
}

// ---- The built-in table -----------------------------------------------------

// ā..ǜ to the letter of the plain form (ü is spelt v there).
char16_t Toneless(char16_t c) {
  for (u32 k = 0; k < TONE_STR_LEN; k++) {
    if (TONE_STR[k] == c) return u"aoeiuv"[k / 4];
  }
  return c;
}

u32 Marks(const std::u16string &syllable) {
  u32 n = 0;
  for (char16_t c : syllable) n += Toneless(c) != c;
  return n;
}

std::vector<std::u16string> Split(const std::u16string &s) {
  std::vector<std::u16string> out(1);
  for (char16_t c : s) {
    if (c == u'\'') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(KQPYSpell, BuiltInTableInvariants) {
  const _PY_SPELL_DATA *t = PYSpellData_GetPYSpellToneHanlde();
  ASSERT_GE(t->nItemTotal, 300u);
  ASSERT_LE(t->nPhraseSize, 0xFFFFu + 1);
  ASSERT_LE(t->nPinyinSize, 0xFFFFu + 1);
  ASSERT_LE(t->nToneSize, 0xFFFFu + 1);
  _PY_ENCODE_HANDLE h{};
  ASSERT_EQ(PYEncode_Initialize(&h, PYEncode_GetEncodeData()), 1u);
  std::u16string previous;
  for (u32 i = 0; i < t->nItemTotal; i++) {
    const _PY_SPELL_ITEM *e = &t->pItem[i];
    SCOPED_TRACE(i);
    ASSERT_LE(e->nPhraseOffset + e->nPhraseLen, t->nPhraseSize);
    ASSERT_LE(e->nPinyinOffset + e->nPinyinLen, t->nPinyinSize);
    ASSERT_LE(e->nToneOffset + e->nPinyinLen, t->nToneSize);
    std::u16string text = S(t->pPhrase + e->nPhraseOffset, e->nPhraseLen);
    std::u16string plain = S(t->pPinyin + e->nPinyinOffset, e->nPinyinLen);
    std::u16string tone = S(t->pTone + e->nToneOffset, e->nPinyinLen);
    SCOPED_TRACE(std::string(plain.begin(), plain.end()));
    ASSERT_GE(text.size(), 2u);
    ASSERT_LE(text.size(), 7u);

    // Sorted as the lookup compares: over the shorter length, then shorter first.
    if (i > 0) {
      size_t n = std::min(previous.size(), text.size());
      int c = KQWcsncmp(W(previous), W(text), static_cast<u32>(n));
      EXPECT_TRUE(c < 0 || (c == 0 && previous.size() < text.size()));
    }
    previous = text;
    EXPECT_EQ(KQPYSPELL_FindItem(t, W(text), static_cast<u8>(text.size())), e);

    // The two forms: same length (a terminator right after both), the same
    // syllables once the marks go, at most one mark a syllable, some marked.
    EXPECT_EQ(t->pPinyin[e->nPinyinOffset + e->nPinyinLen], 0);
    EXPECT_EQ(t->pTone[e->nToneOffset + e->nPinyinLen], 0);
    std::vector<std::u16string> plainSyl = Split(plain), toneSyl = Split(tone);
    ASSERT_EQ(plainSyl.size(), text.size());
    ASSERT_EQ(toneSyl.size(), text.size());
    u32 marked = 0;
    for (size_t k = 0; k < text.size(); k++) {
      std::u16string bare;
      for (char16_t c : toneSyl[k]) bare += Toneless(c);
      EXPECT_EQ(bare, plainSyl[k]);
      for (char16_t c : plainSyl[k]) EXPECT_TRUE(c >= u'a' && c <= u'z');
      u32 m = Marks(toneSyl[k]);
      EXPECT_LE(m, 1u);
      if (m == 0) continue;
      marked++;
      // A marked syllable is one of the character's tone readings.
      u16 first = 0, count = 0;
      bool listed = false;
      ASSERT_EQ(PYEncode_GetToneDataRange(&h, text[k], &first, &count), 1u);
      for (u16 j = 0; j < count; j++) {
        u16 item = PYEncode_GetToneDataToneId(&h, first + j);
        listed |= S(PYEncode_GetToneItemPtr(&h, item), PYEncode_GetToneItemLen(&h, item)) == toneSyl[k];
      }
      EXPECT_TRUE(listed) << "syllable " << k << " is not a tone reading of its character";
    }
    EXPECT_GT(marked, 0u);

    // Every character has the listed reading in the encode table.
    u16 ids[8];
    EXPECT_EQ(PYEncode_GetEncodeString(&h, ids, 8, W(text), static_cast<u8>(text.size()), W(plain),
                                       static_cast<u16>(plain.size()), u'\''),
              text.size());
  }
}

}  // namespace
