// A stand-in engine for the tools' tests.
#include "KQFakeEngine.h"

#include <ctype.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "KQToolText.h"

namespace KQFakeEngine {
namespace {

// Marks a user block. The record text starts sizeof kMagic, eight bytes, into the block, the
// closing zero included.
const char kMagic[8] = {'K', 'Q', 'F', 'A', 'K', 'E', 'U', 0};

// Eleven candidates for "shi" give three pages of five.
const std::map<std::string, std::vector<std::string>> kWords = {
    {"nihao", {"你好", "拟好", "你", "尼", "泥"}},
    {"zgr", {"中国人", "中国", "中"}},
    {"shi", {"是", "十", "时", "事", "市", "使", "式", "世", "室", "示", "视"}},
    {"v2014", {"二千零一十四", "贰仟零壹拾肆", "二〇一四", "贰零壹肆", "2,014"}},
};

// One global state, which is why the functions below ignore the handle. `user` points into the
// caller's block and is not owned, so that memory must outlive the session. `handed` counts the
// leading entries of `cands` given out by Prepare; GetPhrase, GetInfo and SelItem turn down an
// index at or above it.
struct State {
  std::string keys;
  u8 *user = nullptr;
  u32 userSize = 0;
  std::vector<std::string> cands;
  u16 handed = 0;
  std::string converted;
  _KQ_ENGINE_OPTION option = {};
} g;

std::string Learned() {
  // A block with no room behind the magic counts as having learned nothing. strnlen stops at the
  // first zero or at the block's end, so unterminated text is not read past the block.
  if (!g.user || g.userSize <= sizeof kMagic) return std::string();
  const char *p = (const char *)g.user + sizeof kMagic;
  return std::string(p, strnlen(p, g.userSize - sizeof kMagic));
}

void Refill() {
  g.cands.clear();
  g.handed = 0;
  // Learned phrases first, the latest first.
  std::string records = Learned();
  std::vector<std::string> learned;
  size_t at = 0;
  while (at < records.size()) {
    size_t end = records.find('\n', at);
    // A last record without its newline is ignored.
    if (end == std::string::npos) break;
    const std::string rec = records.substr(at, end - at);
    const size_t tab = rec.find('\t');
    if (tab != std::string::npos && rec.substr(0, tab) == g.keys)
      learned.insert(learned.begin(), rec.substr(tab + 1));
    at = end + 1;
  }
  // Drops repeats, so a learned phrase that is also in kWords keeps its learned place: with 中国
  // learned for "zgr" the list is 中国, 中国人, 中.
  auto add = [](const std::string &s) {
    for (const auto &c : g.cands)
      if (c == s) return;
    g.cands.push_back(s);
  };
  for (const auto &s : learned) add(s);
  auto it = kWords.find(g.keys);
  if (it != kWords.end())
    for (const auto &s : it->second) add(s);
}

u16 Copy(const std::string &utf8, u16 *buffer, u16 max) {
  std::u16string s;
  KQToolText::fromUtf8(utf8, &s);
  // Without a buffer the answer is the full length in UTF-16 units. With one, the text is cut at
  // max and no terminator is written.
  if (!buffer || max == 0) return (u16)s.size();
  u16 n = (u16)(s.size() < max ? s.size() : max);
  memcpy(buffer, s.data(), n * sizeof(u16));
  return n;
}

u32 GetInstanceSize(u32, const u32 *ids, u16 n) {
  // Initialize refuses less than 256 bytes, so memory sized for another method does not open.
  return (ids && n && ids[0] == KQ_METHOD_PINYIN) ? 256 : 64;
}

KQ_ENGINE_HANDLE Initialize(void *memory, u32 size, u32, const u32 *, u16, const _KQ_DICT_BLOCK *blocks,
                            u16 n) {
  if (size < 256) return nullptr;
  // Drops the previous session's state; what was learned survives just in the caller's block,
  // which is picked up again below.
  g = State();
  KQOption_SetDefault(&g.option);
  for (u16 i = 0; i < n; i++) {
    if (blocks[i].nDictId != KQ_DICT_ID_PY_USER) continue;
    g.user = blocks[i].stBlock.pAddress;
    g.userSize = blocks[i].stBlock.nSize;
    // As the registry does: a block that is no image becomes a new one.
    if (g.userSize > sizeof kMagic && !IsValidUserBlock(&blocks[i].stBlock)) {
      // Clearing the whole block first leaves a zero right after the magic, which Learned reads as
      // no records.
      memset(g.user, 0, g.userSize);
      memcpy(g.user, kMagic, sizeof kMagic);
    }
  }
  return memory;
}

void Terminate(KQ_ENGINE_HANDLE) {}
u32 SetOption(KQ_ENGINE_HANDLE, const _KQ_ENGINE_OPTION *o) {
  if (!o) return 0;
  g.option = *o;
  return 1;
}
void GetOption(KQ_ENGINE_HANDLE, _KQ_ENGINE_OPTION *o) {
  if (o) *o = g.option;
}
u32 SetMethodScheme(KQ_ENGINE_HANDLE, u32 id, const _PY_KEYMAP_SCHEME *) { return id == KQ_METHOD_PINYIN; }
void InputReset(KQ_ENGINE_HANDLE) {
  g.keys.clear();
  g.converted.clear();
  Refill();
}
u16 GetKeyString(KQ_ENGINE_HANDLE, u16 *buffer, u8 max) {
  u16 n = 0;
  for (; n < g.keys.size() && n < max; n++) buffer[n] = (u8)g.keys[n];
  return n;
}
u32 AddKey(KQ_ENGINE_HANDLE, u16 key, u16) {
  // 8 is backspace. The 65th key leaves the string as it is.
  if (key == 8) {
    if (!g.keys.empty()) g.keys.pop_back();
  } else if (g.keys.size() < 64) {
    g.keys += (char)key;
  }
  // A selection belongs to the keys it was made for, so a key press drops it.
  g.converted.clear();
  Refill();
  return 1;
}
// "v" input as the real method has it: v, then digits and separators.
u32 GetState(KQ_ENGINE_HANDLE) {
  if (g.keys.empty() || g.keys[0] != 'v') return 0;
  for (size_t i = 1; i < g.keys.size(); i++)
    if (!isdigit((unsigned char)g.keys[i]) && !strchr("-./:", g.keys[i])) return 0;
  return KQ_INPUT_STATE_V_MODE;
}
u16 GetConverted(KQ_ENGINE_HANDLE, u16 *buffer, u16 max) {
  return g.converted.empty() ? 0 : Copy(g.converted, buffer, max);
}
// Rewinds the handing out but keeps the list.
void CandReset(KQ_ENGINE_HANDLE) { g.handed = 0; }
u16 Prepare(KQ_ENGINE_HANDLE, u16 n) {
  // Hands out the next n at most and returns how many were added: for "shi" in fives that is 5, 5,
  // 1, then 0.
  u16 left = (u16)(g.cands.size() - g.handed);
  u16 give = n < left ? n : left;
  g.handed = (u16)(g.handed + give);
  return give;
}
u16 GetPhrase(KQ_ENGINE_HANDLE, u16 i, u16 *buffer, u16 max) {
  return i < g.handed ? Copy(g.cands[i], buffer, max) : 0;
}
u32 GetInfo(KQ_ENGINE_HANDLE, u16 i) { return i < g.handed ? 0x2000301u : 0; }
u32 SelItem(KQ_ENGINE_HANDLE, u16 i, u32 *multi) {
  if (i >= g.handed) return 0;
  g.converted = g.cands[i];
  if (multi) *multi = 0;
  if (g.option.nLearn && g.user) {
    // The new record goes last; Refill inserts records at the front as it reads them, so the
    // latest leads after the next key or reset.
    std::string records = Learned() + g.keys + "\t" + g.converted + "\n";
    // Strictly less keeps a zero after the text. A record that no longer fits is dropped, and the
    // block stays as it was.
    if (sizeof kMagic + records.size() < g.userSize)
      memcpy(g.user + sizeof kMagic, records.data(), records.size());
  }
  return 1;
}
u16 GetCompString(KQ_ENGINE_HANDLE, u16, u16 *buffer, u16 max, u8 *caret, _KQ_COMP_SEGMENTS *, u32) {
  u16 n = Copy(g.keys, buffer, max);
  if (caret) *caret = (u8)n;
  return n;
}

}  // namespace

void GetInterface(_KQ_ENGINE_INTERFACE *t) {
  // Zeroed first, so operations not set below stay null.
  memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  t->pfnGetInstanceSize = GetInstanceSize;
  t->pfnInitialize = Initialize;
  t->pfnTerminate = Terminate;
  t->pfnSetOption = SetOption;
  t->pfnGetOption = GetOption;
  t->pfnSetMethodScheme = SetMethodScheme;
  t->pfnInputReset = InputReset;
  t->pfnInputGetKeyString = GetKeyString;
  t->pfnInputAddKey = AddKey;
  t->pfnInputGetConvertedPhrase = GetConverted;
  t->pfnInputGetState = GetState;
  t->pfnCandReset = CandReset;
  t->pfnCandPrepareItems = Prepare;
  t->pfnCandGetItemPhrase = GetPhrase;
  t->pfnCandGetItemInfo = GetInfo;
  t->pfnCandSelItem = SelItem;
  t->pfnCandGetCompString = GetCompString;
}

u32 IsValidUserBlock(const _KQ_BLOCK *block) {
  // The size is checked before memcmp, so a short block is never read past its end.
  return block && block->pAddress && block->nSize > sizeof kMagic &&
         memcmp(block->pAddress, kMagic, sizeof kMagic) == 0;
}

bool UserBlockHas(const _KQ_BLOCK *block, const char *keys, const char *phraseUtf8) {
  if (!IsValidUserBlock(block)) return false;
  const char *p = (const char *)block->pAddress + sizeof kMagic;
  const std::string records(p, strnlen(p, block->nSize - sizeof kMagic));
  return records.find(std::string(keys) + "\t" + phraseUtf8 + "\n") != std::string::npos;
}

}  // namespace KQFakeEngine
