// Small character information and assist blocks, laid out with the stored
// layout the modules and the writer share; tests patch single fields of
// them to make corrupt blocks.
#ifndef HIDICTFIXTURE_H
#define HIDICTFIXTURE_H

#include <cstring>
#include <vector>

#include "HIDictLayout.h"
#include "KQTypes.h"

namespace kq_test {

// One reading's record: strokes (codes, without the terminator) are laid
// out in order, each sequence ended by 0, from position 1 on; a pointer
// given explicitly (nPointer) wins, so a test can place a sequence across a
// group. Units (without the terminating 0) likewise from unit 1 on.
struct HIRecord {
  u16 nId;
  u8 nTone;
  std::vector<u8> aStrokes;
  std::vector<u16> aUnits;
  u32 nPointer = 0;    // 0: where the strokes were laid out
  u16 nUnitIndex = 0;  // 0: where the units were laid out; set for a shared list
};

struct HIFixture {
  u16 nFirst = 256;
  u16 nRecordCount = 16;
  u16 nRecordSize = HI_DICT_RECORD_SIZE;
  std::vector<HIRecord> aRecords;
  std::vector<u8> aExtraCodes;   // appended to the stroke section as they are
  std::vector<u16> aExtraUnits;  // appended to the component section as they are
  std::vector<u32> aMap;         // reading map entries
  u32 nStrokePad = 0;            // bytes appended to the stroke section

  // The block, 8-aligned; offsets of each section returned through the
  // layout's header fields.
  std::vector<u64> Build() const {
    std::vector<u8> codes(1, HI_STROKE_END);
    std::vector<u32> pointers;
    for (const auto &r : aRecords) {
      pointers.push_back(r.aStrokes.empty() ? 0 : (u32)codes.size());
      codes.insert(codes.end(), r.aStrokes.begin(), r.aStrokes.end());
      if (!r.aStrokes.empty()) codes.push_back(HI_STROKE_END);
    }
    codes.insert(codes.end(), aExtraCodes.begin(), aExtraCodes.end());
    std::vector<u16> units(1, HI_UNIT_END);
    std::vector<u16> starts;
    for (const auto &r : aRecords) {
      starts.push_back(r.aUnits.empty() ? 0 : (u16)units.size());
      units.insert(units.end(), r.aUnits.begin(), r.aUnits.end());
      if (!r.aUnits.empty()) units.push_back(HI_UNIT_END);
    }
    units.insert(units.end(), aExtraUnits.begin(), aExtraUnits.end());
    const u32 groups = (u32)(codes.size() + 7) / 8;
    const u32 records = HI_DICT_HEAD_SIZE, strokes = records + (u32)nRecordCount * nRecordSize;
    const u32 comps = (strokes + groups * 3 + nStrokePad + 3) & ~3u;
    const u32 map = (comps + (u32)units.size() * 2 + 3) & ~3u, end = map + (u32)aMap.size() * 4;
    std::vector<u64> words((end + 7) / 8, 0);
    u8 *p = reinterpret_cast<u8 *>(words.data());
    HILayout_SetU32(p, HI_HEAD_MAGIC, HI_DICT_MAGIC);
    HILayout_SetU32(p, HI_HEAD_SIZE, end);
    HILayout_SetU16(p, HI_HEAD_FIRST_ID, nFirst);
    HILayout_SetU16(p, HI_HEAD_RECORD_SIZE, nRecordSize);
    HILayout_SetU32(p, HI_HEAD_RECORDS, records);
    HILayout_SetU32(p, HI_HEAD_STROKES, strokes);
    HILayout_SetU32(p, HI_HEAD_COMPONENTS, comps);
    HILayout_SetU32(p, HI_HEAD_MAP, map);
    HILayout_SetU32(p, HI_HEAD_MAP_END, end);
    for (size_t i = 0; i < aRecords.size(); i++) {
      const HIRecord &r = aRecords[i];
      u8 *rec = p + records + (u32)(r.nId - nFirst) * nRecordSize;
      rec[HI_RECORD_TONE] = r.nTone;
      HILayout_SetStrokePointer(rec, r.nPointer ? r.nPointer : pointers[i]);
      HILayout_SetU16(rec, HI_RECORD_COMPONENT, r.nUnitIndex ? r.nUnitIndex : starts[i]);
    }
    for (size_t i = 0; i < codes.size(); i++)
      HILayout_SetStrokeCode(p + strokes + i / 8 * 3, (u32)(i % 8), codes[i]);
    for (size_t i = 0; i < units.size(); i++) HILayout_SetU16(p, comps + (u32)i * 2, units[i]);
    for (size_t i = 0; i < aMap.size(); i++) HILayout_SetU32(p, map + (u32)i * 4, aMap[i]);
    words.resize((end + 7) / 8);
    return words;
  }
};

// The byte size a built block states.
inline u32 HIBlockSize(const std::vector<u64> &w) {
  return HILayout_U32(reinterpret_cast<const u8 *>(w.data()), HI_HEAD_SIZE);
}

inline _KQ_BLOCK BlockOf(std::vector<u64> &w, u32 size) { return {reinterpret_cast<u8 *>(w.data()), size}; }
inline _KQ_BLOCK HIBlockOf(std::vector<u64> &w) { return BlockOf(w, HIBlockSize(w)); }

inline void Patch16(std::vector<u64> &w, u32 offset, u16 v) {
  HILayout_SetU16(reinterpret_cast<u8 *>(w.data()), offset, v);
}
inline void Patch32(std::vector<u64> &w, u32 offset, u32 v) {
  HILayout_SetU32(reinterpret_cast<u8 *>(w.data()), offset, v);
}

// An empty assist block of exactly its size, or larger.
inline std::vector<u64> AssistWords(u32 size = SA_DICT_SIZE) { return std::vector<u64>((size + 7) / 8, 0); }

}  // namespace kq_test

#endif
