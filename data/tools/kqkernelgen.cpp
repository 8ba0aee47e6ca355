/*
** kqkernelgen: writes the secondary kernels' shipped files from committed,
** hand-written lists, through the engine's own dictionary modules, so that
** each format has one implementation.
**
**   kqkernelgen phrases LIST OUT   the personal phrase file
**   kqkernelgen urls LIST OUT      the web address file
**   kqkernelgen emails LIST OUT    the mail domain file
**
** Lists are UTF-8 with LF line ends. A line that is empty or starts with
** '#' is a comment. Any other line the engine's readers would refuse, cut
** or read otherwise stops the program with the list's name, the line
** number and the reason; nothing is written then. OUT is written through a
** temporary file and renamed into place.
**
** phrases: lines in the phrase export's form key[,d]=value. The block is
** sized by the phrase import's own function (at least 2 MiB, room for the
** phrase editor), built with PPDict_Build (average value length 32), every
** line added as a shipped entry in list order and sorted once with the
** editor's highest position, 9. A key of letters only is a Pinyin
** abbreviation too, so its values take position 2 or later and the Pinyin
** candidate stays first.
**
** urls, emails: one address a line, most recent first, lower-case: web
** addresses without "http://" (the file stores them with it in front), mail
** domains without the '@' (stored from the '@' on). Each must be complete
** to the kernel's format test as the kernel stores it (a web line with
** "http://" in front, a mail line as the domain of a one-letter name), at
** most 64 units stored, and given once. The block is 128 KiB formatted by
** UMDict_Initialize; the file never grows, so the pool keeps room for
** learning, and every line is added as a shipped item in list order.
*/
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "KQDict.h"
#include "KQPPMgr.h"
#include "KQToolText.h"
#include "PPDict.h"
#include "UMDict.h"
#include "UMKernel.h"

namespace {

const char *const kTool = "kqkernelgen";

/* The lines of a list as UTF-16, or a message naming the faulty line. */
struct ListReader {
  std::string name;
  std::vector<std::u16string> lines;
  std::string error;

  bool Fail(size_t line, const std::string &why) {
    error = name + ":" + std::to_string(line) + ": " + why;
    return false;
  }

  // Every line; comments become empty lines so that numbers stay.
  bool Read(const std::string &path) {
    name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot be read";
      return false;
    }
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0, number = 0;
    while (at < all.size()) {
      number++;
      const size_t end = all.find('\n', at);
      if (end == std::string::npos) return Fail(number, "no line feed at its end");
      const std::string raw = all.substr(at, end - at);
      at = end + 1;
      std::u16string line;
      if (!KQToolText::fromUtf8(raw, &line)) return Fail(number, "not UTF-8");
      if (line.find(u'\r') != std::u16string::npos) return Fail(number, "a carriage return (it ends an import line)");
      if (line.find(u'\uFEFF') != std::u16string::npos) return Fail(number, "U+FEFF (it ends an import line)");
      lines.push_back(line.empty() || line[0] == u'#' ? std::u16string() : line);
    }
    return true;
  }
};

bool WriteFile(const std::string &path, const std::vector<u8> &bytes) {
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    if (!out) return false;
  }
  return rename(temp.c_str(), path.c_str()) == 0;
}

// ---- Personal phrases -----------------------------------------------------------

constexpr u16 kHighestPosition = 9;

struct Phrase {
  std::u16string key, value;
  u16 pos;
  size_t line;
};

bool IsLetters(const std::u16string &s) {
  for (char16_t c : s) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

// One line in the import's reading: key[,d]=value.
bool ParsePhrase(ListReader &list, size_t number, const std::u16string &line, Phrase *p) {
  if (line.find(u';') != std::u16string::npos) return list.Fail(number, "a ';' (it ends an import line)");
  const size_t e = line.find(u'=');
  if (e == std::u16string::npos) return list.Fail(number, "no '='");
  const size_t c = line.find(u',');
  p->pos = 1;
  p->key = line.substr(0, e);
  if (c < e) {
    // The import reads a position only from one unit between ',' and '='.
    if (c + 2 != e || line[c + 1] < u'1' || line[c + 1] > u'9')
      return list.Fail(number, "the position is not one digit 1 to 9");
    p->pos = (u16)(line[c + 1] - u'0');
    p->key = line.substr(0, c);
  }
  p->value = line.substr(e + 1);
  p->line = number;
  if (p->key.empty()) return list.Fail(number, "an empty key");
  if (p->key.size() > PP_DICT_KEY_MAX) return list.Fail(number, "a key of more than 64 units");
  if (p->value.empty()) return list.Fail(number, "an empty value");
  if (p->value.size() > PP_DICT_VALUE_MAX) return list.Fail(number, "a value of more than 4000 units");
  if (p->pos == 1 && IsLetters(p->key))
    return list.Fail(number, "a key of letters at position 1 (the Pinyin candidate keeps the first place)");
  return true;
}

int WritePhrases(const std::string &listPath, const std::string &outPath) {
  ListReader list;
  if (!list.Read(listPath)) {
    fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
    return 1;
  }
  std::vector<Phrase> phrases;
  u64 units = 0;
  for (size_t i = 0; i < list.lines.size(); i++) {
    if (list.lines[i].empty()) continue;
    Phrase p;
    if (!ParsePhrase(list, i + 1, list.lines[i], &p)) {
      fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
      return 1;
    }
    for (const Phrase &q : phrases) {
      if (q.key != p.key) continue;
      if (q.pos == p.pos || q.value == p.value) {
        list.Fail(p.line, std::string(q.pos == p.pos ? "the same key and position" : "the same key and value") +
                              " as line " + std::to_string(q.line));
        fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
        return 1;
      }
    }
    units += p.key.size() + p.value.size() + 2;
    phrases.push_back(p);
  }
  if (phrases.empty()) {
    fprintf(stderr, "%s: %s: no phrases\n", kTool, list.name.c_str());
    return 1;
  }

  // Sized as an import of the same lines is, so that the editor has the
  // same room in the shipped file as in an imported one.
  const u64 n = phrases.size();
  const u64 size = KQPPMgr_GetImportSize(n, units);
  std::vector<u64> words((size + 7) / 8, 0);
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), (u32)size};
  _PP_DICT dict;
  if (!PPDict_Build(&dict, &block, KQ_DICT_ID_PERSONAL, 32.0f)) {
    fprintf(stderr, "%s: a block of %llu bytes cannot be built\n", kTool, (unsigned long long)size);
    return 1;
  }
  for (const Phrase &p : phrases) {
    const u32 r = PPDict_AddItemWithoutSort(&dict, nullptr, reinterpret_cast<const u16 *>(p.key.data()),
                                            (u32)p.key.size(), reinterpret_cast<const u16 *>(p.value.data()),
                                            (u32)p.value.size(), p.pos, kHighestPosition, 1, nullptr);
    if (r != PP_DICT_OK) {
      list.Fail(p.line, "the dictionary refused it (code " + std::to_string(r) + ")");
      fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
      return 1;
    }
  }
  PPDict_Sort(&dict, kHighestPosition);
  // Distinct positions within the highest: the repair moves nothing.
  if (PPDict_GetItemTotal(&dict) != n || PPDict_CheckBlock(&block) != 0) {
    fprintf(stderr, "%s: the sorted block lost phrases\n", kTool);
    return 1;
  }
  std::vector<u8> bytes(block.pAddress, block.pAddress + size);
  if (!WriteFile(outPath, bytes)) {
    fprintf(stderr, "%s: cannot write %s\n", kTool, outPath.c_str());
    return 1;
  }
  size_t keys = 0;
  for (u32 i = 0; i < n; i++) {
    keys += i == 0 || PPDict_GetItemKeyLen(&dict, i) != PPDict_GetItemKeyLen(&dict, i - 1) ||
            memcmp(PPDict_GetItemKeyPtr(&dict, i), PPDict_GetItemKeyPtr(&dict, i - 1),
                   PPDict_GetItemKeyLen(&dict, i) * sizeof(u16)) != 0;
  }
  printf("%s: %llu phrases under %zu keys, %llu pool units, %llu bytes -> %s\n", kTool, (unsigned long long)n, keys,
         (unsigned long long)units, (unsigned long long)size, outPath.c_str());
  return 0;
}

// ---- Addresses -------------------------------------------------------------------

constexpr u32 kAddressBlock = 128u << 10;

int WriteAddresses(const std::string &listPath, const std::string &outPath, bool mail) {
  ListReader list;
  if (!list.Read(listPath)) {
    fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
    return 1;
  }
  std::vector<u64> words(kAddressBlock / 8, 0);
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), kAddressBlock};
  _UM_DICT dict;
  if (!UMDict_Initialize(&dict, &block, 1)) {
    fprintf(stderr, "%s: a block of %u bytes cannot be formatted\n", kTool, kAddressBlock);
    return 1;
  }
  std::vector<u16> scratch(UM_DICT_SLOTS);
  std::vector<size_t> lineOf;
  u32 units = 0;
  for (size_t i = 0; i < list.lines.size(); i++) {
    const std::u16string &line = list.lines[i];
    if (line.empty()) continue;
    auto fail = [&](const std::string &why) {
      list.Fail(i + 1, why);
      fprintf(stderr, "%s: %s\n", kTool, list.error.c_str());
      return 1;
    };
    for (char16_t c : line) {
      if (c >= u'A' && c <= u'Z') return fail("not lower-case (the kernel stores and compares lower-case)");
    }
    if (mail && line.find(u'@') != std::u16string::npos) return fail("an '@' (a line is the domain alone)");
    // As the kernel stores it, and as the format test sees what was typed.
    const std::u16string stored = (mail ? u"@" : u"http://") + line;
    const std::u16string typed = mail ? u"a@" + line : stored;
    if (stored.size() > UM_DICT_TEXT_MAX) return fail("more than 64 units as stored");
    if (UMKernel_GetFormat(reinterpret_cast<const u16 *>(typed.data()), (u32)typed.size()) != UM_FORMAT_COMPLETE)
      return fail("not a complete address to the format test");
    const u16 *text = reinterpret_cast<const u16 *>(stored.data());
    const u16 seen = UMDict_GetItemNodeId(&dict, text, (u16)stored.size());
    if (seen != UM_DICT_NONE) return fail("given before, on line " + std::to_string(lineOf[seen]));
    u16 at = 0;
    if (!UMDict_AddItem(&dict, text, (u16)stored.size(), UM_KIND_SHIPPED, scratch.data(), &at) ||
        at != lineOf.size())
      return fail("no room left in the block");
    lineOf.push_back(i + 1);
    units += (u32)stored.size() + 1;
  }
  if (lineOf.empty()) {
    fprintf(stderr, "%s: %s: no addresses\n", kTool, list.name.c_str());
    return 1;
  }
  std::vector<u8> bytes(block.pAddress, block.pAddress + kAddressBlock);
  if (!WriteFile(outPath, bytes)) {
    fprintf(stderr, "%s: cannot write %s\n", kTool, outPath.c_str());
    return 1;
  }
  printf("%s: %zu %s, %u pool units of %u, %u bytes -> %s\n", kTool, lineOf.size(), mail ? "mail domains" : "web addresses",
         units, dict.nPoolBytes / 2, kAddressBlock, outPath.c_str());
  return 0;
}

void Usage() { fprintf(stderr, "usage: %s phrases|urls|emails LIST OUT\n", kTool); }

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "phrases") == 0) return WritePhrases(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "urls") == 0) return WriteAddresses(argv[2], argv[3], false);
  if (argc == 4 && strcmp(argv[1], "emails") == 0) return WriteAddresses(argv[2], argv[3], true);
  Usage();
  return 2;
}
