/*
 * Reads the category tree without changing it: the pickers follow sibling chains by index, while
 * search visits the nodes with a stack of its own and tests each item through isLike. Node
 * pointers returned here still belong to the tree and die with it; items are shared and may
 * outlive it.
 */
#include "KQCateDictBrowse.h"

#include <QList>
#include <QString>

#include <set>
#include <utility>

namespace {

// Works on code points, not UTF-8 bytes, so that '?' takes one whole Chinese character rather than
// one of its bytes.
std::u32string folded(const std::string &text) {
  const QList<uint> units = QString::fromStdString(text).toCaseFolded().toUcs4();
  return std::u32string(units.begin(), units.end());
}

}  // namespace

std::vector<std::string> KQCateDictBrowse::names(const KQCateDictNode *first) {
  std::vector<std::string> out;
  for (const KQCateDictNode *node = first; node; node = node->pSiblingNode.get()) out.push_back(node->pName);
  return out;
}

const KQCateDictNode *KQCateDictBrowse::mainCate(const KQCateDictNode *root, int index) {
  return root ? root->sibling(index < 0 ? 0 : index) : nullptr;
}

std::optional<KQCateDictBrowse::Items> KQCateDictBrowse::secondCateItems(const KQCateDictNode *root, int main,
                                                                          int second) {
  const KQCateDictNode *mainNode = mainCate(root, main);
  if (!mainNode || !mainNode->pChildNode) return std::nullopt;
  const KQCateDictNode *secondNode = mainNode->pChildNode->sibling(second < 0 ? 0 : second);
  // A second category that has children but no items gets past this and gives an empty list, not
  // nullopt.
  if (!secondNode || !secondNode->pChildNode) return std::nullopt;
  Items items;
  for (const KQCateDictNode *node = secondNode->pChildNode.get(); node; node = node->pSiblingNode.get())
    if (node->pItem) items.push_back(node->pItem);
  return items;
}

bool KQCateDictBrowse::isLike(const std::string &value, const std::string &pattern) {
  const std::u32string s = folded(value), p = folded(pattern);
  // Greedy with a return to the last '*': linear space, no recursion.
  size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
  while (i < s.size()) {
    if (j < p.size() && (p[j] == U'?' || p[j] == s[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == U'*') {
      star = j++;
      mark = i;
    } else if (star != std::u32string::npos) {
      // The last '*' takes one more character and matching resumes behind it. With "*bd" on
      // "abcbd", the 'b' at 1 fails at 'c', mark moves to 2 and then 3, where "bd" fits.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == U'*') ++j;
  // The value is used up, so a pattern with anything but '*' left over does not match.
  return j == p.size();
}

KQCateDictBrowse::Items KQCateDictBrowse::search(const KQCateDictNode *root, const std::string &text) {
  Items found;
  // Keyed by name and type together: the same name under two types is listed twice.
  std::set<std::pair<std::string, std::string>> shown;
  const std::string pattern = "*" + text + "*";
  std::vector<const KQCateDictNode *> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const KQCateDictNode *node = pending.back();
    pending.pop_back();
    if (const auto &item = node->pItem) {
      if ((isLike(item->pName, pattern) || isLike(item->pType, pattern)) &&
          shown.emplace(item->pName, item->pType).second)
        found.push_back(item);
    }
    // The child before the sibling: the order of a depth-first walk.
    if (node->pSiblingNode) pending.push_back(node->pSiblingNode.get());
    if (node->pChildNode) pending.push_back(node->pChildNode.get());
  }
  return found;
}
