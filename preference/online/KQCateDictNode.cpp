#include "KQCateDictNode.h"

#include <vector>

#include "platform/core/Files.h"

bool KQCateDictItem::isDownloadable() const { return !pURL.empty() && kq::plat::isSafeStem(pGUID); }

KQCateDictNode::~KQCateDictNode() {
  // Detach every chain below into a work list: each node then dies with no
  // children or siblings of its own left, so nothing recurses.
  std::vector<std::unique_ptr<KQCateDictNode>> pending;
  if (pChildNode) pending.push_back(std::move(pChildNode));
  if (pSiblingNode) pending.push_back(std::move(pSiblingNode));
  while (!pending.empty()) {
    std::unique_ptr<KQCateDictNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->pChildNode) pending.push_back(std::move(node->pChildNode));
    if (node->pSiblingNode) pending.push_back(std::move(node->pSiblingNode));
  }
}

const KQCateDictNode *KQCateDictNode::sibling(int index) const {
  const KQCateDictNode *node = this;
  for (int k = 0; node && k < index; ++k) node = node->pSiblingNode.get();
  return index < 0 ? nullptr : node;
}

int KQCateDictNode::chainLength() const {
  int n = 0;
  for (const KQCateDictNode *node = this; node; node = node->pSiblingNode.get()) ++n;
  return n;
}
