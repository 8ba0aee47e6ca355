// The contacts import: every reading combination of a name, at most 256 of
// them, and the result codes.
#include <gtest/gtest.h>

#include "KQDictMgrTestSupport.h"

using namespace kqdmtest;
using kqtest::utf16;

namespace {

// The item only points into name, so the string must outlive it: pass a named string, not a
// temporary. The length is a u8 and would wrap from 256 characters on. The null pinyin leaves the
// readings to the import.
_KQ_CONTACT_ITEM item(const std::u16string &name) {
  return {reinterpret_cast<const u16 *>(name.data()), nullptr, static_cast<u8>(name.size()), 0};
}

}  // namespace

TEST(KQDictMgrContacts, ANameIsFiledUnderEveryReading) {
  Folder f;
  FixedDate date;
  // 长 reads chang or zhang, 李 li, 行 xing, hang or heng.
  const std::u16string name = u"长李行";
  _KQ_CONTACT_ITEM items[] = {item(name)};
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportDictByArray(items, 1, f.path("c.mvdic").c_str(), KQ_DICT_ID_CONTACTS, &count), KQ_DICTMGR_OK);
  // One item makes 2 * 1 * 3 = 6 phrases, so this count and the image's phrase count at offset 168
  // differ on purpose.
  EXPECT_EQ(count, 1u) << "one per item";
  Image img(f.path("c.mvdic"));
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(32), KQ_DICT_ID_CONTACTS);
  EXPECT_EQ(img.u32At(168), 6u);
  EXPECT_EQ(img.u32At(180), kFixedDate);
  // The name field holds 32 units from offset 40, 64 bytes, and so ends at 104, where the next
  // text begins.
  EXPECT_EQ(img.textAt(40, 32), u"联系人词库");
  EXPECT_EQ(img.textAt(104, 32), u"");
  for (const char *reading : {"chang'li'xing", "chang'li'hang", "chang'li'heng", "zhang'li'xing", "zhang'li'hang",
                              "zhang'li'heng"})
    EXPECT_NE(img.find("长李行", reading), PY_PHRASE_ID_NONE) << reading;

  _PY_ENCODE_HANDLE enc;
  PYEncode_Initialize(&enc, PYEncode_GetEncodeData());
  EXPECT_EQ(KQDictMgr_CountPhraseTone(&enc, &items[0]), 6u);
}

TEST(KQDictMgrContacts, ReadingCombinationsStopAt256AndTheCountSaturates) {
  Folder f;
  // 长 has two readings: nine of them make 512 combinations, seventeen
  // 131072, which a u16 cannot hold.
  const std::u16string nine(9, u'长'), seventeen(17, u'长');
  _PY_ENCODE_HANDLE enc;
  PYEncode_Initialize(&enc, PYEncode_GetEncodeData());
  _KQ_CONTACT_ITEM a = item(nine), b = item(seventeen);
  EXPECT_EQ(KQDictMgr_CountPhraseTone(&enc, &a), 512u);
  // 131072 cut to 16 bits would be 0, which would look like a name without readings; the count
  // stops at 0xFFFF instead.
  EXPECT_EQ(KQDictMgr_CountPhraseTone(&enc, &b), 0xFFFFu);
  _KQ_CONTACT_ITEM items[] = {a, b};
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportDictByArray(items, 2, f.path("c.mvdic").c_str(), KQ_DICT_ID_CONTACTS, &count), KQ_DICTMGR_OK);
  EXPECT_EQ(count, 2u);
  Image img(f.path("c.mvdic"));
  ASSERT_TRUE(img.opened);
  // This is 256 + 256, not the 512 combinations of the nine-character name: the cap applies to
  // each item by itself.
  EXPECT_EQ(img.u32At(168), 512u) << "256 of each";
  // Depth first, readings ascending: the first 256 keep the first character
  // at its first reading.
  std::string first = "chang";
  for (int i = 1; i < 9; ++i) first += "'chang";
  EXPECT_NE(img.find("长长长长长长长长长", first), PY_PHRASE_ID_NONE);
  std::string zhang = "zhang";
  for (int i = 1; i < 9; ++i) zhang += "'chang";
  // With the first character fixed at chang, the other eight make 2^8 = 256 combinations, which
  // uses up the cap. This one would be the 257th.
  EXPECT_EQ(img.find("长长长长长长长长长", zhang), PY_PHRASE_ID_NONE);
}

TEST(KQDictMgrContacts, ResultCodes) {
  Folder f;
  const std::u16string name = u"王五", longName(65, u'王');
  // The third item claims three characters but has no text.
  _KQ_CONTACT_ITEM items[] = {item(name), item(longName), {nullptr, nullptr, 3, 0}};
  u32 count = 9;
  // Unlike the text import, which has a code of its own for this, the array import reports an
  // output it cannot create as an input error, and it sets the count to 0.
  EXPECT_EQ(KQDictMgr_ImportDictByArray(items, 3, f.path("none/c.mvdic").c_str(), KQ_DICT_ID_CONTACTS, &count),
            KQ_DICTMGR_ERR_INPUT)
      << "an output that cannot be created";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(KQDictMgr_ImportDictByArray(items, 3, f.path("c.mvdic").c_str(), KQ_DICT_ID_CATEGORY, &count),
            KQ_DICTMGR_ERR_TYPE);
  ASSERT_EQ(KQDictMgr_ImportDictByArray(items, 3, f.path("c.mvdic").c_str(), KQ_DICT_ID_CONTACTS, &count), KQ_DICTMGR_OK);
  EXPECT_EQ(count, 1u) << "names of 65 characters and none are passed over";
  // No items at all is a success, even with a null array, and gives a dictionary that opens.
  ASSERT_EQ(KQDictMgr_ImportDictByArray(nullptr, 0, f.path("e.mvdic").c_str(), KQ_DICT_ID_CONTACTS, &count), KQ_DICTMGR_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(Image(f.path("e.mvdic")).opened);
}

TEST(KQDictMgrContacts, OtherIdsTakeEachNamesOwnReading) {
  Folder f;
  const std::u16string name = u"长李", pinyin = u"zhang'li";
  // The lengths are 2 characters and 8 pinyin units, the apostrophe included. 长 alone would give
  // two phrases; the reading passed along leaves one.
  _KQ_CONTACT_ITEM items[] = {{reinterpret_cast<const u16 *>(name.data()), reinterpret_cast<const u16 *>(pinyin.data()), 2,
                               static_cast<u16>(pinyin.size())}};
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportPyDictByArray(items, 1, f.path("c.mvdic").c_str(), KQ_DICT_ID_CATE_IMPORT, &count),
            KQ_DICTMGR_OK);
  EXPECT_EQ(count, 1u);
  Image img(f.path("c.mvdic"));
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(168), 1u);
  EXPECT_NE(img.find("长李", "zhang'li"), PY_PHRASE_ID_NONE);
}
