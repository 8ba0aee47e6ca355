/*
** kqendict: writes the English word trie and the word pairs from the
** generated sources, through the module's stored layout, and checks what it
** wrote.
**
**   kqendict write SRC OUT
**       SRC  words.tsv, pairs.tsv and correction.tsv of gen_english_dict.py
**       OUT  receives KQInputEnglish_v1.mvdic (0x6000001) and
**            KQInputEnglishBigram_v1.mvdic (0x6000002)
**   kqendict check SYSTEM BIGRAM [CORRECTIONS]
**       attaches both through EnDict's strict checks, walks the whole trie
**       (every word's parent chain, every subtree minimum, every pair's
**       words) and prints the statistics; with lintian's list of
**       misspellings, the share of its one-word corrections that are words
**       of modes 0 and 1
**
** The trie: a trie of the words is laid into the double array breadth
** first, root at node 1. A node's children take the first base (1 or more)
** at which every child's slot |base| + code is free; bases are stored
** positive, leaves have base 0. The array is long enough that every base +
** 66 lies inside it, as the reader demands. A subtree minimum of 255 says
** that no word of that mode lies below.
**
** A line of an input that is not understood stops the writer with its file
** and line, and nothing is written; both images pass the module's checks
** before they are written, each through a temporary file.
*/
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "EnDict.h"
#include "KQBlockView.h"
#include "KQToolText.h"

namespace {

const char *const kSystemFile = "KQInputEnglish_v1.mvdic";
const char *const kBigramFile = "KQInputEnglishBigram_v1.mvdic";
const size_t kLineMax = 256;
const u32 kWordMax = 31;
const u8 kNoWordBelow = EN_NO_WORD_BELOW;

// Cost 0 marks a node where no word ends and 255 an empty subtree, so ReadWords takes costs from 1
// to 254 only. The mode 2 cost may also be 0, which keeps the word out of that mode.
struct KQWord {
  std::string sText;
  u8 nCost;  /* modes 0 and 1 */
  u8 nCost2; /* mode 2; 0: not a word there */
};

// Both words are held as slots of the double array, not as positions in the word list, so pairs
// can be made only after KQDoubleArray::Build has placed every word.
struct KQPair {
  u32 nFirst, nSecond;
  u8 nCost;
};

/* An 8-aligned image. */
struct KQImage {
  std::vector<u64> aWords;
  _KQ_BLOCK stBlock{};
  // The block points into the object's own vector. Moving an image keeps that buffer, which is how
  // ReadWhole hands one over; a copied image would still point at the source's memory. The size is
  // rounded up to whole 8-byte words, so 13 bytes take two words while the block still says 13.
  explicit KQImage(size_t bytes = 0) : aWords((bytes + 7) / 8, 0) {
    stBlock = {reinterpret_cast<u8 *>(aWords.data()), (u32)bytes};
  }
  u8 *data() { return stBlock.pAddress; }
};

/* ---- Reading the sources ---- */

/* Lines of a tab-separated file, each with its place for messages. */
bool ReadLines(const std::string &path, std::vector<std::pair<std::string, std::vector<std::string>>> *pOut) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "kqendict: %s: cannot read\n", path.c_str());
    return false;
  }
  KQLineReader reader(f, kLineMax);
  std::string line;
  bool ok = true;
  for (;;) {
    KQLineReader::Result r = reader.next(&line);
    if (r == KQLineReader::Result::End) break;
    const std::string where = path + ":" + std::to_string(reader.lineNumber());
    if (r != KQLineReader::Result::Line) {
      fprintf(stderr, "kqendict: %s: %s\n", where.c_str(),
              r == KQLineReader::Result::TooLong ? "line too long" : "read error");
      ok = false;
      break;
    }
    std::vector<std::string> fields;
    size_t at = 0;
    // Splits at every tab and keeps empty fields, so n tabs give n + 1 fields: "ab", tab, tab, "7"
    // gives "ab", "" and "7". A stray tab therefore changes the field count instead of passing
    // unseen.
    for (;;) {
      size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    pOut->push_back({where, fields});
  }
  fclose(f);
  return ok;
}

// The limit of three digits, checked before the conversion, keeps std::stoul from throwing or
// overflowing. Signs and blanks are refused, leading zeros are not: "007" is 7. The output is left
// untouched on failure.
bool Number(const std::string &s, u32 lo, u32 hi, u32 *pOut) {
  if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  u32 v = (u32)std::stoul(s);
  if (v < lo || v > hi) return false;
  *pOut = v;
  return true;
}

// The length limit also bounds the depth of the trie and the buffer in NodeString. The bytes are
// taken as unsigned, so those from 0x80 up do not reach EnLayout_Code as negative numbers.
bool IsWord(const std::string &s) {
  if (s.empty() || s.size() > kWordMax) return false;
  for (unsigned char c : s)
    if (EnLayout_Code(c) == 0) return false;
  return true;
}

// Returns false in every case, so that a reader can report the place and give up in one statement.
bool Bad(const std::string &where, const char *what) {
  fprintf(stderr, "kqendict: %s: %s\n", where.c_str(), what);
  return false;
}

bool ReadWords(const std::string &path, std::vector<KQWord> *pOut) {
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  // A repeated word would end at the same trie node, and Build would let the later costs replace
  // the earlier ones without a word, so it is refused here.
  std::map<std::string, bool> seen;
  for (const auto &l : lines) {
    const auto &f = l.second;
    u32 c = 0, c2 = 0;
    if (f.size() != 3) return Bad(l.first, "not a word and two costs");
    if (!IsWord(f[0])) return Bad(l.first, "not a word of the 66 characters, 1 to 31 long");
    if (!Number(f[1], 1, 254, &c) || !Number(f[2], 0, 254, &c2))
      return Bad(l.first, "a cost outside 1..254 (0..254 for mode 2)");
    if (seen.count(f[0])) return Bad(l.first, "listed twice");
    seen[f[0]] = true;
    pOut->push_back({f[0], (u8)c, (u8)c2});
  }
  if (pOut->empty()) return Bad(path, "no words");
  return true;
}

// Looks both words up in the map that Build filled. A pair can thus only name nodes at which a
// listed word ends, which is what Check later asks of every pair.
bool ReadPairs(const std::string &path, const std::unordered_map<std::string, u32> &nodes,
               std::vector<KQPair> *pOut) {
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  for (const auto &l : lines) {
    const auto &f = l.second;
    u32 c = 0;
    if (f.size() != 3) return Bad(l.first, "not two words and a cost");
    auto a = nodes.find(f[0]), b = nodes.find(f[1]);
    if (a == nodes.end() || b == nodes.end()) return Bad(l.first, "a word that is not in words.tsv");
    if (!Number(f[2], 1, 254, &c)) return Bad(l.first, "a cost outside 1..254");
    pOut->push_back({a->second, b->second, (u8)c});
  }
  return true;
}

// Gives the letter's index, 0 for a to 25 for z, as the correction table is addressed.
bool Letter(const std::string &s, u32 *pOut) {
  if (s.size() != 1 || s[0] < 'a' || s[0] > 'z') return false;
  *pOut = (u32)(s[0] - 'a');
  return true;
}

// Fills the whole table before reading a line. Substitutions are optional: one that is not listed
// stays at EN_CORRECTION_NONE, and so does a letter with itself, since a replace line must name
// two different letters. The delete and insert costs must be complete.
bool ReadCorrection(const std::string &path, u8 *pOut) {
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  memset(pOut, 0, EN_CORRECTION_SIZE);
  for (u32 j = 0; j < 26; j++)
    for (u32 i = 0; i < 26; i++) pOut[EnLayout_ReplaceAt(i, j)] = EN_CORRECTION_NONE;
  bool haveDelete[26] = {}, haveInsert[26] = {};
  for (const auto &l : lines) {
    const auto &f = l.second;
    u32 a = 0, b = 0, c = 0;
    if (f.size() == 3 && (f[0] == "delete" || f[0] == "insert")) {
      if (!Letter(f[1], &a) || !Number(f[2], 1, 254, &c))
        return Bad(l.first, "not a letter and a cost 1..254");
      // Deletions and insertions are tracked apart, because the same letter needs one cost of each
      // kind.
      bool *have = f[0] == "delete" ? haveDelete : haveInsert;
      if (have[a]) return Bad(l.first, "the letter's cost is given twice");
      have[a] = true;
      pOut[(f[0] == "delete" ? EN_CORRECTION_DELETE : EN_CORRECTION_INSERT) + a] = (u8)c;
    } else if (f.size() == 4 && f[0] == "replace") {
      if (!Letter(f[1], &a) || !Letter(f[2], &b) || a == b || !Number(f[3], 1, EN_CORRECTION_NONE - 1, &c))
        return Bad(l.first, "not two letters and a cost below 200");
      pOut[EnLayout_ReplaceAt(a, b)] = (u8)c;
    } else {
      return Bad(l.first, "not a delete, insert or replace line");
    }
  }
  // A letter left out would keep the 0 of the memset as its cost, which is outside the 1 to 254
  // accepted from the file, so a gap stops the writer.
  for (u32 i = 0; i < 26; i++)
    if (!haveDelete[i] || !haveInsert[i]) return Bad(path, "a letter without its delete or insert cost");
  return true;
}

/* ---- The double array ---- */

struct KQTrieNode {
  std::vector<std::pair<u8, u32>> aChildren; /* code, trie node; ascending */
  u8 nCost = 0, nCost2 = 0;
  u8 nMin = kNoWordBelow, nMin2 = kNoWordBelow;
  u32 nSlot = 0; /* node in the double array */
};

// Works with two numberings that must not be mixed. Trie nodes are numbered in the order they are
// made, with the root at 0; slots are positions in aNodes, with the root at EN_SYSTEM_ROOT. nSlot
// leads from the first to the second, and everything that leaves the class, nCheck and the word
// map included, is in slots.
class KQDoubleArray {
 public:
  /* Lays out the words; the word's node by its text. */
  void Build(const std::vector<KQWord> &words, std::unordered_map<std::string, u32> *pNodes);
  std::vector<_EN_DAT_NODE> aNodes;

 private:
  u32 Child(u32 t, u8 code);
  u32 FindBase(const std::vector<std::pair<u8, u32>> &children);
  void Use(u32 slot);
  std::vector<KQTrieNode> aTrie_;
  std::vector<bool> aUsed_;
  // Every slot below this one is taken. It starts at 2 because Build reserves slot 0 and the
  // root's slot 1 before it places anything.
  u32 nFirstFree_ = 2;
};

// Finds the child for a code or makes it, keeping the children sorted by code, as FindBase needs
// the lowest one in front.
u32 KQDoubleArray::Child(u32 t, u8 code) {
  auto &ch = aTrie_[t].aChildren;
  // No child has trie number 0, which is the root's, so the pair of code and 0 sorts just before
  // an existing child with that code.
  auto it = std::lower_bound(ch.begin(), ch.end(), std::make_pair(code, 0u));
  if (it != ch.end() && it->first == code) return it->second;
  const u32 n = (u32)aTrie_.size();
  // The insertion must come before the new node is appended: appending may move aTrie_, after
  // which ch and it would point into freed memory.
  aTrie_[t].aChildren.insert(it, {code, n});
  aTrie_.emplace_back();
  return n;
}

// Grows the map 1024 slots past the one asked for, then moves nFirstFree_ over the taken slots.
// Slots beyond the end of the map count as free.
void KQDoubleArray::Use(u32 slot) {
  if (slot >= aUsed_.size()) aUsed_.resize(slot + 1024, false);
  aUsed_[slot] = true;
  while (nFirstFree_ < aUsed_.size() && aUsed_[nFirstFree_]) nFirstFree_++;
}

// Expects at least one child; Build skips leaves before it calls. The search ends because the
// slots past the map are all free.
u32 KQDoubleArray::FindBase(const std::vector<std::pair<u8, u32>> &children) {
  const u32 first = children.front().first;
  // A lower base would put the lowest child on a slot known to be taken. With the first free slot
  // at 10 and a lowest code of 3 the search starts at base 7; with the first free slot at 2 and a
  // lowest code of 5 it starts at 1, the smallest base allowed.
  u32 base = nFirstFree_ > first ? nFirstFree_ - first : 1;
  for (;; base++) {
    bool fits = true;
    for (const auto &c : children) {
      const u32 slot = base + c.first;
      if (slot < aUsed_.size() && aUsed_[slot]) {
        fits = false;
        break;
      }
    }
    if (fits) return base;
  }
}

/* Subtree minima bottom-up: children come after their parent in the trie's
** numbering, so a backward pass sees every child first. */
void KQDoubleArray::Build(const std::vector<KQWord> &words, std::unordered_map<std::string, u32> *pNodes) {
  aTrie_.assign(1, KQTrieNode());
  std::vector<u32> wordNode;
  for (const KQWord &w : words) {
    u32 t = 0;
    for (unsigned char c : w.sText) t = Child(t, EnLayout_Code(c));
    // The node may have children as well, when the word begins a longer one, so costs are stored
    // on inner nodes just as on leaves.
    aTrie_[t].nCost = w.nCost;
    aTrie_[t].nCost2 = w.nCost2;
    wordNode.push_back(t);
  }
  for (size_t i = aTrie_.size(); i-- > 0;) {
    KQTrieNode &n = aTrie_[i];
    // The node's own word counts towards its minimum. With "a" at cost 40 and "ab" at 25, the node
    // of "a" gets 25, and so does the root if there are no other words.
    n.nMin = n.nCost ? n.nCost : kNoWordBelow;
    n.nMin2 = n.nCost2 ? n.nCost2 : kNoWordBelow;
    for (const auto &c : n.aChildren) {
      n.nMin = std::min(n.nMin, aTrie_[c.second].nMin);
      n.nMin2 = std::min(n.nMin2, aTrie_[c.second].nMin2);
    }
  }
  /* Breadth first from the root at slot 1; slot 0 stays empty. */
  aUsed_.assign(1024, false);
  Use(0);
  Use(EN_SYSTEM_ROOT);
  aTrie_[0].nSlot = EN_SYSTEM_ROOT;
  std::vector<i32> base(1, 0);
  std::vector<u32> check(1, 0);
  u32 maxBase = 0, maxSlot = EN_SYSTEM_ROOT;
  std::deque<u32> queue{0};
  std::vector<std::pair<u32, i32>> bases; /* slot, base */
  while (!queue.empty()) {
    const u32 t = queue.front();
    queue.pop_front();
    const auto &ch = aTrie_[t].aChildren;
    if (ch.empty()) continue;
    // Two parents may get the same base, as long as their children's slots differ. If the root has
    // one child with code 1 and that child has one with code 2, both bases are 1 and the children
    // land in slots 2 and 3; only nCheck, 1 and 2 here, tells whose child a slot is.
    const u32 b = FindBase(ch);
    bases.push_back({aTrie_[t].nSlot, (i32)b});
    maxBase = std::max(maxBase, b);
    for (const auto &c : ch) {
      const u32 slot = b + c.first;
      Use(slot);
      aTrie_[c.second].nSlot = slot;
      maxSlot = std::max(maxSlot, slot);
      queue.push_back(c.second);
    }
  }
  // A reader may probe any code from a base, not only those of real children. With a highest base
  // of 500, a highest slot of 520 and a highest code of 66, the array gets 567 nodes, so that slot
  // 566 still exists.
  const u32 n = std::max(maxSlot + 1, maxBase + EN_CODE_MAX + 1);
  // Unused slots keep nCheck 0. No trie node sits in slot 0, so a probe that lands on an unused
  // slot never takes it for a child.
  aNodes.assign(n, _EN_DAT_NODE{0, 0, 0, 0, 0, 0});
  // The bases were gathered in a list because the array's length is known only once every node has
  // its slot.
  for (const auto &b : bases) aNodes[b.first].nBase = b.second;
  for (u32 t = 0; t < aTrie_.size(); t++) {
    const KQTrieNode &tn = aTrie_[t];
    _EN_DAT_NODE &d = aNodes[tn.nSlot];
    d.nCost = tn.nCost;
    d.nCost2 = tn.nCost2;
    d.nMinCost = tn.nMin;
    d.nMinCost2 = tn.nMin2;
    for (const auto &c : tn.aChildren) aNodes[aTrie_[c.second].nSlot].nCheck = tn.nSlot;
  }
  for (size_t i = 0; i < words.size(); i++) (*pNodes)[words[i].sText] = aTrie_[wordNode[i]].nSlot;
}

/* ---- Writing ---- */

int Write(const std::string &src, const std::string &out) {
  std::vector<KQWord> words;
  u8 correction[EN_CORRECTION_SIZE];
  if (!ReadWords(src + "/words.tsv", &words) || !ReadCorrection(src + "/correction.tsv", correction))
    return 1;
  KQDoubleArray dat;
  std::unordered_map<std::string, u32> nodes;
  dat.Build(words, &nodes);
  std::vector<KQPair> pairs;
  if (!ReadPairs(src + "/pairs.tsv", nodes, &pairs)) return 1;
  // Groups the pairs by first word with the cheapest follower in front, the order Check demands.
  // The second word only settles ties, so that the order does not depend on the sort.
  std::sort(pairs.begin(), pairs.end(), [](const KQPair &a, const KQPair &b) {
    if (a.nFirst != b.nFirst) return a.nFirst < b.nFirst;
    if (a.nCost != b.nCost) return a.nCost < b.nCost;
    return a.nSecond < b.nSecond;
  });

  const u32 n = (u32)dat.aNodes.size();
  const size_t nodeBytes = (size_t)n * sizeof(_EN_DAT_NODE);
  // The sections follow each other without gaps: head, nodes, correction table. The head holds the
  // node count and where the last two begin.
  KQImage system(EN_SYSTEM_HEAD_SIZE + nodeBytes + EN_CORRECTION_SIZE);
  EnLayout_SetU32(system.data(), EN_SYSTEM_HEAD_NODES, n);
  EnLayout_SetU32(system.data(), EN_SYSTEM_HEAD_NODE_AT, EN_SYSTEM_HEAD_SIZE);
  EnLayout_SetU32(system.data(), EN_SYSTEM_HEAD_CORRECTION_AT, (u32)(EN_SYSTEM_HEAD_SIZE + nodeBytes));
  memcpy(system.data() + EN_SYSTEM_HEAD_SIZE, dat.aNodes.data(), nodeBytes);
  memcpy(system.data() + EN_SYSTEM_HEAD_SIZE + nodeBytes, correction, EN_CORRECTION_SIZE);

  const u32 m = (u32)pairs.size();
  // All pairs of node numbers come first and all costs after them, so the 32-bit numbers are not
  // broken up by single bytes. With 3 pairs, the costs lie at 24, 25 and 26 bytes past the head.
  // With no pairs, one zero byte follows the head.
  KQImage bigram(EN_BIGRAM_HEAD_SIZE + (size_t)m * (EN_BIGRAM_PAIR_SIZE + 1) + (m ? 0 : 1));
  EnLayout_SetU32(bigram.data(), 0, EN_BIGRAM_MAGIC);
  EnLayout_SetU32(bigram.data(), EN_BIGRAM_HEAD_NODES, n);
  EnLayout_SetU32(bigram.data(), EN_BIGRAM_HEAD_COUNT, m);
  for (u32 i = 0; i < m; i++) {
    EnLayout_SetU32(bigram.data(), EN_BIGRAM_HEAD_SIZE + 8 * i, pairs[i].nFirst);
    EnLayout_SetU32(bigram.data(), EN_BIGRAM_HEAD_SIZE + 8 * i + 4, pairs[i].nSecond);
    bigram.data()[EN_BIGRAM_HEAD_SIZE + 8 * (size_t)m + i] = pairs[i].nCost;
  }

  // Both images are checked while still in memory, so a refusal of either one leaves the files in
  // OUT as they were.
  const u32 sysReason = EnDict_CheckSystem(&system.stBlock), gramReason = EnDict_CheckBigram(&bigram.stBlock);
  if (sysReason != KQ_BLOCK_OK || gramReason != KQ_BLOCK_OK) {
    fprintf(stderr, "kqendict: the images do not pass the module's checks (system: %s, pairs: %s)\n",
            KQBlockView_ReasonName(sysReason), KQBlockView_ReasonName(gramReason));
    return 1;
  }
  if (!KQWriteWholeFile(out + "/" + kSystemFile, system.data(), system.stBlock.nSize) ||
      !KQWriteWholeFile(out + "/" + kBigramFile, bigram.data(), bigram.stBlock.nSize)) {
    fprintf(stderr, "kqendict: cannot write into %s\n", out.c_str());
    return 1;
  }
  printf("kqendict: %zu words in %u nodes (%u bytes), %u pairs (%u bytes)\n", words.size(), n,
         system.stBlock.nSize, m, bigram.stBlock.nSize);
  return 0;
}

/* ---- Checking ---- */

bool ReadWhole(const std::string &path, KQImage *pOut) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  std::streamoff size = f.tellg();
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  *pOut = KQImage((size_t)size);
  f.seekg(0);
  return (bool)f.read(reinterpret_cast<char *>(pOut->data()), size);
}

u32 FindNode(const _EN_SYSTEM_DICT &d, const std::string &w) {
  return EnDict_System_FindNode(&d, reinterpret_cast<const u8 *>(w.data()), (u32)w.size());
}

// Spells a node by climbing its parent chain. Check compares this with the path it took downwards,
// so the two directions test each other.
std::string NodeString(const _EN_SYSTEM_DICT &d, u32 node) {
  u8 buf[kWordMax + 2];
  const u8 n = EnDict_System_GetNodeString(&d, node, buf, sizeof buf);
  return std::string(reinterpret_cast<char *>(buf), n);
}

// Unreadable or refused files end the run at once. Later faults are only printed and remembered,
// so one run shows all of them along with the statistics, and the result is still 1.
int Check(const char *systemPath, const char *bigramPath, const char *corrections) {
  KQImage system, bigram;
  if (!ReadWhole(systemPath, &system) || !ReadWhole(bigramPath, &bigram)) {
    fprintf(stderr, "kqendict: cannot read %s or %s\n", systemPath, bigramPath);
    return 1;
  }
  bool failed = false;
  auto check = [&](bool ok, const char *what) {
    if (!ok) {
      printf("  FAILED: %s\n", what);
      failed = true;
    }
  };
  _EN_SYSTEM_DICT sd;
  _EN_BIGRAM_DICT bd;
  const u32 sysReason = EnDict_CheckSystem(&system.stBlock), gramReason = EnDict_CheckBigram(&bigram.stBlock);
  if (sysReason != KQ_BLOCK_OK || !EnDict_InitializeSystem(&sd, &system.stBlock) ||
      gramReason != KQ_BLOCK_OK) {
    printf("kqendict: refused (system: %s, pairs: %s)\n", KQBlockView_ReasonName(sysReason),
           KQBlockView_ReasonName(gramReason));
    return 1;
  }
  EnDict_InitializeBigram(&bd, &bigram.stBlock);
  printf("%s: %u bytes, %u nodes\n", systemPath, system.stBlock.nSize, sd.nNodes);
  check(bd.nNodes == sd.nNodes, "the pairs name another trie");

  /* The whole trie, depth first: every node reached once, its minima
  ** those of its subtree, every word's parent chain its path. */
  std::vector<u8> min(sd.nNodes, kNoWordBelow), min2(sd.nNodes, kNoWordBelow);
  std::vector<u32> order;
  std::vector<std::pair<u32, std::string>> stack{{EN_SYSTEM_ROOT, std::string()}};
  u32 words = 0, words2 = 0, chainsOk = 0, deepest = 0;
  u32 histogram[8] = {};
  // A node goes into order when it is taken from the stack, before its children are even pushed,
  // so every parent stands ahead of its whole subtree there. The pass over the minima relies on
  // this.
  while (!stack.empty()) {
    auto [node, path] = stack.back();
    stack.pop_back();
    order.push_back(node);
    const _EN_DAT_NODE &nd = sd.pNodes[node];
    if (nd.nCost) {
      words++;
      // A cost is one byte, so dividing by 32 gives 0 to 7: a cost of 100 falls in box 3, printed
      // as 96-127.
      histogram[nd.nCost / 32]++;
      chainsOk += NodeString(sd, node) == path;
    }
    if (nd.nCost2) words2++;
    deepest = std::max(deepest, (u32)path.size());
    // Each slot names a single parent, so only a loop back through the root could make the walk
    // endless. The length limit cuts that off: a node with a path of 32 characters is still
    // counted, but its children are not followed.
    if (nd.nBase == 0 || path.size() > kWordMax) continue;
    const u32 base = (u32)(nd.nBase < 0 ? -nd.nBase : nd.nBase);
    for (u32 c = 0; c <= EN_CODE_MAX; c++)
      if (sd.pNodes[base + c].nCheck == node && base + c != node)
        stack.push_back({base + c, path + (char)EnLayout_Char(c)});
  }
  // Slot 0 is no trie node, so a proper walk reaches at most one node fewer than the array holds.
  // More than that means that nodes were reached twice.
  check(order.size() < sd.nNodes, "more nodes reached than the array holds");
  check(chainsOk == words, "a word's parent chain does not spell it");
  // Running backwards over order, each child's minimum is ready before its parent asks for it. The
  // minima are worked out from the costs alone and only then compared with the stored ones.
  for (size_t i = order.size(); i-- > 0;) {
    const u32 node = order[i];
    const _EN_DAT_NODE &nd = sd.pNodes[node];
    u8 m = nd.nCost ? nd.nCost : kNoWordBelow, m2 = nd.nCost2 ? nd.nCost2 : kNoWordBelow;
    if (nd.nBase) {
      const u32 base = (u32)(nd.nBase < 0 ? -nd.nBase : nd.nBase);
      for (u32 c = 0; c <= EN_CODE_MAX; c++)
        if (sd.pNodes[base + c].nCheck == node) {
          m = std::min(m, min[base + c]);
          m2 = std::min(m2, min2[base + c]);
        }
    }
    min[node] = m;
    min2[node] = m2;
  }
  u32 minimaOk = 0;
  for (u32 node : order)
    minimaOk += sd.pNodes[node].nMinCost == min[node] && sd.pNodes[node].nMinCost2 == min2[node];
  check(minimaOk == order.size(), "a subtree minimum is not its subtree's");
  printf("  nodes in use %zu, words: modes 0 and 1 %u, mode 2 %u; longest %u\n", order.size(), words, words2,
         deepest);
  printf("  word costs by 32:");
  for (u32 b = 0; b < 8; b++) printf(" %u-%u:%u", b * 32, b * 32 + 31, histogram[b]);
  printf("\n");
  const u8 *cd = sd.pCorrection;
  u32 replace = 0;
  for (u32 i = 0; i < 26 * 26; i++) replace += cd[EN_CORRECTION_REPLACE + i] < EN_CORRECTION_NONE;
  // The fixed offsets take the first 26 bytes as the delete costs and the next 26 as the insert
  // costs; they must change together with the table's layout.
  printf("  correction: delete %u..%u, insert %u..%u, %u substitutions allowed\n",
         *std::min_element(cd, cd + 26), *std::max_element(cd, cd + 26), *std::min_element(cd + 26, cd + 52),
         *std::max_element(cd + 26, cd + 52), replace);

  /* Pairs: words at both ends, in order, and what they offer. */
  u32 pairsOk = 0, firsts = 0, cheaper = 0;
  u32 pairHistogram[8] = {};
  for (u32 i = 0; i < bd.nCount; i++) {
    const u32 a = bd.pPairs[2 * i], b = bd.pPairs[2 * i + 1];
    const u8 c = bd.pCost[i];
    // The first word may not go down, and within one first word the cost may not go down; equal
    // costs are allowed. The order of second words among equal costs is not tested.
    const bool sorted =
        i == 0 || bd.pPairs[2 * i - 2] < a || (bd.pPairs[2 * i - 2] == a && bd.pCost[i - 1] <= c);
    pairsOk += sorted && sd.pNodes[a].nCost && sd.pNodes[b].nCost && c;
    // Counts the places where the first word changes, which is the number of different first words
    // only while the pairs are sorted.
    firsts += i == 0 || bd.pPairs[2 * i - 2] != a;
    // A second word without a mode 2 cost is left out, as there is nothing to compare the pair's
    // cost with.
    cheaper += sd.pNodes[b].nCost2 && c < sd.pNodes[b].nCost2;
    pairHistogram[c / 32]++;
  }
  check(pairsOk == bd.nCount, "a pair out of order, with a cost 0, or naming a node that is no word");
  printf("%s: %u bytes, %u pairs of %u first words, %u cheaper than the second word's split cost\n",
         bigramPath, bigram.stBlock.nSize, bd.nCount, firsts, cheaper);
  printf("  pair costs by 32:");
  for (u32 b = 0; b < 8; b++) printf(" %u-%u:%u", b * 32, b * 32 + 31, pairHistogram[b]);
  printf("\n");

  if (corrections) {
    std::ifstream f(corrections);
    std::string line;
    u32 total = 0, found = 0;
    // Takes what follows the "||" as the correction and skips any that is empty or holds a space:
    // "teh||the" counts, "alot||a lot" does not. A list that cannot be opened gives no lines, and
    // the check on the total then fails.
    while (std::getline(f, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t bar = line.find("||");
      if (bar == std::string::npos) continue;
      const std::string right = line.substr(bar + 2);
      if (right.empty() || right.find(' ') != std::string::npos) continue;
      total++;
      // A correction that is too long or has foreign characters still counts in the total, but is
      // never looked up. A node alone is not enough either: it may be the mere beginning of a
      // longer word or a word of mode 2 only, so nCost decides.
      const u32 node = IsWord(right) ? FindNode(sd, right) : 0;
      found += node && sd.pNodes[node].nCost;
    }
    check(total > 0, "no one-word corrections in the misspelling list");
    printf("%s: %u of %u one-word corrections are words of modes 0 and 1 (%.1f%%)\n", corrections, found,
           total, total ? 100.0 * found / total : 0.0);
  }
  printf("%s\n", failed ? "kqendict: FAILED" : "kqendict: both files pass");
  return failed ? 1 : 0;
}

}  // namespace

// Returns 0 for success, 1 when the work or a check failed, and 2 when the arguments fit neither
// form.
int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3]);
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "check") == 0)
    return Check(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  fprintf(stderr, "usage: kqendict write SRC OUT | kqendict check SYSTEM BIGRAM [CORRECTIONS]\n");
  return 2;
}
