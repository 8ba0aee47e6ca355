/*
** Helpers shared by the files of the search module: PYCandSearch.cpp (the
** context and the search list), PYCandSearchPhrase.cpp (group lists and the
** phrase search), PYCandSearchContext.cpp (context, completion and
** component searches) and PYCandSearchWeight.cpp (weights, accessors and the user
** dictionary wrappers). Nothing here is for other modules; tests may call it.
*/
#ifndef PYCANDSEARCHINT_H
#define PYCANDSEARCHINT_H

#include "PYCandSearch.h"

/* How a slot's dictionary is read, by its registered id. */
enum PY_SEARCH_KIND {
  PY_SEARCH_KIND_NONE, /* not searched, no weights of its own */
  PY_SEARCH_KIND_BASE, /* base layout: costs (0x1000001, 0x7000001, 0x7000002) */
  PY_SEARCH_KIND_FREQ, /* frequencies: core, category, contacts */
  PY_SEARCH_KIND_USER, /* learned weights over lists */
};

static inline PY_SEARCH_KIND PYCandSearch_Pte_KindOfId(u32 dictId) {
  switch (dictId) {
    case KQ_DICT_ID_PY_BASE:
    case KQ_DICT_ID_PY_EXTRA1:
    case KQ_DICT_ID_PY_EXTRA2:
      return PY_SEARCH_KIND_BASE;
    case KQ_DICT_ID_PY_CORE:
    case KQ_DICT_ID_CATEGORY:
    case KQ_DICT_ID_CONTACTS:
      return PY_SEARCH_KIND_FREQ;
    case KQ_DICT_ID_PY_USER:
      return PY_SEARCH_KIND_USER;
    default:
      return PY_SEARCH_KIND_NONE;
  }
}

/* The list entry of a slot, or null outside the list. */
static inline const _PY_SEARCH_DICT *PYCandSearch_Pte_Entry(const _PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  return c && c->pList && slot < c->nListCount ? &c->pList[slot] : nullptr;
}

/* The state of a slot when it holds a valid image, else null. */
static inline const _PY_DICT_STATE *PYCandSearch_Pte_State(const _PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  const _PY_SEARCH_DICT *e = PYCandSearch_Pte_Entry(c, slot);
  return e && PYDict_IsValidDict(e->pState) ? e->pState : nullptr;
}

static inline PY_SEARCH_KIND PYCandSearch_Pte_Kind(const _PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  const _PY_SEARCH_DICT *e = PYCandSearch_Pte_Entry(c, slot);
  return e ? PYCandSearch_Pte_KindOfId(e->nDictId) : PY_SEARCH_KIND_NONE;
}

static inline const _PY_DICT_STATE *PYCandSearch_Pte_Base(const _PY_CAND_SEARCH_CONTEXT *c) {
  return PYCandSearch_Pte_State(c, c->nBaseSlot);
}

static inline const _PY_DICT_STATE *PYCandSearch_Pte_User(const _PY_CAND_SEARCH_CONTEXT *c) {
  return PYCandSearch_Pte_State(c, c->nUserSlot);
}

/* A base parameter word, or the fallback when the base has none. */
u32 PYCandSearch_Pte_Param(const _PY_CAND_SEARCH_CONTEXT *c, u32 index);

/* The phrase blocks of a slot's dictionary, taken when the list was built;
** null outside the list or when the slot holds no valid image. */
static inline const _PY_DICT_VIEW *PYCandSearch_Pte_View(const _PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  if (!c || !c->pList || slot >= c->nListCount || slot >= PY_SEARCH_SLOT_VIEWS) return nullptr;
  return PYDict_IsValidDict(c->pList[slot].pState) ? &c->aSlotView[slot] : nullptr;
}

/* Flag bits of a stored phrase (block 46), or the same bits read off its
** text of PY_PHRASE_LEN(id) encode ids. */
u32 PYCandSearch_Pte_PhraseFlags(const _PY_DICT_STATE *s, u32 id, const u16 *data);

/* Hands the phrase codes to the dictionaries of the search list as it now
** stands (PYCandSearchPhrase.cpp); called whenever the list is built. */
void PYCandSearch_Pte_AssignCodes(_PY_CAND_SEARCH_CONTEXT *c);

/* 1 when the user dictionary marks the text deleted. */
u32 PYCandSearch_Pte_IsDeletedText(const _PY_CAND_SEARCH_CONTEXT *c, const u16 *ids, u8 length);

#endif
