// Small stroke tables in the built-in layout, for tests that need a case
// the shipped tables do not show (a component listed twice, forty
// components of one stroke, a component on a character's right side).
// Characters are given with their sequences as digit strings, the standard
// first; components by code point (a character of the table, with its
// standard strokes), the characters that contain them and the components
// built on them, in the order the table should keep.
#ifndef BHENCODEFIXTURE_H
#define BHENCODEFIXTURE_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BHEncode.h"

namespace kq_test {

struct BHChar {
  u16 nUnicode;
  std::vector<std::string> aSequences;  // "1".."5" digits, the standard first
};

struct BHComponent {
  u16 nUnicode;               // one of the characters
  std::vector<u16> aHolders;  // code points of the characters that contain it
  std::vector<u16> aLarger;   // indexes of the components built on it
};

inline std::vector<u16> BHWords(const std::string &seq) {
  std::vector<u16> w((seq.size() + 4) / 5, 0);
  for (size_t i = 0; i < seq.size(); i++) w[i / 5] |= (u16)((seq[i] - '0') << (12 - 3 * (i % 5)));
  return w;
}

class BHTables {
 public:
  BHTables(const std::vector<BHChar> &chars, const std::vector<BHComponent> &components) {
    std::map<u16, const BHChar *> byCode;
    for (const auto &c : chars) byCode[c.nUnicode] = &c;
    for (const auto &e : byCode) unicode_.push_back(e.first);
    std::vector<std::string> seqs = {""};
    for (const auto &c : chars) seqs.insert(seqs.end(), c.aSequences.begin(), c.aSequences.end());
    std::sort(seqs.begin(), seqs.end(),
              [](const std::string &a, const std::string &b) { return BHWords(a) < BHWords(b); });
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
    for (size_t e = 0; e < seqs.size(); e++) {
      items_.push_back({(u32)bihua_.size(), (u16)hanData_.size(), (u8)seqs[e].size(), 0});
      for (u16 w : BHWords(seqs[e])) bihua_.push_back(w);
      for (u16 h = 0; h < unicode_.size(); h++) {
        const auto &own = byCode[unicode_[h]]->aSequences;
        if (std::find(own.begin(), own.end(), seqs[e]) != own.end()) hanData_.push_back(h);
      }
    }
    items_.push_back({(u32)bihua_.size(), (u16)hanData_.size(), 0, 0});
    auto indexOf = [&](const std::string &s) {
      return (u16)(std::find(seqs.begin(), seqs.end(), s) - seqs.begin());
    };
    for (u16 cp : unicode_) {
      hanItem_.push_back((u16)hanOffset_.size());
      hanFlags_.push_back((u8)byCode[cp]->aSequences.size());
      for (const auto &s : byCode[cp]->aSequences) hanOffset_.push_back(indexOf(s));
    }
    std::map<u16, std::vector<u16>> bySequence;
    for (size_t r = 0; r < components.size(); r++) {
      const auto &c = components[r];
      const std::string &s = byCode[c.nUnicode]->aSequences[0];
      radicals_.push_back({c.nUnicode,
                           indexOf(s),
                           (u16)radicalHan_.size(),
                           (u16)radicalRadical_.size(),
                           (u8)s.size(),
                           {0, 0, 0}});
      std::vector<u16> holders;
      for (u16 cp : c.aHolders) holders.push_back(hanId(cp));
      std::sort(holders.begin(), holders.end());
      radicalHan_.insert(radicalHan_.end(), holders.begin(), holders.end());
      radicalRadical_.insert(radicalRadical_.end(), c.aLarger.begin(), c.aLarger.end());
      bySequence[indexOf(s)].push_back((u16)r);
    }
    radicals_.push_back({0xFFFF, 0xFFFF, (u16)radicalHan_.size(), (u16)radicalRadical_.size(), 0, {0, 0, 0}});
    for (const auto &e : bySequence) {
      encodeRadicals_.push_back({e.first, (u16)encodeRadical_.size()});
      encodeRadical_.insert(encodeRadical_.end(), e.second.begin(), e.second.end());
    }
    encodeRadicals_.push_back({0xFFFF, (u16)encodeRadical_.size()});
    data_ = {(u16)unicode_.size(),
             (u16)(items_.size() - 1),
             (u16)hanData_.size(),
             (u16)components.size(),
             (u16)(encodeRadicals_.size() - 1),
             items_.data(),
             unicode_.data(),
             bihua_.data(),
             hanData_.data(),
             hanItem_.data(),
             hanFlags_.data(),
             hanOffset_.data(),
             radicals_.data(),
             Ptr(radicalHan_),
             Ptr(radicalRadical_),
             encodeRadicals_.data(),
             Ptr(encodeRadical_)};
  }
  BHTables(const BHTables &) = delete;
  BHTables &operator=(const BHTables &) = delete;

  const _BH_ENCODE_DATA *data() const { return &data_; }
  u16 hanId(u16 cp) const {
    auto it = std::lower_bound(unicode_.begin(), unicode_.end(), cp);
    return it != unicode_.end() && *it == cp ? (u16)(it - unicode_.begin()) : (u16)BH_HAN_NONE;
  }

 private:
  static const u16 *Ptr(const std::vector<u16> &v) {
    static const u16 kNone = 0;
    return v.empty() ? &kNone : v.data();
  }
  std::vector<_BH_ENCODE_ITEM> items_;
  std::vector<u16> unicode_, bihua_, hanData_, hanItem_, hanOffset_, radicalHan_, radicalRadical_,
      encodeRadical_;
  std::vector<u8> hanFlags_;
  std::vector<_BH_RADICAL_ITEM> radicals_;
  std::vector<_BH_ENCODE_RADICAL_ITEM> encodeRadicals_;
  _BH_ENCODE_DATA data_{};
};

}  // namespace kq_test

#endif
