// URL and e-mail input through the engine table only, as the input method
// drives it: address blocks made with the dictionary's own formatter among
// the initial descriptors, recognition, completion, selection, deletion and
// learning, and the shipped address files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "KQMethodEngine.h"
#include "KernelBlock.h"
#include "UMDict.h"

namespace {

using kq_test::Utf8;

constexpr auto P = kq_test::Units;

// An address block in memory that the engine learns into.
struct AddressBlock {
  std::vector<u64> words;
  _KQ_BLOCK block{};
  _UM_DICT dict{};
  u16 scratch[UM_DICT_SLOTS];
  explicit AddressBlock(const std::vector<std::u16string> &items, u32 bytes = 64 << 10) : words(bytes / 8) {
    block = {reinterpret_cast<u8 *>(words.data()), bytes};
    EXPECT_EQ(UMDict_Initialize(&dict, &block, 1), &dict);
    for (const auto &s : items)
      EXPECT_EQ(UMDict_AddItem(&dict, P(s), (u16)s.size(), UM_KIND_SHIPPED, scratch, nullptr), 1u);
  }
  // "text/kind" of the live items, as the block holds them now.
  std::string Items() {
    _UM_DICT d;
    if (!UMDict_Initialize(&d, &block, 0)) return "refused";
    std::string out;
    for (u16 i = 0; i < UMDict_GetLiveTotal(&d); i++)
      out += (i ? " " : "") +
             Utf8(std::u16string(reinterpret_cast<const char16_t *>(UMDict_GetItemStringPtr(&d, i)),
                                 UMDict_GetItemStringLen(&d, i))) +
             "/" + std::to_string(UMDict_GetItemKind(&d, i));
    return out;
  }
};

class Engine : public kq_test::MethodEngine {
 public:
  Engine(AddressBlock *url, AddressBlock *mail)
      : MethodEngine({{KQ_DICT_ID_URL, 0, url->block}, {KQ_DICT_ID_EMAIL, 0, mail->block}}) {}
  std::u16string Commit(const std::string &keys) {
    Type(keys);
    u16 buf[128];
    u16 n = t.pfnInputCommitCompString(h, 0, buf, 128);
    t.pfnInputReset(h);
    return std::u16string(buf, buf + n);
  }
};

const std::vector<std::u16string> kUrls = {u"http://www.a.com", u"http://www.b.com", u"http://www.c.com",
                                           u"http://www.d.com", u"http://www.example.com"};

TEST(KQAddress, CompletesThroughTheTable) {
  AddressBlock url(kUrls), mail({u"@example.org"});
  Engine e(&url, &mail);
  struct Case {
    const char *keys;
    std::u16string first;
    u32 info;
  } cases[] = {
      {"www.ex", u"www.example.com", 0x108u},
      {"WWW.EX", u"WWW.EXample.com", 0x108u},
      {"ab@e", u"ab@example.org", 0x108u},
      {"http://www.e", u"http://www.example.com", 0x108u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    e.Type(c.keys);
    EXPECT_EQ(e.State() & KQ_INPUT_STATE_URL, KQ_INPUT_STATE_URL);
    ASSERT_EQ(e.Prepare(), 1u);
    EXPECT_EQ(e.Cand(0), c.first);
    EXPECT_EQ(e.Info(0), c.info);
  }
  // Not an address: Pinyin as before.
  e.Type("nihao");
  EXPECT_EQ(e.State() & KQ_INPUT_STATE_URL, 0u);
}

TEST(KQAddress, SelectionCompletesAndMovesTheItem) {
  AddressBlock url(kUrls), mail({});
  Engine e(&url, &mail);
  e.Type("www.ex");
  ASSERT_EQ(e.Prepare(), 1u);
  // One selection covers every key: the address is the converted text.
  u32 complete = 0;
  ASSERT_EQ(e.t.pfnCandSelItem(e.h, 0, &complete), 1u);
  EXPECT_EQ(e.Converted(), u"www.example.com");
  // From index 4 to 4 / 4 = 1.
  EXPECT_EQ(url.Items(), "http://www.a.com/1 http://www.example.com/1 http://www.b.com/1 http://www.c.com/1 "
                         "http://www.d.com/1");
}

TEST(KQAddress, TheTypedTextIsOfferedAndLearnedWhenAsked) {
  AddressBlock url(kUrls), mail({});
  Engine e(&url, &mail);
  e.Type("www.zz.cn");
  EXPECT_EQ(e.Prepare(), 0u);
  e.opt.nRawInputItem = 1;
  e.SetOption();
  e.Type("www.zz.cn");
  ASSERT_EQ(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"www.zz.cn");
  EXPECT_EQ(e.Info(0), 0x80108u);
  u32 complete = 0;
  ASSERT_EQ(e.t.pfnCandSelItem(e.h, 0, &complete), 1u);
  EXPECT_EQ(e.Converted(), u"www.zz.cn");
  EXPECT_EQ(url.Items().substr(0, 17), "http://www.zz.cn/");
  e.Type("www.zz");
  ASSERT_EQ(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"www.zz.cn");
  EXPECT_EQ(e.Info(0), 0x108u);
}

TEST(KQAddress, ADeletedItemIsNotOfferedAgain) {
  AddressBlock url(kUrls), mail({});
  Engine e(&url, &mail);
  e.Type("www.ex");
  ASSERT_EQ(e.Prepare(), 1u);
  EXPECT_EQ(e.t.pfnCandDelItem(e.h, 0), 1u);
  e.Type("www.ex");
  EXPECT_EQ(e.Prepare(), 0u);
  EXPECT_EQ(url.Items().find("example"), std::string::npos);
}

TEST(KQAddress, LearnsCommittedAddresses) {
  AddressBlock url(kUrls), mail({u"@example.org"});
  std::vector<u64> saved;
  {
    Engine e(&url, &mail);
    EXPECT_EQ(e.Commit("www.newsite.cn"), u"www.newsite.cn");
    e.Type("www.new");
    ASSERT_EQ(e.Prepare(), 1u);
    EXPECT_EQ(e.Cand(0), u"www.newsite.cn");
    // Capitals: stored lower-cased and complete, found again.
    e.Commit("WWW.OtherSite.CN");
    e.Type("www.oth");
    ASSERT_EQ(e.Prepare(), 1u);
    EXPECT_EQ(e.Cand(0), u"www.othersite.cn");
    // Under way: partial, which web completion never offers.
    e.Commit("www.half");
    e.Type("www.ha");
    EXPECT_EQ(e.Prepare(), 0u);
    // A mail address: only its domain reaches the block; a partial domain
    // is offered to mail completion.
    e.Commit("Someone@Home.Org");
    e.Commit("me@half");
    e.Type("you@h");
    ASSERT_EQ(e.Prepare(), 2u);
    EXPECT_EQ(e.Cand(0), u"you@home.org");
    EXPECT_EQ(e.Cand(1), u"you@half");
    saved = url.words;
  }
  EXPECT_EQ(url.Items().substr(0, 50), "http://www.othersite.cn/2 http://www.newsite.cn/2 ");
  EXPECT_NE(url.Items().find("http://www.half/4"), std::string::npos);
  EXPECT_EQ(mail.Items(), "@home.org/2 @example.org/1 @half/4");
  EXPECT_EQ(mail.Items().find("someone"), std::string::npos);
  // The block as written out, given to a new engine.
  AddressBlock again({}), mail2({});
  again.words = saved;
  again.block.pAddress = reinterpret_cast<u8 *>(again.words.data());
  Engine e(&again, &mail2);
  e.Type("www.new");
  ASSERT_EQ(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"www.newsite.cn");
}

// The shipped files open through the registry and complete common
// addresses.
TEST(KQAddress, TheShippedFilesComplete) {
  auto read = [](const char *path, std::vector<u64> *words) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    words->assign(bytes.size() / 8 + 1, 0);
    memcpy(words->data(), bytes.data(), bytes.size());
    return (u32)bytes.size();
  };
  std::vector<u64> urlWords, mailWords;
  const u32 urlSize = read(KQ_URL_FILE, &urlWords), mailSize = read(KQ_EMAIL_FILE, &mailWords);
  ASSERT_EQ(urlSize, 128u << 10);
  ASSERT_EQ(mailSize, 128u << 10);
  kq_test::MethodEngine e({{KQ_DICT_ID_URL, 0, {reinterpret_cast<u8 *>(urlWords.data()), urlSize}},
                           {KQ_DICT_ID_EMAIL, 0, {reinterpret_cast<u8 *>(mailWords.data()), mailSize}}});
  e.Type("www.bai");
  ASSERT_GE(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"www.baidu.com");
  e.Type("me@q");
  ASSERT_GE(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"me@qq.com");
  e.Type("me@gm");
  ASSERT_GE(e.Prepare(), 1u);
  EXPECT_EQ(e.Cand(0), u"me@gmail.com");
}

}  // namespace
