// The dictionary manager's table, instance and block operations: every
// slot, the validators by kind, header values, phrase edits and the three
// reading orders, and operations on a manager that holds nothing of the
// kind they serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "EnDict.h"
#include "HIDict.h"
#include "KQDictMgrTestSupport.h"
#include "PPDict.h"
#include "SADict.h"
#include "UMDict.h"

using namespace kqdmtest;
using kqtest::utf16;

namespace {

// Block memory, 8-aligned.
struct Mem {
  // Whole 64-bit words give the alignment. Rounding up and adding one word leaves 8 to 15 bytes
  // beyond the requested size: 12 bytes take 3 words, or 24 bytes. An empty request still owns one
  // word, so data() has an address to give.
  std::vector<uint64_t> words;
  // This is the length that block() and bytes() report. Tests change it by itself to present a
  // shorter or longer block, so it may go up by at most the 8 spare bytes that the storage is sure
  // to have.
  u32 size;
  explicit Mem(u32 n, u8 fill = 0) : words((n + 7) / 8 + 1), size(n) { std::memset(words.data(), fill, words.size() * 8); }
  explicit Mem(const std::string &bytes) : Mem(static_cast<u32>(bytes.size())) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  // The block borrows this object's storage and takes the size as it is now. It must not outlive
  // the Mem, and a later change to size needs a new block. A copied Mem has its own bytes at
  // another address.
  _KQ_BLOCK block() { return {data(), size}; }
  std::string bytes() { return std::string(reinterpret_cast<const char *>(data()), size); }
};

// A category image of a few phrases built through the table, its string
// id set when one is given.
Mem categoryImage(const char *stringId, const std::vector<std::pair<std::string, std::string>> &phrases) {
  Manager mgr;
  _PY_DICT_BUILD_INFO info{};
  // The capacity index is the length in UTF-16 units less one, so "你好" counts in anCapacity[1]. A
  // phrase must therefore not be empty, and its length may not exceed PY_DICT_CLASS_MAX.
  for (const auto &p : phrases) info.anCapacity[utf16(p.first).size() - 1]++;
  info.nClassCount = 1;
  // The class count reaches up to the longest phrase, gaps included: lengths 1 and 3 fill entries
  // 0 and 2 and give 3. With no phrases it stays 1.
  for (u32 c = 0; c < PY_DICT_CLASS_MAX; ++c)
    if (info.anCapacity[c]) info.nClassCount = c + 1;
  Mem mem(mgr.t.pfnGetDictSize(KQ_DICT_ID_CATEGORY, &info));
  _KQ_BLOCK b = mem.block();
  EXPECT_EQ(mgr.t.pfnBuild(&b, KQ_DICT_ID_CATEGORY, &info), 1u);
  EXPECT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  // A null id leaves the field as the build made it, while an empty one still goes through
  // pfnSetValue. The validator test needs both forms.
  if (stringId) {
    EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_STRING_ID, stringId), 1u);
  }
  // Frequencies run upward from 10 in list order, so a test can tell the phrases apart when it
  // reads them back: the second one carries 11.
  u32 f = 10;
  for (const auto &p : phrases) {
    std::u16string t = utf16(p.first), y = utf16(p.second);
    // The record borrows the buffers of t and y, which live until the end of this pass and so
    // outlast the append.
    _KQ_DICTMGR_PHRASE phrase = {f++, reinterpret_cast<u16 *>(t.data()), reinterpret_cast<u16 *>(y.data()),
                                 static_cast<u8>(t.size()), static_cast<u16>(y.size())};
    EXPECT_EQ(mgr.t.pfnAppendPhrase(mgr.m, &phrase), 1u) << p.first;
  }
  EXPECT_GT(mgr.t.pfnDictTrim(mgr.m, &b), 0u);
  // Trimming lowers b.nSize only in the local block. Without this copy, block() would report the
  // old length, which no longer matches the size in the image's header.
  mem.size = b.nSize;
  return mem;
}

// A fresh 4 MiB user dictionary.
Mem userImage() {
  Mem mem(4u << 20);
  _KQ_DICT_USER_INFO info{};
  info.nDate = 20240305;
  _KQ_BLOCK b = mem.block();
  EXPECT_EQ(KQDictMgr_PyUserBuild(&b, &info, nullptr, 1), 1u);
  return mem;
}

// The strings come in as non-const references because the record points into them: they must stay
// alive and unchanged for as long as the record is used. The frequency is 0, and the text length
// has to fit in a u8.
_KQ_DICTMGR_PHRASE phraseOf(std::u16string &text, std::u16string &pinyin) {
  return {0, reinterpret_cast<u16 *>(text.data()), reinterpret_cast<u16 *>(pinyin.data()), static_cast<u8>(text.size()),
          static_cast<u16>(pinyin.size())};
}

// Output records with 64-unit buffers that ASan watches.
struct Outputs {
  // Each buffer is an allocation of its own, so a write past 64 units of one record does not land
  // unnoticed in the next one's text.
  std::vector<std::vector<u16>> texts, pinyins;
  std::vector<_KQ_DICTMGR_PHRASE> records;
  // The records point into this object's vectors, so a copy of an Outputs would still aim at the
  // buffers of the first. Both lengths start at 0.
  explicit Outputs(size_t n) : texts(n, std::vector<u16>(64)), pinyins(n, std::vector<u16>(64)), records(n) {
    for (size_t i = 0; i < n; ++i) records[i] = {0, texts[i].data(), pinyins[i].data(), 0, 0};
  }
  // The characters come from the buffer held here, and only the length is taken from the record.
  // Buffers are reused by the next read, so a result that must survive it has to be copied out as
  // a string first.
  std::string text(size_t i) const {
    return kqtest::utf8(std::u16string(reinterpret_cast<const char16_t *>(texts[i].data()), records[i].nTextLength));
  }
  std::string pinyin(size_t i) const {
    return kqtest::utf8(std::u16string(reinterpret_cast<const char16_t *>(pinyins[i].data()), records[i].nPinyinLength));
  }
};

}  // namespace

TEST(KQDictMgr, TheTableHasEverySlotInOrder) {
  _KQ_DICTMGR_INTERFACE t;
  // The pattern makes a slot that the call leaves unset differ from its expected function.
  std::memset(&t, 0xCC, sizeof t);
  ASSERT_EQ(KQDictMgr_GetInterface(&t), 1u);
  EXPECT_EQ(KQDictMgr_GetInterface(nullptr), 0u);
  const void *const expected[26] = {
      (void *)KQDictMgr_GetInstanceSize, (void *)KQDictMgr_GetBlockSize,    (void *)KQDictMgr_IsValidBlock,
      (void *)KQDictMgr_IsUsableUserBlock, (void *)KQDictMgr_GetDictSize,   (void *)KQDictMgr_Build,
      (void *)KQDictMgr_PyUserBuild,     (void *)KQDictMgr_DictClear,       (void *)KQDictMgr_Initialize,
      (void *)KQDictMgr_Terminate,       (void *)KQDictMgr_DictOpen,        (void *)KQDictMgr_DictTrim,
      (void *)KQDictMgr_SetValue,        (void *)KQDictMgr_AppendPhrase,    (void *)KQDictMgr_InsertPhrase,
      (void *)KQDictMgr_DeletePhrase,    (void *)KQDictMgr_GetPhraseCount,  (void *)KQDictMgr_GetPhrase,
      (void *)KQDictMgr_GetPyCatDictInfo, (void *)KQDictMgr_ExportDictToTxt, (void *)KQDictMgr_ImportDictByTxt,
      (void *)KQDictMgr_ImportDictByDiz, (void *)KQDictMgr_ImportDictByArray, (void *)KQDictMgr_BackupDictToUdc,
      (void *)KQDictMgr_GetDictTotalByUdc, (void *)KQDictMgr_RestoreDictByUdc,
  };
  void *slots[26];
  // The table is compared as a plain array of 26 pointers, so moving, adding or dropping a slot in
  // the middle shifts the ones after it and shows up by index. Callers reach the functions through
  // these positions, which makes the order part of the interface.
  std::memcpy(slots, &t, sizeof slots);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
}

TEST(KQDictMgr, TheInstanceLivesInTheCallersMemory) {
  const u32 size = KQDictMgr_GetInstanceSize();
  EXPECT_GE(size, 4u + 8u + 512u);
  // There are two words more than size / 8. The last one, checked below, starts at byte 8 * (size
  // / 8) + 8 and so lies wholly past the instance whatever the remainder: for a size of 528 it
  // would be word 67, at byte 536.
  std::vector<uint64_t> memory(size / 8 + 2, 0xA5A5A5A5A5A5A5A5ull);
  EXPECT_EQ(KQDictMgr_Initialize(memory.data(), size - 1), nullptr);
  // Four bytes further on, the full size still fits in the vector, so the refusal comes from the
  // alignment and not from a lack of room.
  EXPECT_EQ(KQDictMgr_Initialize(reinterpret_cast<u8 *>(memory.data()) + 4, size), nullptr) << "not 8-aligned";
  EXPECT_EQ(KQDictMgr_Initialize(nullptr, size), nullptr);
  _KQ_DICTMGR *m = KQDictMgr_Initialize(memory.data(), size);
  ASSERT_EQ(static_cast<void *>(m), static_cast<void *>(memory.data()));
  // The instance points into itself. Moving its bytes elsewhere would leave pObject aimed at the
  // old room, so it has to stay where it was initialized.
  EXPECT_EQ(m->pObject, static_cast<void *>(m->aRoom));
  EXPECT_EQ(m->nDictId, 0u);
  EXPECT_EQ(memory[size / 8 + 1], 0xA5A5A5A5A5A5A5A5ull) << "nothing written past the instance";
  KQDictMgr_Terminate(m);
}

TEST(KQDictMgr, IsValidBlockAsksEachKindsValidator) {
  Mem category = categoryImage("abc", {{"你好", "ni'hao"}});
  Mem noId = categoryImage(nullptr, {{"你好", "ni'hao"}});
  Mem emptyId = categoryImage("", {{"你好", "ni'hao"}});
  // This copy owns its bytes, so changing one of them leaves the valid category image intact for
  // the other cases.
  Mem version2 = category;
  version2.data()[36] = 2;
  Mem user = userImage();
  Mem pp(PPDict_GetDictSize(1024, 16));
  _PP_DICT ppDict;
  _KQ_BLOCK ppBlock = pp.block();
  ASSERT_TRUE(PPDict_BuildByCount(&ppDict, &ppBlock, KQ_DICT_ID_PERSONAL, 16));
  // The 8 bytes added to the size fall in the spare word of Mem, so the longer block still lies
  // inside its allocation.
  Mem ppLonger = pp;
  ppLonger.size += 8;  // the file is longer than its header says
  Mem um(UM_DICT_MIN_SIZE + 1024);
  _UM_DICT umDict;
  _KQ_BLOCK umBlock = um.block();
  ASSERT_TRUE(UMDict_Initialize(&umDict, &umBlock, 1));
  Mem sa(SADict_GetSize());
  _KQ_BLOCK saBlock = sa.block();
  ASSERT_EQ(SADict_BuildDict(&saBlock), 1u);
  Mem hi(readBytes(KQ_STAGED_SHARE "/KQInputHanInfo_v1.mvdic"));
  // An empty read stops the test here instead of turning up later as a puzzling refusal by a
  // validator.
  ASSERT_GT(hi.size, 0u);
  Mem enSystem(readBytes(KQ_STAGED_SHARE "/KQInputEnglish_v1.mvdic"));
  Mem enPairs(readBytes(KQ_STAGED_SHARE "/KQInputEnglishBigram_v1.mvdic"));
  ASSERT_GT(enSystem.size, 0u);
  ASSERT_GT(enPairs.size, 0u);
  Mem enUser(EnDict_User_GetSize());
  _KQ_BLOCK enBlock = enUser.block();
  ASSERT_EQ(KQDictMgr_Build(&enBlock, KQ_DICT_ID_EN_USER, nullptr), 1u) << "the English user slot";
  Mem junk(256, 0x5A);

  // The cases point at the images because one image is tried under several ids. The answer depends
  // on the pair: the same category bytes pass as a category and as contacts, yet fail under the
  // two other category ids.
  struct Case {
    const char *name;
    Mem *mem;
    u32 id;
    u32 valid;
  } cases[] = {
      {"a category image", &category, KQ_DICT_ID_CATEGORY, 1},
      {"a category image without a string id", &noId, KQ_DICT_ID_CATEGORY, 0},
      {"a category image with an empty string id", &emptyId, KQ_DICT_ID_CATEGORY, 0},
      {"a category image of version 2", &version2, KQ_DICT_ID_CATEGORY, 0},
      {"a category image as 0x3000004", &category, KQ_DICT_ID_CATE_IMPORT, 0},
      {"a category image as 0x3000003", &category, KQ_DICT_ID_CATE_RESERVED, 0},
      {"a category image as contacts", &category, KQ_DICT_ID_CONTACTS, 1},
      {"a user dictionary", &user, KQ_DICT_ID_PY_USER, 1},
      {"a user dictionary as a category", &user, KQ_DICT_ID_CATEGORY, 0},
      {"personal phrases", &pp, KQ_DICT_ID_PERSONAL, 1},
      {"pinned phrases", &pp, KQ_DICT_ID_FIXTOP, 1},
      {"personal phrases longer than their header says", &ppLonger, KQ_DICT_ID_PERSONAL, 0},
      {"addresses", &um, KQ_DICT_ID_URL, 1},
      {"e-mail domains", &um, KQ_DICT_ID_EMAIL, 1},
      {"character information", &hi, KQ_DICT_ID_HANINFO, 1},
      {"an assist table", &sa, KQ_DICT_ID_SP_ASSIST, 1},
      {"the English words", &enSystem, KQ_DICT_ID_EN_SYSTEM, 1},
      {"the English word pairs", &enPairs, KQ_DICT_ID_EN_BIGRAM, 1},
      {"an English user block", &enUser, KQ_DICT_ID_EN_USER, 1},
      {"junk as English words", &junk, KQ_DICT_ID_EN_SYSTEM, 0},
      {"junk as English pairs", &junk, KQ_DICT_ID_EN_BIGRAM, 0},
      {"junk as an English user block", &junk, KQ_DICT_ID_EN_USER, 0},
      {"junk as personal phrases", &junk, KQ_DICT_ID_PERSONAL, 0},
      {"junk as a user dictionary", &junk, KQ_DICT_ID_PY_USER, 0},
      {"an id of no kind", &category, 0x7000001u, 0},
      {"stroke", &category, KQ_DICT_ID_BH_SYSTEM, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _KQ_BLOCK b = c.mem->block();
    const std::string before = c.mem->bytes();
    EXPECT_EQ(KQDictMgr_IsValidBlock(&b, c.id), c.valid);
    u32 word4;
    std::memcpy(&word4, b.pAddress + 4, 4);
    // The English words and pairs carry no size word.
    const bool sized = c.id != KQ_DICT_ID_EN_SYSTEM && c.id != KQ_DICT_ID_EN_BIGRAM;
    // The size is given only for a block that passes validation under that id; otherwise the
    // answer is 0. The lengthened personal phrases show it: their header holds a size 8 below the
    // block's, so they fail and get 0, not the header's word.
    EXPECT_EQ(KQDictMgr_GetBlockSize(&b, c.id), c.valid && sized ? word4 : 0u) << "the header's size";
    if (c.valid && sized) {
      EXPECT_EQ(word4, b.nSize);
    }
    EXPECT_EQ(c.mem->bytes(), before) << "validation never changes a block";
  }
  _KQ_BLOCK none = {nullptr, 100};
  EXPECT_EQ(KQDictMgr_IsValidBlock(nullptr, KQ_DICT_ID_EN_USER), 0u);
  EXPECT_EQ(KQDictMgr_IsValidBlock(&none, KQ_DICT_ID_EN_USER), 0u);
  // The memory is large enough, but the block claims 4 bytes fewer than the English user size. The
  // build goes by the claimed size.
  _KQ_BLOCK shortUser = {enUser.data(), EnDict_User_GetSize() - 4};
  EXPECT_EQ(KQDictMgr_Build(&shortUser, KQ_DICT_ID_EN_USER, nullptr), 0u);
  EXPECT_EQ(KQDictMgr_Build(nullptr, KQ_DICT_ID_EN_USER, nullptr), 0u);
}

TEST(KQDictMgr, IsUsableUserBlockChecksTheListsWithoutCuttingThem) {
  Mem user = userImage();
  _KQ_BLOCK b = user.block();
  EXPECT_EQ(KQDictMgr_IsUsableUserBlock(&b, KQ_DICT_ID_PY_USER), 1u);
  Mem category = categoryImage("x", {{"你好", "ni'hao"}});
  _KQ_BLOCK c = category.block();
  EXPECT_EQ(KQDictMgr_IsUsableUserBlock(&c, KQ_DICT_ID_CATEGORY), 1u);
  EXPECT_EQ(KQDictMgr_IsUsableUserBlock(&c, KQ_DICT_ID_PY_USER), 0u);

  // Two phrases of one list, the last linked back to the first.
  Manager mgr;
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_PY_USER, &b), 1u);
  for (const char *t : {"你好", "您好"}) {
    std::u16string text = utf16(t), pinyin = utf16(std::string(t) == "你好" ? "ni'hao" : "nin'hao");
    _KQ_DICTMGR_PHRASE p = phraseOf(text, pinyin);
    ASSERT_EQ(mgr.t.pfnInsertPhrase(mgr.m, &p), 1u);
  }
  // While a Pinyin dictionary is open, the manager's room holds its _PY_DICT_STATE. The test goes
  // through it to reach the list nodes, for which the table has no slot.
  _PY_DICT_STATE *s = reinterpret_cast<_PY_DICT_STATE *>(mgr.m->aRoom);
  u16 ids[2];
  std::u16string text = utf16("你好"), pinyin = utf16("ni'hao");
  // Encoding turns the two characters and their reading, 6 units with the separator, into two ids.
  // The group index is worked out from those ids, and the group's head is the entry to the list.
  ASSERT_EQ(PYEncode_GetEncodeString(&s->stEncode, ids, 2, reinterpret_cast<const u16 *>(text.data()), 2,
                                     reinterpret_cast<const u16 *>(pinyin.data()), 6, '\''),
            2);
  u32 cap;
  _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(s, &cap);
  u32 head = PYDict_GetUserGroupHead(s, PYDict_GetPinyinGroupIndex(&s->stEncode, ids, 2));
  ASSERT_NE(head, PY_DICT_NODE_NONE);
  u32 second = nodes[head].nNext;
  ASSERT_NE(second, PY_DICT_NODE_NONE);
  // The nodes lie in the caller's block, not in a copy, so this write makes the loop head, second,
  // head in the user image itself.
  nodes[second].nNext = head;
  // The snapshot is taken with the loop already in place. A check that repaired the list in the
  // caller's block would make the bytes differ; reading in user order, by contrast, does write its
  // cut into the image.
  const std::string looped = user.bytes();
  KQDictMgr_IsUsableUserBlock(&b, KQ_DICT_ID_PY_USER);
  EXPECT_EQ(user.bytes(), looped) << "the check ran on a copy";
}

TEST(KQDictMgr, SizesAndBuilds) {
  _PY_DICT_BUILD_INFO info{};
  info.nClassCount = 2;
  info.anCapacity[1] = 10;
  const u32 size = KQDictMgr_GetDictSize(KQ_DICT_ID_CATEGORY, &info);
  EXPECT_EQ(size, PYDict_GetSize(KQ_DICT_ID_CATEGORY, &info));
  EXPECT_EQ(KQDictMgr_GetDictSize(KQ_DICT_ID_PERSONAL, &info), 0u);
  EXPECT_EQ(KQDictMgr_GetDictSize(KQ_DICT_ID_CATEGORY, nullptr), 0u);
  Mem mem(size);
  _KQ_BLOCK b = mem.block();
  // Four bytes less than GetDictSize asked for is already too small, so the computed size is a
  // true minimum for these capacities.
  _KQ_BLOCK shorter = {mem.data(), size - 4};
  EXPECT_EQ(KQDictMgr_Build(&shorter, KQ_DICT_ID_CATEGORY, &info), 0u);
  EXPECT_EQ(KQDictMgr_Build(&b, KQ_DICT_ID_PERSONAL, &info), 0u);
  EXPECT_EQ(KQDictMgr_Build(nullptr, KQ_DICT_ID_CATEGORY, &info), 0u);
  // The block was sized for a category and is built here as contacts. PYDict_Initialize then opens
  // the result directly, without a manager.
  EXPECT_EQ(KQDictMgr_Build(&b, KQ_DICT_ID_CONTACTS, &info), 1u);
  _PY_DICT_STATE s{};
  EXPECT_EQ(PYDict_Initialize(&s, &b), 1u);
  EXPECT_EQ(KQDictMgr_PyUserBuild(nullptr, nullptr, nullptr, 1), 0u);
}

TEST(KQDictMgr, DictClearDropsLearnedAddressesOnly) {
  Mem um(UM_DICT_MIN_SIZE + 4096);
  _UM_DICT d;
  _KQ_BLOCK b = um.block();
  ASSERT_TRUE(UMDict_Initialize(&d, &b, 1));
  // The caller supplies the working array for adding an address, with one entry for each of the
  // UM_DICT_SLOTS slots.
  u16 scratch[UM_DICT_SLOTS];
  const std::u16string shipped = u"http://www.example.org", learned = u"http://learned.example.org";
  ASSERT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(shipped.data()), static_cast<u16>(shipped.size()),
                           UM_KIND_SHIPPED, scratch, nullptr),
            1u);
  ASSERT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(learned.data()), static_cast<u16>(learned.size()),
                           UM_KIND_LEARNED, scratch, nullptr),
            1u);
  EXPECT_EQ(KQDictMgr_DictClear(&b, KQ_DICT_ID_PERSONAL), 0u);
  const std::string before = um.bytes();
  EXPECT_EQ(KQDictMgr_DictClear(&b, KQ_DICT_ID_URL), 1u);
  // The clear works on the block and knows nothing of d, so d has to be set up again before it is
  // asked for totals. The last argument is 0 here, where the first setup of the zeroed block
  // passed 1, and the contents survive. Of the two addresses one is left.
  ASSERT_TRUE(UMDict_Initialize(&d, &b, 0));
  EXPECT_EQ(UMDict_GetLiveTotal(&d), 1u);
  Mem junk(256, 0x33);
  _KQ_BLOCK j = junk.block();
  EXPECT_EQ(KQDictMgr_DictClear(&j, KQ_DICT_ID_EMAIL), 0u);
}

TEST(KQDictMgr, SetValueFillsTheQuantileTableAThousandTimes) {
  Mem mem = categoryImage("abc", {{"你好", "ni'hao"}});
  Manager mgr;
  _KQ_BLOCK b = mem.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  int ones = 0;
  // Accepted calls are counted rather than asserted one by one: 1001 tries give 1000 ones. The
  // extra call after the loop shows that a full table goes on refusing.
  for (u32 i = 1; i <= 1001; ++i) ones += mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_QUANTILE, &i) == 1;
  EXPECT_EQ(ones, 1000);
  const u32 v = 5;
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_QUANTILE, &v), 0u);
}

TEST(KQDictMgr, SetValueWritesTheHeaderTexts) {
  Mem mem = categoryImage("abc", {{"你好", "ni'hao"}});
  Manager mgr;
  _KQ_BLOCK b = mem.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  const std::u16string subtitle = u"一二三";
  // One byte over the limit of 36, so the id is accepted but its last character is cut.
  const std::string id37(37, 'z');
  std::u16string description(640, u'述');
  const u32 builder = 42;
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_SUBTITLE, subtitle.c_str()), 1u);
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_STRING_ID, id37.c_str()), 1u);
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_DESCRIPTION, description.data()), 1u);
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_BUILDER, &builder), 1u);
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, 5, &builder), 0u);
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_BUILDER, nullptr), 0u);
  _KQ_CAT_DICT_INFO info{};
  ASSERT_EQ(mgr.t.pfnGetPyCatDictInfo(mgr.m, &info), 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pSubtitle)), subtitle);
  // The length is given explicitly because an id of the full 36 bytes fills the field and need not
  // be followed by a zero. The description of 640 units below is read the same way.
  EXPECT_EQ(std::string(info.pStringId, KQ_DICTMGR_STRING_ID_MAX), std::string(36, 'z')) << "36 bytes at most";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pDescription), 640), description);
  EXPECT_EQ(info.nBuilderValue, 42u);
  // A shorter string id leaves nothing of the longer one behind.
  EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_STRING_ID, "ab"), 1u);
  // The info was fetched before this last write and is not fetched again, yet it shows the new id:
  // pStringId points into the image. Such pointers follow later changes and are good only while
  // the image's memory is.
  EXPECT_EQ(std::string(info.pStringId, 36), std::string("ab") + std::string(34, '\0'));
}

TEST(KQDictMgr, OperationsAskForAnOpenedDictionaryOfTheirKind) {
  Mem category = categoryImage("abc", {{"你好", "ni'hao"}});
  Mem user = userImage();
  Mem pp(PPDict_GetDictSize(1024, 16));
  _PP_DICT ppDict;
  _KQ_BLOCK ppBlock = pp.block();
  ASSERT_TRUE(PPDict_BuildByCount(&ppDict, &ppBlock, KQ_DICT_ID_PERSONAL, 16));
  Mem junk(4096, 0x44);
  std::u16string text = utf16("中国"), pinyin = utf16("zhong'guo");
  _KQ_DICTMGR_PHRASE phrase = phraseOf(text, pinyin);
  const u32 value = 3;
  Outputs out(4);

  // The numbers are the expected answers. An open answer of 1 means that the manager handles the
  // id, not that the image is good: junk opens as a category, after which count, info and read
  // give nothing. For count and read, 1 stands for any result above zero.
  struct Case {
    const char *name;
    Mem *mem;
    u32 id;
    u32 open, append, insert, setValue, count, info, read;
  } cases[] = {
      {"a category image", &category, KQ_DICT_ID_CATEGORY, 1, 1, 1, 1, 1, 1, 1},
      {"junk as a category", &junk, KQ_DICT_ID_CATEGORY, 1, 0, 1, 0, 0, 0, 0},
      {"a user image as a category", &user, KQ_DICT_ID_CATEGORY, 1, 0, 1, 0, 0, 0, 0},
      {"a category image as the user dictionary", &category, KQ_DICT_ID_PY_USER, 1, 1, 0, 0, 0, 0, 0},
      {"junk as the user dictionary", &junk, KQ_DICT_ID_PY_USER, 1, 1, 0, 0, 0, 0, 0},
      {"personal phrases", &pp, KQ_DICT_ID_PERSONAL, 1, 1, 1, 0, 0, 0, 0},
      {"junk as personal phrases", &junk, KQ_DICT_ID_PERSONAL, 1, 1, 1, 0, 0, 0, 0},
      {"an id the manager does not open", &category, KQ_DICT_ID_HANINFO, 0, 1, 1, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case keeps the dictionary opened in one case from answering in the
    // next.
    Manager mgr;
    _KQ_BLOCK b = c.mem->block();
    const std::string before = c.mem->bytes();
    EXPECT_EQ(mgr.t.pfnDictOpen(mgr.m, c.id, &b), c.open);
    // The id is stored even when the open is refused, as with the character information id, so a
    // nonzero nDictId does not prove that a dictionary is open.
    EXPECT_EQ(mgr.m->nDictId, c.id) << "recorded";
    EXPECT_EQ(mgr.t.pfnSetValue(mgr.m, KQ_DICTMGR_VALUE_BUILDER, &value), c.setValue);
    EXPECT_EQ(mgr.t.pfnGetPhraseCount(mgr.m) > 0, c.count == 1);
    _KQ_CAT_DICT_INFO info{};
    EXPECT_EQ(mgr.t.pfnGetPyCatDictInfo(mgr.m, &info), c.info);
    EXPECT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_CLASS, 0, out.records.data(), 4) > 0, c.read == 1);
    EXPECT_EQ(mgr.t.pfnInsertPhrase(mgr.m, &phrase), c.insert);
    EXPECT_EQ(mgr.t.pfnDeletePhrase(mgr.m, &phrase), 0u);
    // The properly opened category is left out because it can be written to: the builder value has
    // already changed its bytes, and a trim could succeed. In the other cases the operations may
    // answer 1 but must leave the memory as it was.
    if (c.mem != &category || c.id != KQ_DICT_ID_CATEGORY) {
      EXPECT_EQ(mgr.t.pfnAppendPhrase(mgr.m, &phrase), c.append);
      // The trim gets its own copy of the block record, so b keeps its address and size whatever
      // the call does to its argument.
      _KQ_BLOCK trimmed = b;
      EXPECT_EQ(mgr.t.pfnDictTrim(mgr.m, &trimmed), 0u);
      EXPECT_EQ(c.mem->bytes(), before) << "nothing written";
    }
  }
  EXPECT_EQ(KQDictMgr_DictOpen(nullptr, KQ_DICT_ID_CATEGORY, nullptr), 0u);
  Manager mgr;
  EXPECT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, nullptr), 0u);
  EXPECT_EQ(mgr.t.pfnAppendPhrase(nullptr, &phrase), 0u);
}

TEST(KQDictMgr, AppendingToPersonalPhrasesAnswers1AndChangesNothing) {
  Mem pp(PPDict_GetDictSize(1024, 16));
  _PP_DICT ppDict;
  _KQ_BLOCK b = pp.block();
  ASSERT_TRUE(PPDict_BuildByCount(&ppDict, &b, KQ_DICT_ID_PERSONAL, 16));
  const std::string before = pp.bytes();
  Manager mgr;
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_PERSONAL, &b), 1u);
  std::u16string text = utf16("你好"), pinyin = utf16("ni'hao");
  _KQ_DICTMGR_PHRASE p = phraseOf(text, pinyin);
  // The 1 does not say that the phrase was stored, so a caller cannot use it as proof for this
  // kind.
  EXPECT_EQ(mgr.t.pfnAppendPhrase(mgr.m, &p), 1u);
  EXPECT_EQ(pp.bytes(), before);
}

TEST(KQDictMgr, TrimmingTheOpenedImageOpensItAgain) {
  Manager mgr;
  _PY_DICT_BUILD_INFO info{};
  info.nClassCount = 2;
  info.anCapacity[1] = 50;
  Mem mem(mgr.t.pfnGetDictSize(KQ_DICT_ID_CATEGORY, &info));
  _KQ_BLOCK b = mem.block();
  ASSERT_EQ(mgr.t.pfnBuild(&b, KQ_DICT_ID_CATEGORY, &info), 1u);
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  std::u16string text = utf16("中国"), pinyin = utf16("zhong'guo");
  _KQ_DICTMGR_PHRASE p = phraseOf(text, pinyin);
  ASSERT_EQ(mgr.t.pfnAppendPhrase(mgr.m, &p), 1u);
  // The copy has the same bytes and size at another address, so the refusal below shows that the
  // trim looks at which block is opened, not at what it contains.
  Mem other = mem;
  _KQ_BLOCK o = other.block();
  EXPECT_EQ(mgr.t.pfnDictTrim(mgr.m, &o), 0u) << "only the opened block";
  const u32 size = b.nSize;
  const u32 trimmed = mgr.t.pfnDictTrim(mgr.m, &b);
  EXPECT_GT(trimmed, 0u);
  EXPECT_LT(trimmed, size);
  EXPECT_EQ(b.nSize, trimmed);
  // No new open comes between the trim and this call: the manager has moved on to the shortened
  // image by itself. The capacity of 50 was cut to the one phrase in use, which is why the next
  // append finds no room.
  EXPECT_EQ(mgr.t.pfnGetPhraseCount(mgr.m), 1u);
  std::u16string t2 = utf16("天气"), y2 = utf16("tian'qi");
  _KQ_DICTMGR_PHRASE p2 = phraseOf(t2, y2);
  EXPECT_EQ(mgr.t.pfnAppendPhrase(mgr.m, &p2), 0u) << "a trimmed image is full";
  Outputs out(2);
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_GROUP, 0, out.records.data(), 2), 1u);
  EXPECT_EQ(out.text(0), "中国");
}

TEST(KQDictMgr, ReadingByClassAndByGroup) {
  Mem mem = categoryImage("abc", {{"天气", "tian'qi"}, {"你", "ni"}, {"中国", "zhong'guo"}, {"大学生", "da'xue'sheng"}});
  Manager mgr;
  _KQ_BLOCK b = mem.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  EXPECT_EQ(mgr.t.pfnGetPhraseCount(mgr.m), 4u);
  Outputs out(8);
  for (u32 order : {KQ_DICTMGR_ORDER_CLASS, KQ_DICTMGR_ORDER_CLASS2}) {
    ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, order, 0, out.records.data(), 8), 4u);
    // The class order goes by length first and then by the order of appending: one character, then
    // 天气 before 中国, then three characters. 你 was second in the list, hence its frequency of 11.
    EXPECT_EQ(out.text(0), "你");
    EXPECT_EQ(out.pinyin(0), "ni");
    EXPECT_EQ(out.records[0].nFrequency, 11u);
    EXPECT_EQ(out.text(1), "天气");
    EXPECT_EQ(out.text(2), "中国");
    EXPECT_EQ(out.text(3), "大学生");
    EXPECT_EQ(out.pinyin(3), "da'xue'sheng");
  }
  // By group: the last characters' lead letters, the last one lowest.
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_GROUP, 1, out.records.data(), 2), 2u);
  // The texts are copied out before the next read reuses the same buffers. Starting at 1 with room
  // for 2 must give what the full reading has at positions 1 and 2.
  std::vector<std::string> byGroup = {out.text(0), out.text(1)};
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_GROUP, 0, out.records.data(), 8), 4u);
  EXPECT_EQ(out.text(0), "你");
  EXPECT_EQ(byGroup, (std::vector<std::string>{out.text(1), out.text(2)})) << "start skips";
  EXPECT_EQ(mgr.t.pfnGetPhrase(mgr.m, 4, 0, out.records.data(), 8), 0u);
  EXPECT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_CLASS, 0, nullptr, 8), 0u);
  // A null buffer in the fourth record makes the whole call answer 0, although the three records
  // before it are complete.
  out.records[3].pPinyin = nullptr;
  EXPECT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_CLASS, 0, out.records.data(), 8), 0u);
}

TEST(KQDictMgr, TheUserOrderReadsALoopingListOnceAndKeepsTheCut) {
  Mem user = userImage();
  Manager mgr;
  _KQ_BLOCK b = user.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_PY_USER, &b), 1u);
  // Three phrases of one Pinyin group (n, h).
  const char *const texts[][2] = {{"你好", "ni'hao"}, {"您好", "nin'hao"}, {"拟好", "ni'hao"}};
  for (const auto &t : texts) {
    std::u16string text = utf16(t[0]), pinyin = utf16(t[1]);
    // The record points at strings that end with this pass, and the phrases are still read back
    // correctly later, so the dictionary keeps its own copy of the characters.
    _KQ_DICTMGR_PHRASE p = phraseOf(text, pinyin);
    ASSERT_EQ(mgr.t.pfnInsertPhrase(mgr.m, &p), 1u) << t[0];
  }
  _PY_DICT_STATE *s = reinterpret_cast<_PY_DICT_STATE *>(mgr.m->aRoom);
  u32 cap;
  _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(s, &cap);
  // Letters count from 1 here, so h is 8 and n is 14, and the group is 8 + 364 = 372. All three
  // phrases share it because only the first letter of each syllable matters.
  const u16 group = 8 + 14 * 26;  // h, then n
  u32 head = PYDict_GetUserGroupHead(s, group);
  ASSERT_NE(head, PY_DICT_NODE_NONE);
  std::vector<u32> list;
  // The limit of 5 ends this walk even if the list has a loop already, so that the size check
  // fails instead of the test hanging.
  for (u32 k = head; k != PY_DICT_NODE_NONE && list.size() < 5; k = nodes[k].nNext) list.push_back(k);
  ASSERT_EQ(list.size(), 3u);
  // The list now runs 0, 1, 2, 1 and so on, without coming back to the head. A walk that only
  // watched for the head would never end.
  nodes[list[2]].nNext = list[1];  // the last links back

  Outputs out(8);
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_USER, 0, out.records.data(), 8), 3u);
  std::vector<std::string> seen = {out.text(0), out.text(1), out.text(2)};
  // The texts are sorted because this check is about each phrase appearing once, not about their
  // order in the list.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"你好", "您好", "拟好"})) << "each once";
  EXPECT_EQ(nodes[list[2]].nNext, PY_DICT_NODE_NONE) << "the cut is in the image";
  for (int i = 0; i < 3; ++i) {
    u32 count = 0;
    PYDict_GetPhraseValue(s, PY_BLOCK_FREQUENCY, nodes[list[i]].nPhraseId, &count);
    // In user order the frequency is not the stored count but a mark: 2 when the count is nonzero,
    // 1 when it is zero. The records come in list order, so record i belongs to list[i].
    EXPECT_EQ(out.records[i].nFrequency, count ? 2u : 1u);
  }

  // A deleted phrase is left out but counts for start.
  std::u16string first = utf16(out.text(0)), firstPinyin = utf16(out.pinyin(0));
  _KQ_DICTMGR_PHRASE d = phraseOf(first, firstPinyin);
  ASSERT_EQ(mgr.t.pfnDeletePhrase(mgr.m, &d), 1u);
  const std::string second = out.text(1), third = out.text(2);
  // The deleted phrase keeps position 0. Start 0 passes over it and start 1 begins right after it,
  // so both give the second and third phrases, while start 2 leaves only the third.
  for (u32 start : {0u, 1u}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_USER, start, out.records.data(), 8), 2u);
    EXPECT_EQ(out.text(0), second);
    EXPECT_EQ(out.text(1), third);
  }
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_USER, 2, out.records.data(), 8), 1u);
  EXPECT_EQ(out.text(0), third);
  ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, KQ_DICTMGR_ORDER_USER, 0, out.records.data(), 1), 1u) << "n ends the walk";
}

TEST(KQDictMgr, AReadingLongerThanTheBufferComesBackWithPinyinLength0) {
  // Twelve characters read with six letters each: 83 units of pinyin.
  std::string text, pinyin;
  const char *const syllables[][2] = {{"庄", "zhuang"}, {"床", "chuang"}, {"双", "shuang"}};
  for (int i = 0; i < 12; ++i) {
    // Each syllable has six letters, so twelve of them with eleven separators make 72 + 11 = 83
    // units, more than the 64 of an output buffer. The text has 12 units and fits.
    text += syllables[i % 3][0];
    pinyin += (i ? "'" : "") + std::string(syllables[i % 3][1]);
  }
  Mem user = userImage();
  Manager mgr;
  _KQ_BLOCK b = user.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_PY_USER, &b), 1u);
  std::u16string t = utf16(text), y = utf16(pinyin), t2 = utf16("你好"), y2 = utf16("ni'hao");
  _KQ_DICTMGR_PHRASE p = phraseOf(t, y), p2 = phraseOf(t2, y2);
  ASSERT_EQ(mgr.t.pfnInsertPhrase(mgr.m, &p), 1u);
  ASSERT_EQ(mgr.t.pfnInsertPhrase(mgr.m, &p2), 1u);
  Outputs out(2);
  for (u32 order : {KQ_DICTMGR_ORDER_USER, KQ_DICTMGR_ORDER_CLASS}) {
    SCOPED_TRACE(order);
    ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, order, 0, out.records.data(), 2), 2u) << "it counts for n";
    // The two orders may return the phrases in a different sequence, so the long one is found by
    // its text length and the other index is 1 - i.
    const size_t i = out.records[0].nTextLength == 12 ? 0 : 1;
    EXPECT_EQ(out.text(i), text);
    // Only the reading is dropped: the record still carries its text. A pinyin length of 0
    // therefore does not mean that the record is empty.
    EXPECT_EQ(out.records[i].nPinyinLength, 0u);
    EXPECT_EQ(out.pinyin(1 - i), "ni'hao");
    ASSERT_EQ(mgr.t.pfnGetPhrase(mgr.m, order, 1, out.records.data(), 2), 1u) << "and for start";
  }
}

TEST(KQDictMgr, CopyHelpersAndTheSlotsThatDoNothing) {
  const u16 src[4] = {1, 2, 3, 4};
  u16 dst[4] = {};
  KQDictMgr_WcharCpy(dst, src, 4, 0);
  EXPECT_EQ(std::memcmp(dst, src, 8), 0);
  u16 dst2[4] = {};
  KQDictMgr_WcharCpy(dst2, src, 3, 1);
  EXPECT_EQ(dst2[2], 3);
  EXPECT_EQ(dst2[3], 0);
  char out[8];
  std::memset(out, 'x', sizeof out);
  // The answer counts the characters without the terminator. The buffer was filled with x
  // beforehand, so the string comparison succeeds only if a zero was written after the c.
  EXPECT_EQ(KQDictMgr_CharCpy(out, "abc", 8), 3u);
  EXPECT_STREQ(out, "abc");
  std::memset(out, 'x', sizeof out);
  // A source that reaches the maximum is cut there and gets no terminator, so the caller has to go
  // by the returned count.
  EXPECT_EQ(KQDictMgr_CharCpy(out, "abcdefghij", 4), 4u);
  EXPECT_EQ(std::string(out, 5), "abcdx") << "max bytes, nothing after";
  EXPECT_EQ(KQDictMgr_ExportDictToTxt(nullptr, "x"), 0u);
  EXPECT_EQ(KQDictMgr_BackupDictToUdc(nullptr, "x"), 0u);
  EXPECT_EQ(KQDictMgr_GetDictTotalByUdc("x"), 0u);
  EXPECT_EQ(KQDictMgr_RestoreDictByUdc(nullptr, "x"), 0u);
  EXPECT_EQ(KQDictMgr_RestorePyUserDictByUdc(nullptr, "x"), 0u);
  u32 count = 5;
  // The refusal depends on the id: the text import turns down personal phrases and the array
  // import turns down a category, both with the type error instead of 0.
  EXPECT_EQ(KQDictMgr_ImportDictByTxt("a", "b", KQ_DICT_ID_PERSONAL, &count), KQ_DICTMGR_ERR_TYPE);
  EXPECT_EQ(KQDictMgr_ImportDictByArray(nullptr, 0, "b", KQ_DICT_ID_CATEGORY, &count), KQ_DICTMGR_ERR_TYPE);
}
