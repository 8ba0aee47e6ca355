/*
** Pinyin user dictionary editing: inserting and relinking learned phrases,
** eviction when full, rollback of the last insertion, deleted-phrase lists
** and context pairs.
**
** Every stored phrase owns node k; node k of block 21 sits in the list of
** its Pinyin group and node k of block 33 in the list of its (length, RW
** group). Both lists are ordered by weight, largest first, older first on
** ties. Attaching checked every head and link for range; the code here
** still checks each index it follows before it writes through it, and every
** walk cuts a loop it finds.
*/
#include "KQText.h"
#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

// Only an image with both node blocks, the insert record and the deleted lists counts as a user
// dictionary. The editing entry points test this first, because the helpers below use those blocks
// without a null check.
static bool PYDict_Pte_IsUser(const _PY_DICT_STATE *s) {
  return PYDict_IsValidDict(s) && s->apBlock[PY_BLOCK_USER_GROUP_NODE] && s->apBlock[PY_BLOCK_USER_RW_NODE] &&
         s->apBlock[PY_BLOCK_LAST_INSERT] && s->apBlock[PY_BLOCK_DELETED_CLASS];
}

static u32 PYDict_Pte_Capacity(const _PY_DICT_STATE *s) { return PYDict_Pte_Head(s, PY_HEAD_CAPACITY); }

// The heads form a table with one row of PY_DICT_RW_GROUPS words per length, lengths counted from
// 1: length 2, group 5 is word PY_DICT_RW_GROUPS + 5. The caller must have checked both values,
// since length 0 would wrap.
static u32 *PYDict_Pte_RWHead(const _PY_DICT_STATE *s, u32 length, u32 rw) {
  return PYDict_Pte_Words(s, PY_BLOCK_USER_RW_HEAD) + (length - 1) * PY_DICT_RW_GROUPS + rw;
}

static u32 *PYDict_Pte_GroupHead(const _PY_DICT_STATE *s, u32 group) {
  return PYDict_Pte_Words(s, PY_BLOCK_USER_GROUP_HEAD) + group;
}

// An id without a position reads as weight 0, so a damaged node ranks as the lightest instead of
// being read through.
static u32 PYDict_Pte_Weight(const _PY_DICT_STATE *s, u32 phraseId) {
  u32 pos = PYDict_GetPhrasePos(s, phraseId);
  return pos == PY_PHRASE_ID_NONE ? 0 : PYDict_Pte_Words(s, PY_BLOCK_WEIGHT)[pos];
}

static _PY_DICT_INSERT_RECORD *PYDict_Pte_Record(const _PY_DICT_STATE *s) {
  return (_PY_DICT_INSERT_RECORD *)(void *)s->apBlock[PY_BLOCK_LAST_INSERT];
}

// After the zero fill the id is set to the none value. Rollback takes either 0 or that value as an
// empty record.
static void PYDict_Pte_ClearRecord(_PY_DICT_STATE *s) {
  memset(PYDict_Pte_Record(s), 0, sizeof(_PY_DICT_INSERT_RECORD));
  PYDict_Pte_Record(s)->nPhraseId = PY_PHRASE_ID_NONE;
}

/* ---- Lists ---- */

/* Predecessor of node k in the list at *head (PY_DICT_NODE_NONE when k is
** the head); false when k is not on the list. */
static bool PYDict_Pte_FindPrev(_PY_DICT_NODE *nodes, u32 capacity, u32 head, u32 k, u32 *pPrev) {
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, head);
  u32 prev = PY_DICT_NODE_NONE;
  // The range test on j comes before the loop body, so a caller that gets true can index nodes[k]
  // without a test of its own. On false *pPrev is left unset.
  for (u32 j = c.nNode; j != PY_DICT_NODE_NONE && j < capacity; j = PYDict_ListNext(nodes, capacity, head, &c)) {
    if (j == k) {
      *pPrev = prev;
      return true;
    }
    prev = j;
  }
  return false;
}

// Takes node k out by redirecting whatever points at it, the head or its predecessor. Nothing
// changes when k is not on the list. The optional pPrev receives the old predecessor, which is
// what a rollback later needs to put the node back.
static bool PYDict_Pte_Unlink(_PY_DICT_NODE *nodes, u32 capacity, u32 *head, u32 k, u32 *pPrev) {
  u32 prev;
  if (!PYDict_Pte_FindPrev(nodes, capacity, *head, k, &prev)) return false;
  if (prev == PY_DICT_NODE_NONE) {
    *head = nodes[k].nNext;
  } else {
    nodes[prev].nNext = nodes[k].nNext;
  }
  nodes[k].nNext = PY_DICT_NODE_NONE;
  if (pPrev) *pPrev = prev;
  return true;
}

// The inverse of the unlink: PY_DICT_NODE_NONE as prev means the node becomes the head. Node k
// must be off the list and prev must be another node on it, otherwise the chain would loop.
static void PYDict_Pte_LinkAfter(_PY_DICT_NODE *nodes, u32 *head, u32 k, u32 prev) {
  if (prev == PY_DICT_NODE_NONE) {
    nodes[k].nNext = *head;
    *head = k;
  } else {
    nodes[k].nNext = nodes[prev].nNext;
    nodes[prev].nNext = k;
  }
}

/* Links node k before the first node of smaller weight; returns the node it
** now follows. */
static u32 PYDict_Pte_LinkByWeight(const _PY_DICT_STATE *s, _PY_DICT_NODE *nodes, u32 *head, u32 k, u32 weight) {
  u32 capacity = PYDict_Pte_Capacity(s);
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, *head);
  u32 prev = PY_DICT_NODE_NONE;
  for (u32 j = c.nNode; j != PY_DICT_NODE_NONE && j < capacity; j = PYDict_ListNext(nodes, capacity, *head, &c)) {
    // Only a strictly smaller weight stops the walk, so a newcomer lands behind its equals. In a
    // list of 300, 200, 200, 100 a new 200 goes after the second 200, just before the 100.
    if (PYDict_Pte_Weight(s, nodes[j].nPhraseId) < weight) break;
    prev = j;
  }
  PYDict_Pte_LinkAfter(nodes, head, k, prev);
  return prev;
}

// Looks a phrase up by its encode ids in the one list its length and RW group select, and returns
// both its id and, through pNode, its node. RW group 0 is refused as no group, and pNode reads as
// none on each failure.
u32 PYDict_Pte_FindUserPhrase(_PY_DICT_STATE *s, const u16 *ids, u8 length, u16 rw, u32 *pNode) {
  *pNode = PY_DICT_NODE_NONE;
  if (!s->apBlock[PY_BLOCK_USER_RW_NODE] || length < 1 || length > PYDict_GetClassCount(s) || rw == 0 ||
      rw >= PY_DICT_RW_GROUPS)
    return PY_PHRASE_ID_NONE;
  u32 capacity = PYDict_Pte_Capacity(s), head = *PYDict_Pte_RWHead(s, length, rw);
  _PY_DICT_NODE *nodes = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, head);
  for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && k < capacity; k = PYDict_ListNext(nodes, capacity, head, &c)) {
    u32 id = nodes[k].nPhraseId;
    // A sound list holds one length only; the test keeps a damaged link from making the comparison
    // read a shorter phrase as a longer one.
    if (PY_PHRASE_LEN(id) != length) continue;
    const u16 *data = PYDict_GetPhraseData(s, id);
    if (data && PYDict_Pte_SameText(data, ids, length)) {
      *pNode = k;
      return id;
    }
  }
  return PY_PHRASE_ID_NONE;
}

/* ---- Slots and nodes ---- */

u32 PYDict_MakeNewPhraseId(_PY_DICT_STATE *s, u8 length) {
  // Finds the first free slot of the class, a slot being free when its first unit is 0. Nothing is
  // reserved: until the caller copies a text in, a second call returns the same id.
  const _PY_DICT_CLASS *cls = PYDict_IsValidDict(s) ? PYDict_GetClass(s, length) : nullptr;
  if (!cls) return PY_PHRASE_ID_NONE;
  const u16 *text = PYDict_Pte_Units(s, PY_BLOCK_TEXT) + cls->nDataOffset;
  for (u32 i = 0; i < cls->nCapacity; i++) {
    if (text[(u64)i * length] == 0) return PY_PHRASE_MAKE(length, i);
  }
  return PY_PHRASE_ID_NONE;
}

// Finds the first node whose phrase id is 0. Freed nodes keep 0 as their link, which is a real
// node number, so both links are set to none here. The node stays free until the caller writes an
// id into it.
u32 PYDict_MakeNewPhraseNode(_PY_DICT_STATE *s) {
  if (!PYDict_Pte_IsUser(s)) return PY_DICT_NODE_NONE;
  _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  for (u32 k = 0; k < PYDict_Pte_Capacity(s); k++) {
    if (a[k].nPhraseId == 0) {
      a[k].nNext = PY_DICT_NODE_NONE;
      b[k].nNext = PY_DICT_NODE_NONE;
      return k;
    }
  }
  return PY_DICT_NODE_NONE;
}

/* Frees a stored phrase's slot and node; the node is already unlinked. A
** damaged image may link a free node (phrase id 0) into a list: that node
** is only cleared, no class counts a phrase for it. */
static void PYDict_Pte_FreePhrase(_PY_DICT_STATE *s, u32 phraseId, u32 node) {
  u32 length = PY_PHRASE_LEN(phraseId);
  u16 *data = PYDict_Pte_PhraseSlot(s, phraseId);
  // Clearing the text is what marks the slot as free for PYDict_MakeNewPhraseId. Weight, count and
  // flags stay behind, so an insertion has to reset them.
  if (data) memset(data, 0, (size_t)length * 2);
  _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  // The same node number is cleared in both blocks, because one phrase owns node k in each.
  a[node] = {0, 0};
  b[node] = {0, 0};
  if (!data) return;
  _PY_DICT_CLASS *cls = &PYDict_Pte_Classes(s)[length - 1];
  // Both counters stop at 0, so a count that was already too low in the image cannot wrap to a
  // huge one.
  if (cls->nUsed) cls->nUsed--;
  u32 used = PYDict_GetPhraseTotal(s);
  if (used) PYDict_Pte_SetHead(s, PY_HEAD_USED, used - 1);
  /* The record may not name a phrase that is gone. */
  if (PYDict_Pte_Record(s)->nPhraseId == phraseId) PYDict_Pte_ClearRecord(s);
}

/* ---- Eviction ---- */

u32 PYDict_DeleteLast(_PY_DICT_STATE *s, u8 length, u32, u16 rwGroup) {
  // Evicts one phrase of the given length: the tail of the requested RW group's list, or, when
  // that list is empty, the tail of the first non-empty list from the cursor on. It returns 0 when
  // no phrase of that length is linked. The unnamed argument is ignored.
  if (!PYDict_Pte_IsUser(s) || length < 1 || length > PYDict_GetClassCount(s)) return 0;
  // An RW group out of range becomes group 0. Insertion refuses group 0, so that list is normally
  // empty and the rotating search below takes over.
  u32 rw = rwGroup < PY_DICT_RW_GROUPS ? rwGroup : 0;
  if (*PYDict_Pte_RWHead(s, length, rw) == PY_DICT_NODE_NONE) {
    /* The rotating index lives in the state, so engines do not share it. */
    u32 tried = 0;
    while (tried < PY_DICT_RW_GROUPS && *PYDict_Pte_RWHead(s, length, s->nEvictCursor % PY_DICT_RW_GROUPS) ==
                                            PY_DICT_NODE_NONE) {
      // The cursor moves only past empty lists and stays on the one it settles on, so the next
      // eviction that needs it starts there.
      s->nEvictCursor = (s->nEvictCursor + 1) % PY_DICT_RW_GROUPS;
      tried++;
    }
    // After PY_DICT_RW_GROUPS steps the cursor has come full circle and all lists of this length
    // are empty.
    if (tried == PY_DICT_RW_GROUPS) return 0;
    rw = s->nEvictCursor % PY_DICT_RW_GROUPS;
  }
  u32 capacity = PYDict_Pte_Capacity(s);
  u32 *head = PYDict_Pte_RWHead(s, length, rw);
  _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  /* The last node has the lowest weight. */
  u32 last = PY_DICT_NODE_NONE;
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, *head);
  for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && k < capacity; k = PYDict_ListNext(b, capacity, *head, &c)) last = k;
  if (last == PY_DICT_NODE_NONE) return 0;
  u32 id = b[last].nPhraseId;
  const u16 *data = PYDict_GetPhraseData(s, id);
  // The Pinyin group is worked out from the text, so this must happen before PYDict_Pte_FreePhrase
  // clears the slot.
  u16 group = data ? PYDict_GetPinyinGroupIndex(&s->stEncode, data, (u8)PY_PHRASE_LEN(id)) : 0;
  PYDict_Pte_Unlink(b, capacity, head, last, nullptr);
  if (group) PYDict_Pte_Unlink(a, capacity, PYDict_Pte_GroupHead(s, group), last, nullptr);
  PYDict_Pte_FreePhrase(s, id, last);
  return 1;
}

/* ---- Deleted phrases ---- */

static u32 *PYDict_Pte_DeletedRecord(const _PY_DICT_STATE *s, u32 length) {
  // Three words per length: the offset of the list in text units, its capacity in texts, and the
  // number of texts in use. Length 3 starts at word 6.
  return PYDict_Pte_Words(s, PY_BLOCK_DELETED_CLASS) + 3u * (length - 1u);
}

/* Sets or clears the deleted flag of the stored phrase with this text. */
static void PYDict_Pte_MarkDeleted(_PY_DICT_STATE *s, const u16 *ids, u8 length, bool deleted) {
  u32 node;
  // The phrase is found through its RW list, so the flag can change only while the phrase is
  // linked. A text that is not stored has no flag, and the call does nothing.
  u32 id = PYDict_Pte_FindUserPhrase(s, ids, length, PYDict_GetRWPinyinGroupIndex(&s->stEncode, ids, length), &node);
  u32 pos = PYDict_GetPhrasePos(s, id);
  if (pos == PY_PHRASE_ID_NONE) return;
  u8 *flags = s->apBlock[PY_BLOCK_FLAGS] + pos;
  *flags = deleted ? (u8)(*flags | PY_PHRASE_FLAG_DELETED) : (u8)(*flags & ~PY_PHRASE_FLAG_DELETED);
}

// Adds a text to the deleted list of its length and flags the stored phrase if there is one. The
// text need not be stored: the list entry is made either way. A text already listed keeps its
// place and the call still succeeds.
u32 PYDict_DeleteByEncodeString(_PY_DICT_STATE *s, const u16 *ids, u8 length) {
  if (!PYDict_Pte_IsUser(s)) return PY_DICT_ERR_IMAGE;
  if (!ids || length == 0 || length > PYDict_GetClassCount(s) || !PYDict_IsValidEncodeString(s, ids, length))
    return PY_DICT_ERR_INPUT;
  if (PYDict_Pte_FindDeleted(s, ids, length) != 0xFFFFFFFFu) return PY_DICT_OK;
  u32 *rec = PYDict_Pte_DeletedRecord(s, length);
  // Without this test a capacity of 0 would count as full, and rec[1] - 1 below would wrap.
  if (rec[1] == 0) return PY_DICT_ERR_IMAGE;
  u16 *list = PYDict_Pte_Units(s, PY_BLOCK_DELETED_TEXT) + rec[0];
  if (rec[2] >= rec[1]) {
    /* A full list drops its oldest text, and that phrase is shown again
    ** everywhere: flag and list agree. */
    PYDict_Pte_MarkDeleted(s, list, length, false);
    // With a capacity of 4, texts 1 to 3 move down to 0 to 2 and the count becomes 3, so the new
    // text is written at index 3 and the count returns to 4.
    memmove(list, list + length, (size_t)(rec[1] - 1) * length * 2);
    rec[2] = rec[1] - 1;
  }
  memcpy(list + (u64)rec[2] * length, ids, (size_t)length * 2);
  rec[2]++;
  PYDict_Pte_MarkDeleted(s, ids, length, true);
  return PY_DICT_OK;
}

// Turns text and pinyin into encode ids and deletes by those. The pair must encode to exactly
// length ids; a partial match is an input error.
u32 PYDict_Delete(_PY_DICT_STATE *s, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength) {
  if (!PYDict_Pte_IsUser(s)) return PY_DICT_ERR_IMAGE;
  u16 ids[PY_DICT_CLASS_MAX];
  if (!text || !pinyin || length == 0 || length > PYDict_GetClassCount(s) ||
      PYDict_Pte_Encode(&s->stEncode, text, length, pinyin, pinyinLength, ids) != length)
    return PY_DICT_ERR_INPUT;
  return PYDict_DeleteByEncodeString(s, ids, length);
}

// Undoes a deletion: clears the flag and takes the text off its list. The return value is 1 in all
// cases, so a caller learns whether the text had been listed only from nWasDeleted in the record.
u32 PYDict_RemovePhraseDelStatus(_PY_DICT_STATE *s, const u16 *ids, u8 length, _PY_DICT_INSERT_RECORD *pRecord) {
  if (!PYDict_Pte_IsUser(s) || !ids || length == 0 || length > PYDict_GetClassCount(s)) return 1;
  // The flag is cleared before the list is searched, so a flag without a matching list entry goes
  // away as well.
  PYDict_Pte_MarkDeleted(s, ids, length, false);
  u32 at = PYDict_Pte_FindDeleted(s, ids, length);
  if (pRecord) pRecord->nWasDeleted = at != 0xFFFFFFFFu;
  if (at == 0xFFFFFFFFu) return 1;
  u32 *rec = PYDict_Pte_DeletedRecord(s, length);
  u16 *list = PYDict_Pte_Units(s, PY_BLOCK_DELETED_TEXT) + rec[0];
  // Closes the gap so that the oldest text stays first, which the eviction of a full list relies
  // on. Removing index 1 of 4 moves texts 2 and 3 down, and the unused fourth place is then
  // zeroed.
  memmove(list + (u64)at * length, list + (u64)(at + 1) * length, (size_t)(rec[2] - at - 1) * length * 2);
  rec[2]--;
  memset(list + (u64)rec[2] * length, 0, (size_t)length * 2);
  return 1;
}

/* ---- Inserting ---- */

/* Mode 2: one step above the nearest better homophone of the same length,
** else above the nearest better phrase of the same length; never lower
** than the phrase already stands. */
static u32 PYDict_Pte_StepWeight(_PY_DICT_STATE *s, u32 groupHead, u32 node, u32 phraseId, const u16 *ids, u8 length) {
  u32 capacity = PYDict_Pte_Capacity(s);
  _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  u32 homophone = PY_DICT_NODE_NONE, sameLength = PY_DICT_NODE_NONE;
  _PY_DICT_LIST_CURSOR c;
  PYDict_ListBegin(&c, groupHead);
  // The group list runs from heavy to light and the walk ends at the phrase's own node, so the
  // last match seen is the nearest one above it.
  for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && k < capacity && k != node;
       k = PYDict_ListNext(a, capacity, groupHead, &c)) {
    u32 id = a[k].nPhraseId;
    if (PY_PHRASE_LEN(id) != length) continue;
    sameLength = k;
    const u16 *data = PYDict_GetPhraseData(s, id);
    if (data && PYEncode_IsSamePinyinString(&s->stEncode, data, length, ids, length)) homophone = k;
  }
  u32 pick = homophone != PY_DICT_NODE_NONE ? homophone : sameLength;
  u32 current = PYDict_Pte_Weight(s, phraseId);
  // With the nearest better homophone at 140 and the phrase at 120 the result is 141. With no
  // candidate above it the base is 100, so a leading phrase at 250 keeps its 250.
  u32 stepped = pick != PY_DICT_NODE_NONE ? PYDict_Pte_Weight(s, a[pick].nPhraseId) + 1 : 100;
  return stepped > current ? stepped : current;
}

// Stores a phrase or updates the stored one. For a stored phrase, mode 0 only raises the weight,
// mode 1 keeps it and mode 2 steps it up. A new phrase takes the given weight, or 100 in mode 2. A
// nonzero importFlag means no eviction, no use count and no change to the deleted list.
u32 PYDict_InsertByEncodeString(_PY_DICT_STATE *s, u32 mode, const u16 *ids, u8 length, u32 weight, u32 importFlag) {
  /* A user image and a valid phrase. */
  if (!PYDict_Pte_IsUser(s)) return PY_DICT_ERR_IMAGE;
  if (!ids || length == 0 || length > PYDict_GetClassCount(s) || mode > 2 ||
      !PYDict_IsValidEncodeString(s, ids, length))
    return PY_DICT_ERR_INPUT;
  u16 rw = PYDict_GetRWPinyinGroupIndex(&s->stEncode, ids, length);
  u16 group = PYDict_GetPinyinGroupIndex(&s->stEncode, ids, length);
  // Group 0 means the ids belong to no group, so there would be no list to link the phrase into.
  if (rw == 0 || group == 0) return PY_DICT_ERR_INPUT;

  u32 capacity = PYDict_Pte_Capacity(s);
  _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  u32 *groupHead = PYDict_Pte_GroupHead(s, group);
  u32 *rwHead = PYDict_Pte_RWHead(s, length, rw);
  u32 *weights = PYDict_Pte_Words(s, PY_BLOCK_WEIGHT);
  u32 *counts = PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY);

  _PY_DICT_INSERT_RECORD rec;
  memset(&rec, 0, sizeof rec);
  rec.nPinyinGroup = group;
  rec.nRWGroup = rw;
  // All four predecessors start as none, which also stands for the head of a list. Zero would name
  // node 0.
  rec.nGroupPrevNow = rec.nRWPrevNow = rec.nGroupPrevWas = rec.nRWPrevWas = PY_DICT_NODE_NONE;

  /* Find the phrase. */
  u32 node;
  u32 id = PYDict_Pte_FindUserPhrase(s, ids, length, rw, &node);
  bool stored = id != PY_PHRASE_ID_NONE;
  bool relink = false;
  u32 newWeight = weight;
  if (stored) {
    u32 current = PYDict_Pte_Weight(s, id);
    rec.nWeightBefore = current;
    rec.nCountBefore = counts[PYDict_GetPhrasePos(s, id)];
    if (mode == 0) {
      // A stored 300 stays in place when 200 or 300 comes in; only a larger weight moves the
      // phrase.
      relink = current < weight;
    } else if (mode == 2) {
      // The step is computed while the node is still linked, because the walk uses the node's
      // place in the group list as its end.
      newWeight = PYDict_Pte_StepWeight(s, *groupHead, node, id, ids, length);
      relink = true;
    }
    if (relink) {
      if (!PYDict_Pte_Unlink(a, capacity, groupHead, node, &rec.nGroupPrevWas) ||
          !PYDict_Pte_Unlink(b, capacity, rwHead, node, &rec.nRWPrevWas)) {
        /* The node is not where its text says: leave the image as it is. */
        return PY_DICT_ERR_IMAGE;
      }
    } else {
      // The given weight is dropped here: the phrase keeps both its weight and its place.
      newWeight = current;
    }
  } else {
    if (mode == 2) newWeight = 100;
    /* Make room for a new phrase. */
    _PY_DICT_CLASS *cls = &PYDict_Pte_Classes(s)[length - 1];
    // Either limit can be the one reached: the nodes shared by all lengths, or the slots of this
    // length.
    if (PYDict_GetPhraseTotal(s) >= capacity || cls->nUsed >= cls->nCapacity) {
      if (importFlag) return PY_DICT_ERR_FULL;
      // The eviction takes a phrase of the same length, which frees a slot in this class along
      // with a node. When no phrase of this length is linked the insertion fails, even if other
      // lengths have phrases to spare.
      if (!PYDict_DeleteLast(s, length, 0, rw)) return PY_DICT_ERR_FULL;
      cls = &PYDict_Pte_Classes(s)[length - 1];
    }
    id = PYDict_MakeNewPhraseId(s, length);
    node = PYDict_MakeNewPhraseNode(s);
    if (id == PY_PHRASE_ID_NONE || node == PY_DICT_NODE_NONE) return PY_DICT_ERR_FULL;
    memcpy(PYDict_Pte_PhraseSlot(s, id), ids, (size_t)length * 2);
    a[node].nPhraseId = id;
    b[node].nPhraseId = id;
    u32 pos = PYDict_GetPhrasePos(s, id);
    // The slot may still hold the numbers of the phrase that last used it, since freeing clears
    // only the text.
    counts[pos] = 0;
    weights[pos] = 0;
    cls->nUsed++;
    PYDict_Pte_SetHead(s, PY_HEAD_USED, PYDict_GetPhraseTotal(s) + 1);
    u8 flags = 0;
    // The bits are combined, so a phrase mixing Han characters and letters carries both. The
    // result is assigned below, not merged, which also drops old deleted and import bits from the
    // slot.
    for (u8 i = 0; i < length; i++) flags |= PYEncode_IsHan(&s->stEncode, ids[i]) ? PY_PHRASE_FLAG_HAN : PY_PHRASE_FLAG_ALPHA;
    s->apBlock[PY_BLOCK_FLAGS][pos] = flags;
    rec.nWasNew = 1;
    relink = true;
  }

  u32 pos = PYDict_GetPhrasePos(s, id);
  /* Relink it by its new weight. */
  if (relink) {
    weights[pos] = newWeight;
    // The weight is stored before the node is linked, and the node is on neither list at this
    // point. The returned predecessors go into the record.
    rec.nGroupPrevNow = PYDict_Pte_LinkByWeight(s, a, groupHead, node, newWeight);
    rec.nRWPrevNow = PYDict_Pte_LinkByWeight(s, b, rwHead, node, newWeight);
    u32 *maxWeight = PYDict_Pte_Words(s, PY_BLOCK_MAX_WEIGHT);
    if (newWeight > *maxWeight) *maxWeight = newWeight;
    rec.nWasLinked = 1;
    rec.nNode = node;
  } else {
    rec.nNode = PY_DICT_NODE_IN_PLACE;
  }

  /* Count the use. */
  if (!importFlag) {
    // Counting applies to a phrase left in place too, so in mode 1 repeated use raises the count
    // and not the weight.
    counts[pos]++;
    u32 *maxCount = PYDict_Pte_Words(s, PY_BLOCK_MAX_COUNT);
    if (counts[pos] > *maxCount) *maxCount = counts[pos];
    // This must follow the linking, because the flag is reached through the RW list. It also fills
    // in nWasDeleted, so the record may be saved only afterwards.
    PYDict_RemovePhraseDelStatus(s, ids, length, &rec);
  } else {
    s->apBlock[PY_BLOCK_FLAGS][pos] |= PY_PHRASE_FLAG_IMPORT;
  }

  /* Record the insertion for a rollback. */
  rec.nPhraseId = id;
  // One record exists, so each successful insertion replaces the last and only the latest can be
  // rolled back.
  rec.nWeightAfter = weights[pos];
  rec.nCountAfter = counts[pos];
  *PYDict_Pte_Record(s) = rec;
  return PY_DICT_OK;
}

// The text form of the insertion: it succeeds only if text and pinyin encode to exactly length
// ids, then hands those on with mode, weight and import flag unchanged.
u32 PYDict_Insert(_PY_DICT_STATE *s, u32 mode, const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength,
                  u32 weight, u32 importFlag) {
  if (!PYDict_Pte_IsUser(s)) return PY_DICT_ERR_IMAGE;
  u16 ids[PY_DICT_CLASS_MAX];
  if (!text || !pinyin || length == 0 || length > PYDict_GetClassCount(s) ||
      PYDict_Pte_Encode(&s->stEncode, text, length, pinyin, pinyinLength, ids) != length)
    return PY_DICT_ERR_INPUT;
  return PYDict_InsertByEncodeString(s, mode, ids, length, weight, importFlag);
}

/* ---- Rollback ---- */

static bool PYDict_Pte_NodeHolds(const _PY_DICT_NODE *nodes, u32 capacity, u32 k, u32 id) {
  return k < capacity && nodes[k].nPhraseId == id;
}

// Accepts a recorded predecessor: none, for the head, or a node in range that holds a phrase. A
// free node is refused, because linking behind it would leave the phrase unreachable.
static bool PYDict_Pte_InUseOrNone(const _PY_DICT_NODE *nodes, u32 capacity, u32 k) {
  return k == PY_DICT_NODE_NONE || (k < capacity && nodes[k].nPhraseId != 0);
}

/* The record lives in the file and may be stale or damaged: it is used only
** when everything it names is as it says. */
static bool PYDict_Pte_RecordHolds(_PY_DICT_STATE *s, const _PY_DICT_INSERT_RECORD *r) {
  u32 capacity = PYDict_Pte_Capacity(s);
  const u16 *data = PYDict_GetPhraseData(s, r->nPhraseId);
  // A first unit of 0 marks a free slot, so the recorded phrase no longer exists.
  if (!data || data[0] == 0) return false;
  u8 length = (u8)PY_PHRASE_LEN(r->nPhraseId);
  // Rollback uses the two recorded groups to pick the list heads it writes to, so they must match
  // the groups worked out from the text now.
  if (PYDict_GetPinyinGroupIndex(&s->stEncode, data, length) != r->nPinyinGroup ||
      PYDict_GetRWPinyinGroupIndex(&s->stEncode, data, length) != r->nRWGroup)
    return false;
  // An insertion that moved nothing has no links to check, and must carry the in-place marker as
  // its node.
  if (!r->nWasLinked) return r->nNode == PY_DICT_NODE_IN_PLACE;
  const _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
  const _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
  if (!PYDict_Pte_NodeHolds(a, capacity, r->nNode, r->nPhraseId)) return false;
  if (!PYDict_Pte_InUseOrNone(a, capacity, r->nGroupPrevNow) || !PYDict_Pte_InUseOrNone(b, capacity, r->nRWPrevNow))
    return false;
  // The old predecessors matter only for a phrase that existed before. Neither may be the node
  // itself, since linking a node behind itself makes a loop.
  if (!r->nWasNew &&
      (!PYDict_Pte_InUseOrNone(a, capacity, r->nGroupPrevWas) || !PYDict_Pte_InUseOrNone(b, capacity, r->nRWPrevWas) ||
       r->nGroupPrevWas == r->nNode || r->nRWPrevWas == r->nNode))
    return false;
  return true;
}

// Undoes the recorded insertion: a new phrase is removed, an older one gets back its places,
// weight and count. It returns 1 when something was undone. The record is cleared either way, so a
// second call does nothing.
u32 PYDict_RollbackInsert(_PY_DICT_STATE *s) {
  /* A recorded insertion still in the image. */
  if (!PYDict_Pte_IsUser(s)) return 0;
  // A copy is needed because freeing the phrase clears the record in the image while its fields
  // are still in use here.
  _PY_DICT_INSERT_RECORD r = *PYDict_Pte_Record(s);
  if (r.nPhraseId == 0 || r.nPhraseId == PY_PHRASE_ID_NONE) return 0;
  if (!PYDict_Pte_RecordHolds(s, &r)) {
    PYDict_Pte_ClearRecord(s);
    return 0;
  }
  u32 capacity = PYDict_Pte_Capacity(s);
  u8 length = (u8)PY_PHRASE_LEN(r.nPhraseId);
  const u16 *data = PYDict_GetPhraseData(s, r.nPhraseId);
  u16 ids[PY_DICT_CLASS_MAX];
  memcpy(ids, data, (size_t)length * 2);

  /* A phrase that was deleted to make room is deleted again. */
  if (r.nWasDeleted) PYDict_DeleteByEncodeString(s, ids, length);

  /* Put the links back. */
  u32 pos = PYDict_GetPhrasePos(s, r.nPhraseId);
  if (r.nWasLinked) {
    _PY_DICT_NODE *a = PYDict_Pte_Nodes(s, PY_BLOCK_USER_GROUP_NODE);
    _PY_DICT_NODE *b = PYDict_Pte_Nodes(s, PY_BLOCK_USER_RW_NODE);
    u32 *groupHead = PYDict_Pte_GroupHead(s, r.nPinyinGroup);
    u32 *rwHead = PYDict_Pte_RWHead(s, length, r.nRWGroup);
    if (!PYDict_Pte_Unlink(a, capacity, groupHead, r.nNode, nullptr) ||
        !PYDict_Pte_Unlink(b, capacity, rwHead, r.nNode, nullptr)) {
      PYDict_Pte_ClearRecord(s);
      return 0;
    }
    // For a new phrase there is no earlier weight or count to restore; its slot and node are freed
    // and the work ends here.
    if (r.nWasNew) {
      PYDict_Pte_FreePhrase(s, r.nPhraseId, r.nNode);
      PYDict_Pte_ClearRecord(s);
      return 1;
    }
    // The recorded predecessor is used, not a search by weight, so the phrase also returns to its
    // old place among phrases of equal weight.
    PYDict_Pte_LinkAfter(a, groupHead, r.nNode, r.nGroupPrevWas);
    PYDict_Pte_LinkAfter(b, rwHead, r.nNode, r.nRWPrevWas);
  }

  /* The old weight and count. */
  PYDict_Pte_Words(s, PY_BLOCK_WEIGHT)[pos] = r.nWeightBefore;
  // For an insertion that left the phrase in place, this and the weight above are the whole undo,
  // apart from the deleted status.
  PYDict_Pte_Words(s, PY_BLOCK_FREQUENCY)[pos] = r.nCountBefore;
  PYDict_Pte_ClearRecord(s);
  return 1;
}

/* ---- Context pairs ---- */

u32 PYDict_InsertUserContext(_PY_DICT_STATE *s, u32 first, u32 second) {
  // Keeps a list of phrase id pairs in which earlier means more recently or more often used. A
  // known pair moves forward, an unknown one enters near the end, and a full list loses its last
  // pair.
  if (!PYDict_Pte_IsUser(s) || !s->apBlock[PY_BLOCK_CONTEXT] || first == PY_PHRASE_ID_NONE ||
      second == PY_PHRASE_ID_NONE)
    return 0;
  u32 *count = PYDict_Pte_Words(s, PY_BLOCK_CONTEXT_COUNT);
  u32 *pairs = PYDict_Pte_Words(s, PY_BLOCK_CONTEXT);
  // The stored count is capped at PY_DICT_CONTEXT_MAX, so a damaged count cannot lead the scan
  // past the block.
  u32 n = *count < PY_DICT_CONTEXT_MAX ? *count : PY_DICT_CONTEXT_MAX;
  for (u32 i = 0; i < n; i++) {
    if (pairs[2 * i] == first && pairs[2 * i + 1] == second) {
      // A repeated pair jumps to a quarter of its index: from 8 to 2, with pairs 2 to 7 moving
      // back by one. Each pair takes two words, hence the 8 bytes. The count does not change.
      u32 to = i / 4;
      memmove(pairs + 2 * (to + 1), pairs + 2 * to, (size_t)(i - to) * 8);
      pairs[2 * to] = first;
      pairs[2 * to + 1] = second;
      return 1;
    }
  }
  // A new pair goes in three quarters of the way down: with 8 pairs it becomes index 6 and the old
  // 6 and 7 move to 7 and 8. In an empty list it becomes index 0.
  u32 to = 3 * n / 4;
  // In a full list the last pair is left out of the move and overwritten, so the count stays at
  // PY_DICT_CONTEXT_MAX.
  u32 kept = n < PY_DICT_CONTEXT_MAX ? n : PY_DICT_CONTEXT_MAX - 1;
  memmove(pairs + 2 * (to + 1), pairs + 2 * to, (size_t)(kept - to) * 8);
  pairs[2 * to] = first;
  pairs[2 * to + 1] = second;
  *count = kept + 1;
  return 1;
}
