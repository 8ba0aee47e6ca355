// The category package install: the image a package becomes, the quantile
// sampling, a large body, and every hostile package failing with its code
// while an existing output stays as it was.
#include <gtest/gtest.h>

#include "KQDictMgrTestSupport.h"

using namespace kqdmtest;
using kqtest::CatePackage;
using kqtest::CatePackageFault;
using kqtest::utf16;

namespace {

// Each text differs from the others, so a field stored in the wrong place shows. The made-up
// records fall in frequency: record i of n carries n - i, which the checks below rely on.
CatePackage sample(uint32_t records) {
  CatePackage p;
  p.builder = 7;
  p.date = 20230102;
  p.stringId = "cate-4411";
  p.name = u"城市词库";
  p.subtitle = u"地名";
  p.author = u"作者";
  p.description = u"中国的城市";
  p.records = kqtest::madeUpRecords(records);
  return p;
}

struct Installed {
  u32 code = 99;
  u32 records = 0;
};

// Writes the package and installs it over out.mvdic. The write is checked with EXPECT, as gtest's
// ASSERT macros cannot be used in a function that returns a value. The package stays in the
// folder, so a case can install it again through the other entry point.
Installed install(const Folder &f, const CatePackage &p, const _KQ_DICTMGR_IMPORT_OPTIONS *o = nullptr) {
  EXPECT_TRUE(kqtest::writeCatePackage(f.path("pkg.diz"), p));
  Installed r;
  r.code = KQDictMgr_ImportDictByDizEx(f.path("pkg.diz").c_str(), f.path("out.mvdic").c_str(), o, &r.records);
  return r;
}

}  // namespace

TEST(KQDictMgrPackage, APackageBecomesAnImageWithItsTexts) {
  Folder f;
  ASSERT_TRUE(kqtest::writeCatePackage(f.path("pkg.diz"), sample(300)));
  // This entry point returns the number of records itself and not a result code.
  EXPECT_EQ(KQDictMgr_ImportDictByDiz(f.path("pkg.diz").c_str(), f.path("out.mvdic").c_str()), 300u);

  Image img(f.path("out.mvdic"));
  ASSERT_TRUE(img.opened) << "the strict validator attaches it";
  EXPECT_EQ(img.u32At(32), KQ_DICT_ID_CATEGORY);
  EXPECT_EQ(img.u32At(168), 300u);
  EXPECT_EQ(img.u32At(172), 300u) << "trimmed";
  EXPECT_EQ(img.frequencyOf(img.find("你你", "ni'ni")), 300u) << "record 0";
  EXPECT_EQ(img.frequencyOf(img.find("好你", "hao'ni")), 299u);

  Manager mgr;
  _KQ_BLOCK b = img.block();
  ASSERT_EQ(mgr.t.pfnDictOpen(mgr.m, KQ_DICT_ID_CATEGORY, &b), 1u);
  _KQ_CAT_DICT_INFO info{};
  ASSERT_EQ(mgr.t.pfnGetPyCatDictInfo(mgr.m, &info), 1u);
  EXPECT_STREQ(info.pStringId, "cate-4411");
  // The texts end with a zero unit, which is where these constructors stop. They are read while
  // img still holds the block the manager opened.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pName)), u"城市词库");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pSubtitle)), u"地名");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pAuthor)), u"作者");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.pDescription)), u"中国的城市");
  EXPECT_EQ(info.nDictId, KQ_DICT_ID_CATEGORY);
  EXPECT_EQ(info.nPhrases, 300u);
  EXPECT_EQ(info.nBuilderValue, 7u);
  EXPECT_EQ(info.nDate, 20230102u);
}

// Slot k samples record k * (n / 1000) in whole numbers. With 5000 records the step is 5, so slot
// 999 takes record 4995, whose frequency is 5000 - 4995 = 5. With 999 records the step is 0 and
// only slot 0 is filled.
TEST(KQDictMgrPackage, QuantilesAreSampledAtTheRecordCountsSteps) {
  struct Case {
    const char *name;
    uint32_t records;
    std::vector<std::pair<uint32_t, uint32_t>> slots;  // {k, record sampled, or ~0 for an empty slot}
  } cases[] = {
      {"5000 records: every fifth", 5000, {{0, 0}, {1, 5}, {2, 10}, {999, 4995}}},
      {"2000 records: every second", 2000, {{0, 0}, {1, 2}, {999, 1998}}},
      {"999 records: record 0 only", 999, {{0, 0}, {1, ~0u}, {999, ~0u}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    ASSERT_EQ(install(f, sample(c.records)).code, KQ_DICTMGR_OK);
    Image img(f.path("out.mvdic"));
    ASSERT_TRUE(img.opened);
    for (auto [k, record] : c.slots)
      EXPECT_EQ(img.quantile(k), record == ~0u ? 0u : c.records - record) << "slot " << k;
  }
}

TEST(KQDictMgrPackage, ABodyOverFourMiBInstalls) {
  Folder f;
  CatePackage p = sample(220000);
  const Installed r = install(f, p);
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.records, 220000u);
  size_t body = 0;
  // A record takes 8 bytes, then two for each text unit and one for each pinyin letter. The check
  // after it keeps the case honest: should the made-up records get shorter, it fails and does not
  // quietly test a small body.
  for (const auto &rec : p.records) body += 8 + 2 * rec.text.size() + rec.pinyin.size();
  ASSERT_GT(body, 4u << 20);
  Image img(f.path("out.mvdic"));
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(168), 220000u);
  EXPECT_NE(img.find("火土火", "huo'tu'huo"), PY_PHRASE_ID_NONE);
}

TEST(KQDictMgrPackage, RecordsTheImageCannotHoldArePassedOver) {
  Folder f;
  CatePackage p = sample(10);
  p.records.push_back({5, u"", "a"});                         // no text
  p.records.push_back({5, u"山水", ""});                      // no pinyin
  p.records.push_back({5, u"山水", std::string(385, 'a')});  // more than 384 letters
  p.fault = CatePackageFault::LongText;                       // 65 units
  const Installed r = install(f, p);
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  // The ten good records, the three added above and the one the fault adds make 14. Records passed
  // over still count here, and only the image's own count shows that 10 were kept.
  EXPECT_EQ(r.records, 14u) << "processed";
  Image img(f.path("out.mvdic"));
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(168), 10u);
}

TEST(KQDictMgrPackage, AnEmptyBodyGivesADictionaryWithoutPhrases) {
  Folder f;
  const Installed r = install(f, sample(0));
  // A failed install reports 0 records as well, so only the code tells an empty dictionary from a
  // failure.
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.records, 0u);
  Image img(f.path("out.mvdic"));
  EXPECT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(168), 0u);
}

TEST(KQDictMgrPackage, HostilePackagesFailAndLeaveTheOutputAsItWas) {
  struct Case {
    const char *name;
    CatePackageFault fault;
    u32 code;
    u32 tableAnswer;  // ImportDictByDiz
  } cases[] = {
      {"a short header", CatePackageFault::ShortHeader, KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"a record past the body", CatePackageFault::RecordPastBody, KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"a decompression bomb", CatePackageFault::Bomb, KQ_DICTMGR_ERR_TOO_LARGE, 0},
      {"one corrupt byte", CatePackageFault::CorruptByte, KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"a truncated body", CatePackageFault::TruncatedBody, KQ_DICTMGR_ERR_UNUSABLE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string before = "the earlier dictionary";
    ASSERT_TRUE(writeBytes(f.path("out.mvdic"), before));
    CatePackage p = sample(50);
    // The fault is put on a package that is otherwise good, so nothing else can be the cause of
    // the code.
    p.fault = c.fault;
    const Installed r = install(f, p);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.records, 0u);
    EXPECT_EQ(KQDictMgr_ImportDictByDiz(f.path("pkg.diz").c_str(), f.path("out.mvdic").c_str()), c.tableAnswer);
    // Checked after both entry points have run on the same package, so it covers the two of them.
    EXPECT_EQ(readBytes(f.path("out.mvdic")), before);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"out.mvdic", "pkg.diz"}));
  }
}

// ImportDictByDiz answers all ones when the package or the output cannot be opened, and 0 when an
// opened package turns out bad. A caller that takes any nonzero answer for a record count would
// read the first as a huge success.
TEST(KQDictMgrPackage, UnopenedPackagesAndOutputsAnswerAllOnes) {
  Folder f;
  ASSERT_TRUE(kqtest::writeCatePackage(f.path("pkg.diz"), sample(20)));
  EXPECT_EQ(KQDictMgr_ImportDictByDiz(f.path("none.diz").c_str(), f.path("out.mvdic").c_str()), KQ_DICTMGR_DIZ_UNOPENED);
  EXPECT_EQ(KQDictMgr_ImportDictByDiz(f.path("pkg.diz").c_str(), f.path("none/out.mvdic").c_str()),
            KQ_DICTMGR_DIZ_UNOPENED);
  u32 records = 5;
  EXPECT_EQ(KQDictMgr_ImportDictByDizEx(f.path("pkg.diz").c_str(), f.path("none/out.mvdic").c_str(), nullptr, &records),
            KQ_DICTMGR_ERR_OUTPUT);
  EXPECT_EQ(records, 0u);
  // The output that failed has left nothing behind, and its folder was not created either.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"pkg.diz"}));
}

TEST(KQDictMgrPackage, TheCapsBoundTheFileAndTheBody) {
  Folder f;
  CatePackage p = sample(2000);
  ASSERT_TRUE(kqtest::writeCatePackage(f.path("pkg.diz"), p));
  // The download cap is held against the size on disk, the inflate cap against the unpacked body,
  // so each needs its own measure.
  const size_t file = readBytes(f.path("pkg.diz")).size();
  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  EXPECT_EQ(o.nMaxDownloadBytes, 256u << 20);
  EXPECT_EQ(o.nMaxInflateBytes, 64u << 20);
  u32 records = 0;
  o.nMaxDownloadBytes = file - 1;
  EXPECT_EQ(KQDictMgr_ImportDictByDizEx(f.path("pkg.diz").c_str(), f.path("o").c_str(), &o, &records),
            KQ_DICTMGR_ERR_TOO_LARGE);
  // A file of exactly the cap is let through, so the next failure comes from the inflate cap
  // alone: 2000 records take at least 16000 bytes, far over 1000.
  o.nMaxDownloadBytes = file;
  o.nMaxInflateBytes = 1000;
  EXPECT_EQ(KQDictMgr_ImportDictByDizEx(f.path("pkg.diz").c_str(), f.path("o").c_str(), &o, &records),
            KQ_DICTMGR_ERR_TOO_LARGE);
  // A body exactly at the cap still installs.
  size_t body = 0;
  for (const auto &rec : p.records) body += 8 + 2 * rec.text.size() + rec.pinyin.size();
  // Both caps now equal the real sizes, which shows that neither limit is off by one.
  o.nMaxInflateBytes = body;
  EXPECT_EQ(KQDictMgr_ImportDictByDizEx(f.path("pkg.diz").c_str(), f.path("o").c_str(), &o, &records), KQ_DICTMGR_OK);
  EXPECT_EQ(records, 2000u);
}

TEST(KQDictMgrPackage, ProgressRisesToOneOverTheRecords) {
  Folder f;
  std::vector<float> seen;
  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  // The callback is a plain function pointer, so the lambda captures nothing and gets the vector
  // through pContext.
  o.pfnProgress = [](void *c, float share) { static_cast<std::vector<float> *>(c)->push_back(share); };
  o.pContext = &seen;
  ASSERT_EQ(install(f, sample(20000), &o).code, KQ_DICTMGR_OK);
  ASSERT_GE(seen.size(), 3u);
  // Equal neighbours are allowed; progress may pause but not go back.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST(KQDictMgrPackage, AnImageOverTheFileCapIsNotWritten) {
  // Phrases of 64 characters: an image of more than 64 MiB needs a body
  // beyond the default inflate cap, so this install runs with a larger one.
  // Digits are the cheapest characters to encode.
  Folder f;
  CatePackage p;
  p.stringId = "big";
  // Each record takes 8 + 128 + 64 = 200 bytes, so the body is 100000000 bytes, about 95 MiB: over
  // the default inflate cap of 64 MiB and under the 160 MiB set below.
  p.records.assign(500000, {1, std::u16string(64, u'0'), std::string(64, '0')});
  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  o.nMaxInflateBytes = 160u << 20;
  // The same phrases, fewer of them, install.
  CatePackage small = p;
  small.records.resize(1000);
  // Shows that phrases of this kind are accepted, so the failure of the full set is due to its
  // size.
  ASSERT_EQ(install(f, small, &o).code, KQ_DICTMGR_OK);
  // Replaces the small image with a known text, so the last checks can tell whether the failing
  // install touched it.
  ASSERT_TRUE(writeBytes(f.path("out.mvdic"), "earlier"));
  const Installed r = install(f, p, &o);
  // The body passed its cap, so this is the error of building the image and not the one for a
  // package that is too large.
  EXPECT_EQ(r.code, KQ_DICTMGR_ERR_BUILD);
  EXPECT_EQ(readBytes(f.path("out.mvdic")), "earlier");
  EXPECT_EQ(f.names(), (std::vector<std::string>{"out.mvdic", "pkg.diz"}));
}
