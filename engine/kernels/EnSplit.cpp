/*
** English splitter. See EnSplit.h for what it does and the memory it
** uses; the comments here say why the steps are as they are.
*/
#include "EnSplit.h"

#include <string.h>

#include "KQInstSize.h"

/* Past the end of the text: the remaining cost of a position k keys
** beyond it, and what a sentence pays for a last word ending there. */
#define EN_SPLIT_PAST_DIST 20u
#define EN_SPLIT_PAST_STEP 10u
// Both ways of pricing an overrun agree: ending one key past the text costs 20 + 10 * 1 = 30 as a
// distance and 30 + 10 * 0 = 30 as a surcharge, two keys past costs 40 either way. Change these
// values together, or a sentence's heap key no longer matches what it pays once taken out.
#define EN_SPLIT_PAST_COST 30u

static u32 EnSplit_Pte_Round8(u32 n) { return (n + 7u) & ~7u; }

// Never 0, since the heap size below is this times 256 minus 1 and would wrap to 0xFFFFFFFF.
static u32 EnSplit_Pte_InputMax(u32 level) {
  const u32 n = KQInstSize_GetInputMaxLen(level);
  return n ? n : 1u;
}
static u32 EnSplit_Pte_HeapMax(u32 level) { return EnSplit_Pte_InputMax(level) * 256u - 1u; }
// Clamped before squaring. At least 1 results, so the root entry that a reset writes at index 0
// has its place.
static u32 EnSplit_Pte_HistoryMax(u32 level) {
  u32 n = EnSplit_Pte_InputMax(level);
  if (n > EN_SPLIT_POSITIONS) n = EN_SPLIT_POSITIONS;
  return n * n;
}

// Three parts, each rounded up to 8 bytes: the record, the heap's sentences, the history.
// EnSplit_Initialize walks the same parts in the same order, so a change here must be made there
// too.
u32 EnSplit_GetInstanceSize(u32 level) {
  return EnSplit_Pte_Round8((u32)sizeof(_EN_SPLIT)) +
         EnSplit_Pte_Round8((EnSplit_Pte_HeapMax(level) + 2u) * (u32)sizeof(_EN_SENTENCE)) +
         EnSplit_Pte_Round8(EnSplit_Pte_HistoryMax(level) * (u32)sizeof(_EN_SENTENCE));
}

/* ---- Words and positions ---- */

static const _EN_RESULT *EnSplit_Pte_Word(const _EN_SPLIT *s, u32 start, u32 word) {
  // Null for a start or word index out of range; the callers test for it instead of checking
  // indices themselves.
  if (start >= EN_SPLIT_POSITIONS || word >= s->aStarts[start].nCount) return nullptr;
  return &s->aStarts[start].aWords[word];
}

/* Remaining cost from a position; positions past the text are not stored. */
static u32 EnSplit_Pte_Dist(const _EN_SPLIT *s, u32 pos) {
  if (pos == s->nLength) return 0;
  // Must come before the array read, because a word can end beyond the last stored position.
  if (pos > s->nLength) return EN_SPLIT_PAST_DIST + EN_SPLIT_PAST_STEP * (pos - s->nLength);
  return s->aDist[pos];
}

// Cost so far, with the last word's own cost already in it, plus the remaining cost from where
// that word ends. The sum is 64 bits wide so that a large cost plus EN_SPLIT_UNREACHED cannot wrap
// and look cheap.
static u64 EnSplit_Pte_Key(const _EN_SPLIT *s, const _EN_SENTENCE *e) {
  const _EN_RESULT *w = EnSplit_Pte_Word(s, e->nStart, e->nWord);
  const u32 d = w ? EnSplit_Pte_Dist(s, w->nEnd) : EN_SPLIT_UNREACHED;
  return (u64)e->nCost + d;
}

/* The sentence heap: the lowest cost + remaining cost at the root. */
static int EnSplit_Pte_CompareSentence(const void *a, const void *b, const void *ctx) {
  const _EN_SPLIT *s = (const _EN_SPLIT *)ctx;
  const u64 ka = EnSplit_Pte_Key(s, (const _EN_SENTENCE *)a);
  const u64 kb = EnSplit_Pte_Key(s, (const _EN_SENTENCE *)b);
  // The sign is turned round: the smaller key compares as the greater item. The keys read aDist,
  // so the distances must be final before the first sentence is pushed.
  return ka < kb ? 1 : ka > kb ? -1 : 0;
}

static bool EnSplit_Pte_HasDotAt(const u8 *text, u32 n) {
  for (u32 i = 0; i < n; i++)
    if (text[i] == '.' || text[i] == '@') return true;
  return false;
}

static bool EnSplit_Pte_IsCapital(u8 c) { return c >= 'A' && c <= 'Z'; }
static bool EnSplit_Pte_IsSmall(u8 c) { return c >= 'a' && c <= 'z'; }

/* ---- Lifecycle ---- */

void EnSplit_Reset(_EN_SPLIT *pSplit) {
  // Only counts and flags are cleared for the starts; their words and the distances keep old
  // values, which the zero counts put out of reach.
  if (!pSplit) return;
  _EN_SPLIT *s = pSplit;
  s->nLength = 0;
  s->aText[0] = 0;
  memset(s->aAttrs, 0, sizeof s->aAttrs);
  s->nUser = 0;
  s->bUserDone = 0;
  s->nWhole = 0;
  for (u32 p = 0; p < EN_SPLIT_POSITIONS; p++) {
    s->aStarts[p].nCount = 0;
    s->aStarts[p].nLongest = 0;
  }
  EnHeap_Reset(&s->stHeap);
  // Entry 0 is the root and no real sentence: parent 0 means "first word", and walks along a chain
  // stop there. Real entries therefore begin at 1.
  s->pHistory[0] = {0, 0, 0, 0};
  s->nHistory = 1;
  s->nComplete = 0;
  s->nNodes = 1;
  memset(s->aVisits, 0, sizeof s->aVisits);
  s->nCase = EN_CASE_LOWER;
  // Nothing to extend until a search has pushed its first words and clears this again.
  s->bDone = 1;
  s->bSplit = 0;
  s->bDotAt = 0;
  s->nWholeTaken = s->nSentTaken = s->nUserTaken = 0;
  s->nFixed = 0;
}

_EN_SPLIT *EnSplit_Initialize(void *pMemory, u32 size, u32 level, const _EN_SPLIT_OWNER *pOwner) {
  if (!pMemory || !pOwner || size < EnSplit_GetInstanceSize(level)) return nullptr;
  // Clears the needed size only, not the whole of a larger block.
  memset(pMemory, 0, EnSplit_GetInstanceSize(level));
  _EN_SPLIT *s = (_EN_SPLIT *)pMemory;
  s->pOwner = pOwner;
  u8 *tail = (u8 *)pMemory + EnSplit_Pte_Round8((u32)sizeof(_EN_SPLIT));
  const u32 heapMax = EnSplit_Pte_HeapMax(level);
  // The splitter itself is handed over as the compare function's context, which needs it to look
  // up words and distances.
  EnHeap_Initialize(&s->stHeap, tail, heapMax, sizeof(_EN_SENTENCE), EnSplit_Pte_CompareSentence, s);
  tail += EnSplit_Pte_Round8((heapMax + 2u) * (u32)sizeof(_EN_SENTENCE));
  // Has to be set before the reset below, which writes the root entry through it.
  s->pHistory = (_EN_SENTENCE *)tail;
  s->nHistoryMax = EnSplit_Pte_HistoryMax(level);
  u32 complete = KQInstSize_GetCandMaxNum(level);
  s->nCompleteMax = complete < EN_SPLIT_COMPLETE_MAX ? complete : EN_SPLIT_COMPLETE_MAX;
  EnSplit_Reset(s);
  return s;
}

/* ---- Searching ---- */

u32 EnSplit_GetStringCase(const u8 *text, u32 length) {
  if (!text) return EN_CASE_LOWER;
  u32 capitals = 0, smalls = 0;
  int first = -1; /* the first letter: 1 capital, 0 small */
  for (u32 i = 0; i < length; i++) {
    const bool cap = EnSplit_Pte_IsCapital(text[i]), small = EnSplit_Pte_IsSmall(text[i]);
    capitals += cap;
    smalls += small;
    if (first < 0 && (cap || small)) first = cap ? 1 : 0;
  }
  // "AB" and "3AB" are upper case, but a lone "A" is not: with one capital it falls through to the
  // title case below.
  if (capitals >= 2 && smalls == 0) return EN_CASE_UPPER;
  if (capitals == 0) return EN_CASE_LOWER;
  // Digits and signs don't count, so "Hello" and "3G" are both title case. With a capital first
  // and more capitals beside small letters, as in "HeLlo", the last return applies; "hEllo" is
  // caught by the small first letter.
  if (first == 1 && capitals == 1) return EN_CASE_TITLE;
  if (first == 0) return EN_CASE_MIXED_SMALL;
  return EN_CASE_MIXED_CAPITAL;
}

/* One search of `length` keys from `start` into a result heap. */
static u32 EnSplit_Pte_SearchInto(_EN_SPLIT *s, u32 start, u32 length, u32 mode, _EN_HEAP *heap) {
  const _EN_SPLIT_OWNER *o = s->pOwner;
  // Without a corrector the heap stays empty, so the caller sorts zero results and goes on.
  if (!o->pCorr || length == 0) return 0;
  if (o->nScheme == EN_SCHEME_KEYPAD)
    return EnCorretor_DigitSearchString(o->pCorr, s->aText + start, s->aAttrs + start, (u8)length, mode,
                                        (u8)start, 0, s->nCase, heap);
  // nFixed counts from the start of the text, the search from its own start: with nFixed 4, a
  // search from 1 has 3 fixed keys and one from 4 has none. The keypad search above gets the key
  // attributes instead.
  const u8 fixed = s->nFixed > start ? (u8)(s->nFixed - start) : 0;
  return EnCorretor_SearchString(o->pCorr, s->aText + start, (u8)length, EN_CORRECT_ALL, fixed, mode,
                                 (u8)start, 0, s->nCase, heap);
}

/* Start p's words: those of a fitting length, by length then cost, with
** the length map. The search sorted them cheapest first, so a stable
** insertion by length keeps the cost order within a length. */
static void EnSplit_Pte_FillStart(_EN_SPLIT *s, u32 p, u32 found) {
  // Works in place: kept words move to the front of the same array. The write position n never
  // passes the read position i, so no unread word is overwritten.
  _EN_SPLIT_START *st = &s->aStarts[p];
  u32 n = 0;
  for (u32 i = 0; i < found; i++) {
    // A copy, because the shifting below may write over slot i.
    const _EN_RESULT r = st->aWords[i];
    /* A word's end is the walk's (mod 256); one that does not lie after p,
    ** or runs longer than the map holds, cannot be placed. */
    if (r.nEnd <= p || r.nEnd - p > EN_SPLIT_WORD_MAX) continue;
    const u32 len = r.nEnd - p;
    u32 j = n;
    // Strictly longer words move back; equal lengths stay put, which is what keeps the cheaper one
    // in front.
    while (j > 0 && (u32)(st->aWords[j - 1].nEnd - p) > len) {
      st->aWords[j] = st->aWords[j - 1];
      j--;
    }
    st->aWords[j] = r;
    n++;
  }
  st->nCount = (u8)n;
  // The list is sorted by length, so the last word is the longest.
  st->nLongest = n ? (u8)(st->aWords[n - 1].nEnd - p) : 0;
  u32 w = 0;
  // aLengthMap[e] becomes the number of words at most e long, which is also the index of the first
  // longer one. Lengths 1, 1, 3 give 0, 2, 2, 3: words of length 3 begin at aLengthMap[2] = 2.
  for (u32 e = 0; e < EN_SPLIT_LENGTHS; e++) {
    while (w < n && (u32)(st->aWords[w].nEnd - p) <= e) w++;
    st->aLengthMap[e] = (u8)w;
  }
}

/* The cheapest word of start p exactly `len` long, or null. */
static const _EN_RESULT *EnSplit_Pte_WordOfLength(const _EN_SPLIT *s, u32 p, u32 len) {
  if (len == 0 || len > EN_SPLIT_WORD_MAX) return nullptr;
  const _EN_SPLIT_START *st = &s->aStarts[p];
  // Equal counts for len - 1 and len mean that no word has exactly this length.
  if (st->aLengthMap[len - 1] == st->aLengthMap[len]) return nullptr;
  return &st->aWords[st->aLengthMap[len - 1]];
}

// Shortest paths run backwards, from the end of the text to each start, with words as the edges.
// The result, aDist, is the estimate that orders the sentence heap. Needs the words and length
// maps of all starts filled in first.
void EnSplit_Djikstra(_EN_SPLIT *pSplit) {
  if (!pSplit) return;
  _EN_SPLIT *s = pSplit;
  const u32 n = s->nLength;
  bool settled[EN_SPLIT_POSITIONS];
  for (u32 p = 0; p < EN_SPLIT_POSITIONS; p++) {
    s->aDist[p] = EN_SPLIT_UNREACHED;
    settled[p] = false;
  }
  // Leaves every position unreached, since the end itself would have no slot in aDist.
  if (n >= EN_SPLIT_POSITIONS) return;
  s->aDist[n] = 0;
  settled[n] = true;
  /* A start whose words reach the end: the shortest of them (the cheapest
  ** of that length) finishes the sentence. */
  u32 furthest = 0;
  // Starts further from the end than the longest word can't reach it in one step; the limit also
  // keeps the map index below in range.
  for (u32 p = n > EN_SPLIT_WORD_MAX ? n - EN_SPLIT_WORD_MAX : 0; p < n; p++) {
    const _EN_SPLIT_START *st = &s->aStarts[p];
    if (st->nLongest < n - p) continue;
    // aLengthMap[n - p - 1] counts the words too short to reach the end, so it is the index of the
    // first that does. The nLongest test above guarantees there is one.
    s->aDist[p] = st->aWords[st->aLengthMap[n - p - 1]].nCost;
  }
  for (u32 p = 0; p < n; p++)
    if (s->aStarts[p].nCount) furthest = p + 1;
  // Each round settles one start, and only starts with words can get a distance, so rounds beyond
  // the last such start would find nothing.
  for (u32 round = 0; round < furthest; round++) {
    u32 q = EN_SPLIT_POSITIONS;
    for (u32 p = 0; p < n; p++)
      if (!settled[p] && s->aDist[p] != EN_SPLIT_UNREACHED &&
          (q == EN_SPLIT_POSITIONS || s->aDist[p] < s->aDist[q]))
        q = p;
    // The starts still open have no way to the end and stay EN_SPLIT_UNREACHED.
    if (q == EN_SPLIT_POSITIONS) break;
    settled[q] = true;
    for (u32 p = 0; p < q; p++) {
      // The nLongest test is a shortcut that saves the map lookup; it rules nothing out that the
      // lookup would find.
      if (settled[p] || s->aStarts[p].nLongest < q - p) continue;
      const _EN_RESULT *w = EnSplit_Pte_WordOfLength(s, p, q - p);
      if (!w) continue;
      // Summed in 64 bits so the comparison can't be fooled by a wrap; a sum that passes it fits
      // 32 bits again.
      const u64 d = (u64)s->aDist[q] + w->nCost;
      if (d < s->aDist[p]) s->aDist[p] = (u32)d;
    }
  }
}

/* Adds a sentence to the heap unless it is full; false when full. */
static bool EnSplit_Pte_Push(_EN_SPLIT *s, u32 parent, u32 start, u32 word, u32 cost) {
  if (EnHeap_IsFull(&s->stHeap)) return false;
  // The item is written into the free slot behind the last one first; only then is the heap
  // extended over it and put in order.
  _EN_SENTENCE *e = (_EN_SENTENCE *)EnHeap_GetEndPoint(&s->stHeap);
  *e = {parent, (u16)start, (u16)word, cost};
  EnHeap_ExtendItem(&s->stHeap);
  return true;
}

// Stops at the highest value, so an overflowing cost stays the dearest instead of turning into a
// cheap one.
static u32 EnSplit_Pte_SatAdd(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

u32 EnSplit_Search(_EN_SPLIT *pSplit, const u8 *text, const u8 *attrs, u32 length) {
  if (!pSplit) return 0;
  _EN_SPLIT *s = pSplit;
  // Done before the text is looked at, so a null text leaves an empty splitter. The text must not
  // lie in the splitter's own buffer, which this clears.
  EnSplit_Reset(s);
  if (!text) return 0;
  // Longer input is cut. attrs, when given, needs as many entries as the keys kept.
  const u32 n = length < EN_SPLIT_TEXT_MAX ? length : EN_SPLIT_TEXT_MAX;
  memcpy(s->aText, text, n);
  s->aText[n] = 0;
  if (attrs) memcpy(s->aAttrs, attrs, n);
  s->nLength = n;
  s->nNodes = n + 1;
  // Ends as one past the last fixed key, so everything before that key counts as fixed too: fixed,
  // free, fixed, free gives 3.
  for (u32 i = 0; i < n; i++)
    if (s->aAttrs[i] & EN_KEY_FIXED) s->nFixed = (u8)(i + 1);
  s->bDotAt = EnSplit_Pte_HasDotAt(s->aText, n);
  // Has to precede the searches, which pass this case class on to the corrector, just as they use
  // nFixed.
  s->nCase = EnSplit_GetStringCase(s->aText, n);
  const _EN_SPLIT_OWNER *o = s->pOwner;
  const u32 mode = s->bDotAt ? EN_SEARCH_MODE_ADDRESS : EN_SEARCH_MODE_WORD;

  /* The whole string; longer texts than a search looks at get none. */
  u32 steps = 0;
  _EN_HEAP heap;
  EnDATOperator_InitResultHeap(&heap, s->aWhole, EN_SPLIT_WHOLE_MAX);
  if (n <= EN_CORRECT_TEXT_MAX) steps = EnSplit_Pte_SearchInto(s, 0, n, mode, &heap);
  // Sorted cheapest first: the test below takes aWhole[0] as the best word, and
  // EnSplit_PrepareItems hands them out in this order.
  s->nWhole = EnHeap_SortItems(&heap);

  // Under three keys, an address, or enough whole words with a cheap best one: no splitting. bDone
  // is still 1 from the reset, so no sentences are built later either.
  if (n < 3 || s->bDotAt || (s->nWhole >= EN_SPLIT_GOOD_WORDS && s->aWhole[0].nCost < EN_SPLIT_GOOD_COST) ||
      !o->pOp)
    return steps;

  /* The words of every start, the remaining costs, then the seeds. */
  for (u32 p = 0; p < n; p++) {
    // The search runs from p to the end of the text, cut to the length the corrector takes.
    const u32 rest = n - p < EN_CORRECT_TEXT_MAX ? n - p : EN_CORRECT_TEXT_MAX;
    EnDATOperator_InitResultHeap(&heap, s->aStarts[p].aWords, EN_SPLIT_START_WORDS);
    steps = EnSplit_Pte_SatAdd(steps, EnSplit_Pte_SearchInto(s, p, rest, EN_SEARCH_MODE_SPLIT, &heap));
    EnSplit_Pte_FillStart(s, p, EnHeap_SortItems(&heap));
  }
  // Before the pushes below, because the heap orders them by these distances.
  EnSplit_Djikstra(s);
  s->bSplit = 1;
  s->bDone = 0;
  // Every word of start 0 opens a sentence, with the root as parent.
  for (u32 i = 0; i < s->aStarts[0].nCount; i++)
    if (!EnSplit_Pte_Push(s, 0, 0, i, s->aStarts[0].aWords[i].nCost)) break;
  return steps;
}

void EnSplit_SetInputStringWithoutSearch(_EN_SPLIT *pSplit, const u8 *text, u32 length) {
  if (!pSplit) return;
  EnSplit_Reset(pSplit);
  if (!text) return;
  const u32 n = length < EN_SPLIT_TEXT_MAX ? length : EN_SPLIT_TEXT_MAX;
  memcpy(pSplit->aText, text, n);
  pSplit->aText[n] = 0;
  pSplit->nLength = n;
  pSplit->nNodes = n + 1;
  pSplit->bDotAt = EnSplit_Pte_HasDotAt(pSplit->aText, n);
  pSplit->nCase = EnSplit_GetStringCase(pSplit->aText, n);
  // With the whole-word and sentence lists empty after the reset, skipping the user search leaves
  // EnSplit_PrepareItems only the typed item to add.
  pSplit->bUserDone = 1; /* nothing but the typed string */
}

/* The words of a history entry's chain. */
static u32 EnSplit_Pte_WordCount(const _EN_SPLIT *s, u32 index) {
  u32 words = 0;
  while (index != 0 && index < s->nHistory && words < EN_SPLIT_POSITIONS) {
    words++;
    const u32 parent = s->pHistory[index].nParent;
    // Guards the walk: an index that doesn't fall would never reach the root.
    if (parent >= index) break; /* parents always come first */
    index = parent;
  }
  return words;
}

/* Into the complete list by cost, behind equal costs, never before the
** sentences of earlier calls (they may have been handed out). A full list
** keeps the cheapest: a costlier sentence is dropped, a cheaper one drops
** the last entry. */
static bool EnSplit_Pte_AddComplete(_EN_SPLIT *s, u32 index, u32 floor) {
  const u32 cost = s->pHistory[index].nCost;
  u32 at = s->nComplete;
  while (at > floor && s->pHistory[s->aComplete[at - 1]].nCost > cost) at--;
  // The list is full and nothing in it that may be moved is dearer.
  if (at >= s->nCompleteMax) return false;
  u32 last = s->nComplete < s->nCompleteMax ? s->nComplete : s->nCompleteMax - 1;
  // With room for three and costs 10, 20, 40, a new 15 goes to index 1, 20 moves to index 2 and 40
  // drops out.
  for (u32 i = last; i > at; i--) s->aComplete[i] = s->aComplete[i - 1];
  s->aComplete[at] = index;
  if (s->nComplete < s->nCompleteMax) s->nComplete++;
  return true;
}

// Best-first search: takes the sentence with the lowest cost plus remaining cost, records it in
// the history, then either extends it by each word of the next start or enters it as complete.
// Returns after k complete ones with the heap intact, so the next call carries on from there;
// bDone is set when the search is exhausted.
u32 EnSplit_ExtendSentenceResuilt(_EN_SPLIT *pSplit, u32 k) {
  if (!pSplit || pSplit->bDone) return 0;
  _EN_SPLIT *s = pSplit;
  const _EN_SPLIT_OWNER *o = s->pOwner;
  const u32 n = s->nLength, floor = s->nComplete;
  u32 completed = 0;
  while (s->stHeap.nCount > 0 && s->nHistory < s->nHistoryMax) {
    // Copied before the pop, which rearranges the heap's items.
    const _EN_SENTENCE e = *(const _EN_SENTENCE *)EnHeap_GetItem(&s->stHeap, 0);
    EnHeap_PopItem(&s->stHeap);
    // Ends the search for good, not just this sentence: bDone is set behind the loop.
    if (e.nCost > EN_SPLIT_COST_MAX) break;
    const _EN_RESULT *w = EnSplit_Pte_Word(s, e.nStart, e.nWord);
    if (!w) continue;
    const u32 end = w->nEnd;
    u32 cost = e.nCost;
    if (end > n) cost = EnSplit_Pte_SatAdd(cost, EN_SPLIT_PAST_COST + EN_SPLIT_PAST_STEP * (end - n - 1));
    // Taken before the checks below, so sentences dropped there use up history as well. A new
    // entry lies behind its parent, the order the chain walks depend on.
    const u32 h = s->nHistory++;
    s->pHistory[h] = {e.nParent, e.nStart, e.nWord, cost};
    const u32 at = end < n ? end : n; /* ends past the text count at its end */
    if (end < n || e.nParent == 0) {
      // One word covering the whole text is no sentence; the whole-string search deals with those.
      // The visit limit keeps a position that many sentences pass through from being extended
      // without end.
      if (end >= n || s->aVisits[at] >= EN_SPLIT_VISITS) continue;
      s->aVisits[at]++;
      /* A known pair replaces the new word's own mode-2 cost when cheaper. */
      const _EN_SPLIT_START *st = &s->aStarts[end];
      for (u32 i = 0; i < st->nCount; i++) {
        const _EN_RESULT *nw = &st->aWords[i];
        u32 c = EnSplit_Pte_SatAdd(cost, nw->nCost);
        if (o->pBigram && o->pOp && nw->nNode < o->pOp->nNodes) {
          const u32 f = EnDict_Bigram_GetFreq(o->pBigram, w->nNode, nw->nNode);
          const u32 own = o->pOp->pNodes[nw->nNode].nCost2;
          // Swaps own for f and keeps the rest of the word's cost. Cost 100, word 50, own 40, pair
          // 15: c goes from 150 to 125. The test c >= own keeps the subtraction from going below
          // zero.
          if (f != 0 && f < nw->nCost && f < own && c >= own) c = c + f - own;
        }
        if (!EnSplit_Pte_Push(s, h, end, i, c)) break;
      }
      continue;
    }
    if (s->aVisits[at] < 0xFFFF) s->aVisits[at]++;
    // At least 2 here, as single words were dropped above. A sentence of three words pays the
    // penalty twice.
    const u32 words = EnSplit_Pte_WordCount(s, h);
    // Written to the history first, because EnSplit_Pte_AddComplete sorts by the cost stored
    // there.
    s->pHistory[h].nCost = EnSplit_Pte_SatAdd(cost, EN_SPLIT_WORD_PENALTY * (words - 1));
    if (!EnSplit_Pte_AddComplete(s, h, floor)) continue;
    if (++completed >= k) return completed;
  }
  s->bDone = 1;
  return completed;
}

/* ---- Candidates ---- */

static void EnSplit_Pte_AdaptCase(u32 caseClass, u8 *text, u32 n) {
  // Small and mixed-small input change nothing, so the word keeps its stored form. Only ASCII
  // letters are touched.
  if (caseClass == EN_CASE_UPPER) {
    for (u32 i = 0; i < n; i++)
      if (EnSplit_Pte_IsSmall(text[i])) text[i] = (u8)(text[i] - 'a' + 'A');
  } else if ((caseClass == EN_CASE_TITLE || caseClass == EN_CASE_MIXED_CAPITAL) && n > 0 &&
             EnSplit_Pte_IsSmall(text[0])) {
    text[0] = (u8)(text[0] - 'a' + 'A');
  }
}

u8 EnSplit_GetSentencePhraseString(const _EN_SPLIT *pSplit, u32 index, u8 *pOut, u8 max) {
  if (!pSplit || !pOut || max == 0) return 0;
  const _EN_SPLIT *s = pSplit;
  const _EN_SPLIT_OWNER *o = s->pOwner;
  pOut[0] = 0;
  if (index == 0 || index >= s->nHistory || !o->pOp) return 0;
  u32 nodes[EN_SPLIT_POSITIONS], words = 0;
  // The chain runs from the last word to the first; the nodes are collected in that order and
  // written out backwards below.
  for (u32 i = index; i != 0 && words < EN_SPLIT_POSITIONS;) {
    const _EN_RESULT *w = EnSplit_Pte_Word(s, s->pHistory[i].nStart, s->pHistory[i].nWord);
    if (!w) return 0;
    nodes[words++] = w->nNode;
    const u32 parent = s->pHistory[i].nParent;
    if (parent >= i) break;
    i = parent;
  }
  u32 n = 0;
  u8 word[EN_WALK_DEPTH + 1];
  for (u32 i = words; i-- > 0;) {
    const u8 len = EnDATOperator_DAT_GetNodeString(o->pOp, nodes[i], word, sizeof word);
    const u32 need = len + (n ? 1u : 0u);
    // Room for the space, the word and the closing zero, or the text ends with the previous word.
    // With max 8, "good day" needs 9 bytes and comes out as "good".
    if (n + need + 1 > max) break;
    if (n) pOut[n++] = ' ';
    memcpy(pOut + n, word, len);
    n += len;
  }
  pOut[n] = 0;
  return (u8)n;
}

u32 EnSplit_GetSentenceLastWordId(const _EN_SPLIT *pSplit, u32 index) {
  // 0 is the answer for the root, an unknown index or a missing word.
  if (!pSplit || index == 0 || index >= pSplit->nHistory) return 0;
  const _EN_SENTENCE *e = &pSplit->pHistory[index];
  const _EN_RESULT *w = EnSplit_Pte_Word(pSplit, e->nStart, e->nWord);
  return w ? w->nNode : 0;
}

u8 EnSplit_GetPhrase(const _EN_SPLIT *pSplit, u32 kind, u32 id, u8 *pOut, u8 max) {
  if (!pSplit || !pOut || max == 0) return 0;
  const _EN_SPLIT *s = pSplit;
  const _EN_SPLIT_OWNER *o = s->pOwner;
  pOut[0] = 0;
  u32 n = 0;
  switch (kind) {
    case EN_KIND_TYPED:
      n = s->nLength < (u32)max - 1 ? s->nLength : (u32)max - 1;
      memcpy(pOut, s->aText, n);
      break;
    case EN_KIND_USER:
      // One byte less than the buffer, kept for the zero written at the end. User words keep their
      // own case, unlike dictionary words and sentences.
      if (o->pUser && o->pUser->pBlock) n = EnDict_User_GetPhrase(o->pUser, id, pOut, (u8)(max - 1));
      break;
    case EN_KIND_WORD:
    case EN_KIND_FOLLOW:
      if (o->pOp) n = EnDATOperator_DAT_GetNodeString(o->pOp, id, pOut, max);
      EnSplit_Pte_AdaptCase(s->nCase, pOut, n);
      break;
    case EN_KIND_SENTENCE:
      n = EnSplit_GetSentencePhraseString(s, id, pOut, max);
      EnSplit_Pte_AdaptCase(s->nCase, pOut, n);
      break;
    default:
      break;
  }
  pOut[n] = 0;
  return (u8)n;
}

void EnSplit_Asn_Prepare(_EN_SPLIT *pSplit) {
  // Following words go through the same case step as dictionary words; this class makes it leave
  // them as stored, whatever case was typed before.
  if (pSplit) pSplit->nCase = EN_CASE_LOWER;
}

static _EN_CAND_ITEM *EnSplit_Pte_Item(const _EN_SPLIT *s, u16 i) {
  return (_EN_CAND_ITEM *)KQCand_GetItemPtr(s->pOwner->pCand, i);
}

u32 EnSplit_Cand_AppendItem(_EN_SPLIT *pSplit, const _EN_CAND_ITEM *pItem) {
  if (!pSplit || !pItem || !pSplit->pOwner->pCand) return 0;
  _EN_SPLIT *s = pSplit;
  _KQ_CAND *cand = s->pOwner->pCand;
  const u32 kind = pItem->nKind;
  // Added without a look for duplicates.
  if (kind == EN_KIND_TYPED || kind == EN_KIND_FOLLOW) return KQCand_AppendItem(cand, pItem, sizeof *pItem);
  u8 text[EN_WALK_DEPTH + 2], other[EN_WALK_DEPTH + 2];
  const u8 n = EnSplit_GetPhrase(s, kind, pItem->nId, text, sizeof text);
  if ((kind == EN_KIND_USER || kind == EN_KIND_WORD) && n == s->nLength && memcmp(text, s->aText, n) == 0) {
    /* The typed string itself: a user word stands in for it, a
    ** dictionary word only tells it its node. */
    _EN_CAND_ITEM *first = cand->nCount ? EnSplit_Pte_Item(s, 0) : nullptr;
    // The first item still counts as typed after it got a node, so a user word arriving later can
    // replace it.
    if (first && first->nKind == EN_KIND_TYPED) {
      if (kind == EN_KIND_USER)
        *first = *pItem;
      else
        first->nId = pItem->nId;
    }
    // Not a new item, so the caller doesn't count it.
    return 0;
  }
  // Slot 0 is left out: it holds the typed text, compared above. Sentences are held against
  // sentences and user words, other kinds against all but sentences.
  for (u16 i = 1; i < cand->nCount; i++) {
    const _EN_CAND_ITEM *c = EnSplit_Pte_Item(s, i);
    const bool comparable = kind == EN_KIND_SENTENCE
                                ? (c->nKind == EN_KIND_SENTENCE || c->nKind == EN_KIND_USER)
                                : c->nKind != EN_KIND_SENTENCE;
    if (!comparable) continue;
    const u8 m = EnSplit_GetPhrase(s, c->nKind, c->nId, other, sizeof other);
    if (m == n && memcmp(text, other, n) == 0) return 0;
  }
  return KQCand_AppendItem(cand, pItem, sizeof *pItem);
}

/* The user's words for the typed text, once per text: without '.' or '@'
** when the text has them; by distance, then id (distance 0) or length. */
static void EnSplit_Pte_SearchUser(_EN_SPLIT *s) {
  // Set before the early return, so a text without user words isn't searched again for each page.
  s->bUserDone = 1;
  s->nUser = 0;
  _EN_USER_DICT *user = s->pOwner->pUser;
  if (!user || !user->pBlock || s->nLength == 0 || s->nLength > EN_USER_WORD_MAX) return;
  _EN_USER_RESULT found[EN_SPLIT_USER_MAX];
  const u32 count = EnDict_User_SearchItem(user, found, EN_SPLIT_USER_MAX, s->aText, (u8)s->nLength);
  for (u32 i = 0; i < count && i < EN_SPLIT_USER_MAX; i++) {
    const _EN_USER_RESULT r = found[i];
    if (s->bDotAt) {
      u8 word[EN_USER_WORD_MAX + 1];
      const u8 len = EnDict_User_GetPhrase(user, r.nId, word, EN_USER_WORD_MAX);
      if (!EnSplit_Pte_HasDotAt(word, len)) continue;
    }
    u32 j = s->nUser;
    while (j > 0) {
      const _EN_USER_RESULT &q = s->aUser[j - 1];
      bool after = q.nDistance > r.nDistance;
      // At distance 0 the lower id goes first, otherwise the shorter word; full ties keep the
      // order they were found in.
      if (q.nDistance == r.nDistance) after = r.nDistance == 0 ? q.nId > r.nId : q.nLength > r.nLength;
      if (!after) break;
      s->aUser[j] = s->aUser[j - 1];
      j--;
    }
    s->aUser[j] = r;
    s->nUser++;
  }
}

/* A user word's merge cost: nothing for a word that begins with the typed
** text, else dearer the further it is and the later it stands. */
static u32 EnSplit_Pte_UserCost(const _EN_SPLIT *s, const _EN_USER_RESULT *r) {
  if (r->nDistance == 0) return 0;
  const u32 base = s->nLength < 5 ? 255u : 20u * s->nLength + 175u;
  const u32 index = r->nId & 0xFFFFu;
  // For 4 keys at distance 1, base 255 less 300 / 3 gives 155: the cost is 155 at index 0 and 310
  // at index 512. At most 100 is taken off the base, so it can't go below zero.
  return (index + 512u) * (base - 300u / (r->nDistance + 2u)) / 512u;
}

// Merges three lists, each already in order, by repeatedly taking the cheapest head. The taken
// counters live in the splitter, so the next page goes on where this one stopped. Returns fewer
// than n when the lists run out or the candidate store is full.
u16 EnSplit_PrepareItems(_EN_SPLIT *pSplit, u16 n) {
  if (!pSplit || !pSplit->pOwner->pCand) return 0;
  _EN_SPLIT *s = pSplit;
  _KQ_CAND *cand = s->pOwner->pCand;
  u16 added = 0;
  if (cand->nCount == 0) {
    const _EN_CAND_ITEM typed = {EN_KIND_TYPED, 0, 0};
    if (!KQCand_AppendItem(cand, &typed, sizeof typed)) return 0;
    added++;
  }
  if (!s->bUserDone) EnSplit_Pte_SearchUser(s);
  enum { kNone, kUser, kWhole, kSentence };
  while (added < n && cand->nCount < cand->nCapacity) {
    u32 pick = kNone, best = 0;
    if (s->nUserTaken < s->nUser) {
      pick = kUser;
      best = EnSplit_Pte_UserCost(s, &s->aUser[s->nUserTaken]);
    }
    // A user word at cost 0 can't be beaten, so the other lists aren't looked at. On equal costs
    // the earlier list wins: user, whole word, sentence.
    if (pick != kUser || best != 0) {
      if (s->nWholeTaken < s->nWhole && (pick == kNone || s->aWhole[s->nWholeTaken].nCost < best)) {
        pick = kWhole;
        best = s->aWhole[s->nWholeTaken].nCost;
      }
      const bool alone = pick == kNone;
      // Keeps sentences to about one in five: the first may come at once, the second needs 4
      // candidates before it, the third 9. With no other list left, two may follow directly.
      const bool room = s->nSentTaken <= (cand->nCount + 1u) / 5u || (alone && s->nSentTaken < 2);
      // Sentences are built only when one may be placed and none is waiting, so unread pages cost
      // no search.
      if (room && s->nSentTaken >= s->nComplete && !s->bDone) EnSplit_ExtendSentenceResuilt(s, EN_SPLIT_GROW);
      if (room && s->nSentTaken < s->nComplete) {
        const u32 c = s->pHistory[s->aComplete[s->nSentTaken]].nCost;
        if (alone || c < best) {
          pick = kSentence;
          best = c;
        }
      }
    }
    _EN_CAND_ITEM item = {0, 0, 0};
    if (pick == kUser) {
      item = {EN_KIND_USER, s->aUser[s->nUserTaken++].nId, best};
    } else if (pick == kWhole) {
      item = {EN_KIND_WORD, s->aWhole[s->nWholeTaken++].nNode, best};
    } else if (pick == kSentence) {
      item = {EN_KIND_SENTENCE, s->aComplete[s->nSentTaken++], best};
    } else {
      break;
    }
    // A refused duplicate isn't counted, but its counter has moved on already, so the loop still
    // comes to an end.
    if (EnSplit_Cand_AppendItem(s, &item)) added++;
  }
  return added;
}
