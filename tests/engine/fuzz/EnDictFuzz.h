// The English blocks for the kernel-block fuzz target: a small valid word
// trie, word pairs and user block, and the lookups, user edits and searches
// run on what opens. Every answer is checked against the bounds the module
// promises; a broken promise aborts.
#ifndef ENDICTFUZZ_H
#define ENDICTFUZZ_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../kernels/EnDictFixture.h"
#include "EnDict.h"
#include "FuzzReader.h"

namespace kq_fuzz {

// Sixteen entries, indexed by position: the trie, the user block and the text picker all draw on
// this list, so reordering it changes the trie's values and what an input byte selects.
const char *const kEnWords[] = {"a",    "an",         "and",   "I'm",  "it's",     "its",   "New",  "new",
                                "York", "@gmail.com", "hello", "help", "New York", "x-ray", "e.g.", "9am"};
constexpr int kEnWordCount = sizeof kEnWords / sizeof kEnWords[0];

inline kq_test::EnImage EnSystemFixture() {
  std::vector<kq_test::EnWord> words;
  for (int i = 0; i < kEnWordCount; i++)
    if (!strchr(kEnWords[i], ' '))
      words.push_back({kEnWords[i], (u8)(10 + 13 * i), (u8)(i % 3 ? 20 + i : 0)});
  return kq_test::EnSystemBlock(words);
}

inline kq_test::EnImage EnBigramFixture() {
  kq_test::EnImage s = EnSystemFixture();
  const u32 n = s.Word(EN_SYSTEM_HEAD_NODES);
  // Pairs are sorted by first word, then second, and every id is below 80, the range OpenEnBigram
  // draws from.
  return kq_test::EnBigramBlock(n, {{2, 3, 5}, {2, 40, 9}, {3, 2, 1}, {3, 3, 2}, {70, 2, 30}, {70, 71, 31}});
}

inline kq_test::EnImage EnUserFixture() {
  kq_test::EnImage img;
  img.Make(EN_USER_SIZE);
  _KQ_BLOCK b = img.Block();
  _EN_USER_DICT d;
  EnDict_User_BuildDict(&b);
  EnDict_InitializeUser(&d, &b);
  for (int i = 0; i < kEnWordCount; i++)
    EnDict_User_InsertPhrase(&d, reinterpret_cast<const u8 *>(kEnWords[i]), (u32)strlen(kEnWords[i]));
  EnDict_User_BlackList_AddItem(&d, reinterpret_cast<const u8 *>("helo"), 4);
  return img;
}

// A word: one of the list, or bytes of the input of a length that may lie
// outside what the format takes.
struct EnText {
  u8 bytes[80];
  u32 len;
};
inline void EnPickText(FuzzReader &r, EnText *t) {
  const u8 b = r.U8();
  if (b < 200) {
    const char *s = kEnWords[b % kEnWordCount];
    t->len = (u32)strlen(s);
    memcpy(t->bytes, s, t->len);
    return;
  }
  // List words come from b below 200: 26 gives index 10, "hello". Above that, an odd b copies
  // input bytes, zeros included, and an even one makes letters: 200 starts "szg". Length 0 is
  // possible and 39 is the longest, so bytes never overflows.
  t->len = b == 255 ? 33 : r.U8() % 40;
  for (u32 i = 0; i < t->len; i++) t->bytes[i] = (u8)(b & 1 ? r.U8() : 'a' + (i * 7 + b) % 26);
}

inline u32 OpenEnSystem(_KQ_BLOCK *b, FuzzReader &r) {
  _EN_SYSTEM_DICT d;
  if (!EnDict_InitializeSystem(&d, b)) return 0;
  EnText t;
  for (int op = 0; op < 64 && r.n; op++) {
    EnPickText(r, &t);
    const u32 node = EnDict_System_FindNode(&d, t.bytes, t.len);
    Require(node < d.nNodes, "a walk left the node array");
    // Up to three past the node count, so ids outside the array are asked for too; odd rounds use
    // the walked node instead.
    u32 any = r.U32() % (d.nNodes + 4);
    u8 buf[40];
    memset(buf, 0xA5, sizeof buf);
    const u8 max = (u8)(r.U8() % 34);
    const u8 n = EnDict_System_GetNodeString(&d, op & 1 ? node : any, buf, max);
    Require(max == 0 ? n == 0 : n < max, "a node's text ran past its maximum");
    // max is at most 33, so buf[max] lies inside the 40 bytes and still holds 0xA5 unless the call
    // wrote too far.
    Require(buf[max] == 0xA5 || max == 0, "a node's text wrote past its buffer");
    if (n)
      Require(EnDict_System_FindNode(&d, buf, n) == (op & 1 ? node : any), "a node's text walks elsewhere");
  }
  return 1;
}

inline u32 CheckEnSystem(_KQ_BLOCK *b) { return EnDict_CheckSystem(b); }

inline u32 OpenEnBigram(_KQ_BLOCK *b, FuzzReader &r) {
  _EN_BIGRAM_DICT d;
  // Opening has to report success whatever the block holds; a table without pairs shows as a count
  // of 0.
  Require(EnDict_InitializeBigram(&d, b) == 1, "the pair table failed");
  if (!d.nCount) return 0;
  for (int op = 0; op < 64 && r.n; op++) {
    const u32 first = r.U8() % 80, second = r.U8() % 80;
    const u32 start = EnDict_Bigram_FindStartIdByFirst(&d, first);
    // In the fixture, first word 70 must give start 4: pPairs[8] is 70 and pPairs[6], the pair
    // before, is 3.
    Require(start == EN_DICT_NONE || (start < d.nCount && d.pPairs[2 * start] == first &&
                                      (start == 0 || d.pPairs[2 * start - 2] < first)),
            "the first pair of a word is not its first");
    EnDict_Bigram_GetFreq(&d, first, second);
  }
  return 1;
}

inline u32 CheckEnBigram(_KQ_BLOCK *b) { return EnDict_CheckBigram(b); }

inline u32 OpenEnUser(_KQ_BLOCK *b, FuzzReader &r) {
  _EN_USER_DICT d;
  if (!EnDict_InitializeUser(&d, b)) return 0;
  EnText t;
  _EN_USER_RESULT results[40];
  for (int op = 0; op < 64 && r.n; op++) {
    const u8 code = r.U8();
    EnPickText(r, &t);
    // The high half is 0 to 29 and the low half 0 to 19, or 500 to 519 when the top bit of code is
    // set. Code 128 thus deletes (128 % 9 is 2) with a large low half.
    const u32 id = (u32)(r.U8() % 30) << 16 | (u32)(r.U8() % 20 + (code & 0x80 ? 500 : 0));
    u8 buf[40];
    memset(buf, 0xA5, sizeof buf);
    const u8 max = (u8)(r.U8() % 34);
    switch (code % 9) {
      case 0:
        EnDict_User_InsertPhrase(&d, t.bytes, t.len);
        break;
      case 1:
        EnDict_User_SelectItem(&d, id);
        break;
      case 2:
        EnDict_User_DeleteItem(&d, id);
        break;
      case 3: {
        // At most 39, so the 40 results always have room.
        const u8 most = (u8)(r.U8() % 40);
        const u32 n = EnDict_User_SearchItem(&d, results, most, t.bytes, (u8)t.len);
        Require(n <= most, "a search returned more than its maximum");
        for (u32 i = 0; i < n; i++) {
          const u8 k = EnDict_User_GetPhrase(&d, results[i].nId, buf, sizeof buf - 1);
          Require(k == results[i].nLength, "a search result's length is not its word's");
        }
        break;
      }
      case 4: {
        const u8 n = EnDict_User_GetPhrase(&d, id, buf, max);
        // Unlike a trie node's text, a word may fill all max bytes, so n may equal max; the byte
        // after must stay untouched, even for max 0.
        Require(n <= max && buf[max] == 0xA5, "a word ran past its buffer");
        break;
      }
      case 5: {
        const u8 n = EnDict_User_GetLastWordPhrase(&d, id, buf, max);
        Require(n <= max && buf[max] == 0xA5, "a word's last part ran past its buffer");
        break;
      }
      case 6:
        EnDict_User_BlackList_AddItem(&d, t.bytes, t.len);
        break;
      case 7:
        if (EnDict_User_BlackList_CheckItem(&d, t.bytes, t.len))
          Require(EnDict_User_BlackList_GetItemId(&d, t.bytes, t.len) < EN_USER_WORDS,
                  "a listed word has no index");
        break;
      default:
        // The text is picked independently of what is listed, so deleting an absent word is
        // exercised as well.
        EnDict_User_BlackList_DeleteItem(&d, t.bytes, t.len);
        break;
    }
  }
  return 1;
}

inline u32 CheckEnUser(_KQ_BLOCK *b) { return EnDict_CheckUser(b); }

}  // namespace kq_fuzz

#endif
