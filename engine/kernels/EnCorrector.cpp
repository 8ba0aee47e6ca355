/*
** English corrector: alternative lists, the edited variants of a typed
** string and the keypad search, each walked by EnDATOperator.
*/
#include "EnCorrector.h"

#include <string.h>

/* Costs of a letter read as its keyboard neighbour. */
#define EN_NEIGHBOUR_ROW_COST 120u   /* beside it on its row */
#define EN_NEIGHBOUR_TOUCH_COST 180u /* touching it above or below */
/* First-position costs of the variants. */
#define EN_SWAP_COST 120u
#define EN_DELETE_OTHER_COST 150u /* taking out an apostrophe, a hyphen or a digit */
#define EN_DOUBLED_DISCOUNT 30u   /* taking out a letter typed twice */
#define EN_NO_COST 255u           /* not listed */
#define EN_NO_POSITION 0xFFFFFFFFu

/* ---- Tables ---- */

struct _EN_TYPE_COR {
  u8 a[26 * 26]; /* row typed letter, column the word's letter */
};

/* QWERTY: keys beside each other on a row are 2 apart; a home-row key at
** column c touches top-row columns c and c + 1 and bottom-row columns c - 1
** and c, which makes the table symmetric. */
static constexpr _EN_TYPE_COR EnCorrector_Pte_Neighbours() {
  const char *const rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  _EN_TYPE_COR t{};
  auto length = [](const char *s) {
    int n = 0;
    while (s[n]) n++;
    return n;
  };
  auto put = [&](char typed, int row, int column, u8 v) {
    if (column >= 0 && column < length(rows[row])) t.a[(typed - 'a') * 26 + (rows[row][column] - 'a')] = v;
  };
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < length(rows[r]); c++) {
      const char key = rows[r][c];
      put(key, r, c - 1, 2);
      put(key, r, c + 1, 2);
      if (r == 1) {
        put(key, 0, c, 1);
        put(key, 0, c + 1, 1);
        put(key, 2, c - 1, 1);
        put(key, 2, c, 1);
      } else {
        const int home = 1, from = r == 0 ? c - 1 : c;
        put(key, home, from, 1);
        put(key, home, from + 1, 1);
      }
    }
  }
  return t;
}

static constexpr _EN_TYPE_COR pTypeCorData = EnCorrector_Pte_Neighbours();

struct _EN_CONTRACTION {
  const char *szText;
  u8 nApostrophe; /* prefixes: where it goes; suffixes: how far into the suffix */
};

/* The keypad letters, the contractions typed without their apostrophe, and
** the cost of the other case by case class on the keypad. */
static const struct {
  const char *aszLetters[10];
  _EN_CONTRACTION aPrefix[5];
  _EN_CONTRACTION aSuffix[5];
  u8 aCaseCost[5];
} pDigitKeyboard = {
    {"", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"},
    {{"Im", 1}, {"im", 1}, {"oclock", 1}, {"youre", 3}, {"Youre", 3}},
    {{"s", 0}, {"ll", 0}, {"nt", 1}, {"ve", 0}, {"d", 0}},
    {0, 0, 10, 60, 60},
};

static bool EnCorrector_Pte_IsSmall(u8 c) { return c >= 'a' && c <= 'z'; }
static bool EnCorrector_Pte_IsCapital(u8 c) { return c >= 'A' && c <= 'Z'; }
static bool EnCorrector_Pte_IsLetter(u8 c) {
  return EnCorrector_Pte_IsSmall(c) || EnCorrector_Pte_IsCapital(c);
}
static u32 EnCorrector_Pte_LetterIndex(u8 c) {
  return EnCorrector_Pte_IsSmall(c) ? (u32)(c - 'a') : (u32)(c - 'A');
}

/* ---- Lifecycle ---- */

u32 EnCorrector_GetInstanceSize(void) { return EN_CORRECTOR_SIZE; }
u32 EnCorrector_GetItemBufferSize(void) { return EN_CORRECTOR_BUFFER_SIZE; }

_EN_CORRECTOR *EnCorrector_Initialize(void *pMemory, _EN_DAT_OPERATOR *pOwner) {
  if (!pMemory) return nullptr;
  _EN_CORRECTOR *c = (_EN_CORRECTOR *)pMemory;
  memset(c, 0, sizeof *c);
  c->pOperator = pOwner;
  return c;
}

void EnCorrector_AddDictData(_EN_CORRECTOR *pCorr, const u8 *pCorrection) {
  if (pCorr) pCorr->pCorrection = pCorrection;
}

const u8 *EnCorrector_GetTypeCorData(void) { return pTypeCorData.a; }

/* ---- Alternative lists ---- */

static void EnCorrector_Pte_Begin(_EN_CORRECTOR *c) {
  _EN_CORRECTOR_LISTS *l = &c->stLists;
  l->stInput.nLength = 0;
  l->stInput.pCounts = l->aCounts;
  l->stInput.ppItems = l->apItems;
  c->nItems = 0;
}

/* Opens the next position's list; false when every position is taken. */
static bool EnCorrector_Pte_Open(_EN_CORRECTOR *c) {
  _EN_CORRECTOR_LISTS *l = &c->stLists;
  const u64 i = l->stInput.nLength;
  if (i >= EN_CORRECT_POSITIONS) return false;
  l->apItems[i] = &l->aItems[c->nItems];
  l->aCounts[i] = 0;
  l->stInput.nLength = i + 1;
  return true;
}

static void EnCorrector_Pte_Push(_EN_CORRECTOR *c, u32 code, u32 cost) {
  _EN_CORRECTOR_LISTS *l = &c->stLists;
  /* Never taken: a position lists at most 27 items (asserted in the header). */
  if (cost >= EN_NO_COST || c->nItems >= sizeof l->aItems / sizeof l->aItems[0]) return;
  _EN_ALT_ITEM *it = &l->aItems[c->nItems++];
  it->nCost = cost;
  it->nCode = (u8)code;
  it->aReserved[0] = it->aReserved[1] = it->aReserved[2] = 0;
  l->aCounts[l->stInput.nLength - 1]++;
}

static u32 EnCorrector_Pte_CaseCost(u32 caseClass, u64 position) {
  switch (caseClass) {
    case EN_CASE_TITLE:
      return 10;
    case EN_CASE_MIXED_CAPITAL:
      return position == 0 ? 10 : 60;
    case EN_CASE_MIXED_SMALL:
      return 60;
    default:
      return 0;
  }
}

/* The cost of reading typed letter i as letter j from the data and the
** keyboard, EN_NO_COST when neither allows it. */
static u32 EnCorrector_Pte_ReadAs(const _EN_CORRECTOR *c, u32 flags, u32 i, u32 j) {
  u32 cost = EN_NO_COST;
  if ((flags & EN_CORRECT_SUBSTITUTE) && c->pCorrection) {
    const u8 s = c->pCorrection[EnLayout_ReplaceAt(i, j)];
    if (s < EN_CORRECTION_NONE) cost = s;
  }
  if (flags & EN_CORRECT_NEIGHBOUR) {
    const u8 k = pTypeCorData.a[i * 26 + j];
    const u32 v = k == 2 ? EN_NEIGHBOUR_ROW_COST : k == 1 ? EN_NEIGHBOUR_TOUCH_COST : EN_NO_COST;
    if (v < cost) cost = v;
  }
  return cost;
}

/* The list of one typed character at the next position. Flags 0: the
** character alone; any flag: a letter and its other case; flags 1 and 16:
** other small letters too, where the string has 3 characters or more, past
** its first position and the settled keys, for a small letter or a string
** in capitals. Characters without a code get no list. */
static void EnCorrector_Pte_PutChar(_EN_CORRECTOR *c, u8 ch, u32 flags, u32 caseClass, u32 firstCost,
                                    bool correctable, u32 textLength) {
  const u8 code = EnLayout_Code(ch);
  if (code == 0) return;
  const u64 position = c->stLists.stInput.nLength;
  if (!EnCorrector_Pte_Open(c)) return;
  const u32 base = position == 0 ? firstCost : 0;
  if (!EnCorrector_Pte_IsLetter(ch)) {
    EnCorrector_Pte_Push(c, code, base);
    return;
  }
  const u32 letter = EnCorrector_Pte_LetterIndex(ch);
  const bool small = EnCorrector_Pte_IsSmall(ch);
  const u32 other = small ? EN_CODE_UPPER + letter : EN_CODE_LOWER + letter;
  const u32 otherCost = flags ? base + EnCorrector_Pte_CaseCost(caseClass, position) : EN_NO_COST;
  const bool substitute = (flags & (EN_CORRECT_SUBSTITUTE | EN_CORRECT_NEIGHBOUR)) && textLength >= 3 &&
                          position > 0 && correctable && (small || caseClass == EN_CASE_UPPER);
  if (!substitute) {
    /* The letter and its other case; small letters have the lower codes.
    ** Most lists of the variants are these. */
    EnCorrector_Pte_Push(c, code < other ? code : other, code < other ? base : otherCost);
    EnCorrector_Pte_Push(c, code < other ? other : code, code < other ? otherCost : base);
    return;
  }
  /* Small letters in code order, each the typed letter, its small form or
  ** another letter read in its place; then the capital. */
  for (u32 j = 0; j < 26; j++) {
    u32 v = EN_NO_COST;
    if (EN_CODE_LOWER + j == code)
      v = base;
    else if (EN_CODE_LOWER + j == other)
      v = otherCost;
    else {
      v = EnCorrector_Pte_ReadAs(c, flags, letter, j);
      if (v == 0) v = EN_NO_COST;
    }
    EnCorrector_Pte_Push(c, EN_CODE_LOWER + j, v);
  }
  EnCorrector_Pte_Push(c, small ? other : code, small ? otherCost : base);
}

/* Every letter that may be missing, at its cost, in the typed string's
** case. */
static void EnCorrector_Pte_PutInsertions(_EN_CORRECTOR *c, u32 caseClass) {
  if (!EnCorrector_Pte_Open(c)) return;
  const u32 first = caseClass == EN_CASE_UPPER ? EN_CODE_UPPER : EN_CODE_LOWER;
  for (u32 j = 0; j < 26; j++) EnCorrector_Pte_Push(c, first + j, c->pCorrection[EN_CORRECTION_INSERT + j]);
}

static bool EnCorrector_Pte_CanInsert(const _EN_CORRECTOR *c) {
  if (!c->pCorrection) return false;
  for (u32 j = 0; j < 26; j++)
    if (c->pCorrection[EN_CORRECTION_INSERT + j] < EN_NO_COST) return true;
  return false;
}

/* The lists of a text of n characters, the insertion list before character
** insertAt (EN_NO_POSITION: none); keys before `fixed` take no
** substitutions. */
static const _EN_SEARCH_INPUT *EnCorrector_Pte_Build(_EN_CORRECTOR *c, const u8 *text, u32 n, u32 flags,
                                                     u32 caseClass, u32 firstCost, u32 fixed, u32 insertAt) {
  EnCorrector_Pte_Begin(c);
  for (u32 t = 0; t < n && text[t]; t++) {
    if (t == insertAt) EnCorrector_Pte_PutInsertions(c, caseClass);
    EnCorrector_Pte_PutChar(c, text[t], flags, caseClass, firstCost, t >= fixed, n);
  }
  return &c->stLists.stInput;
}

const _EN_SEARCH_INPUT *EnCorretor_GetSearchItem(_EN_CORRECTOR *pCorr, const u8 *text, u8 length, u32 flags,
                                                 u32 caseClass, u8 firstCost) {
  if (!pCorr || !text) return nullptr;
  return EnCorrector_Pte_Build(pCorr, text, length, flags, caseClass, firstCost, 0, EN_NO_POSITION);
}

/* ---- Corrected search ---- */

static u32 EnCorrector_Pte_Walk(_EN_CORRECTOR *c, const _EN_SEARCH_INPUT *in, u32 mode, u8 tag, u32 endAdjust,
                                u32 minDepth, u32 steps) {
  const u32 k = minDepth > 0xFF ? 0xFF : minDepth;
  return EnDATOperator_AddSteps(
      steps, EnDATOperator_Search_StartItem(c->pOperator, mode, tag, endAdjust, (u8)k, in));
}

/* The text with one character put in before position at. */
static void EnCorrector_Pte_PutIn(u8 *out, const u8 *text, u32 n, u32 at, u8 ch) {
  memcpy(out, text, at);
  out[at] = ch;
  memcpy(out + at + 1, text + at, n - at);
}

/* Apostrophes put back: after the table's prefixes, and before the table's
** suffixes where one ends the text (in mode 2, where one stands anywhere
** from the second character on, as a split word may end there). */
static u32 EnCorrector_Pte_Apostrophes(_EN_CORRECTOR *c, const u8 *text, u32 n, u32 fixed, u32 mode, u8 tag,
                                       u32 caseClass, u32 steps) {
  u8 v[EN_CORRECT_POSITIONS];
  for (const _EN_CONTRACTION &p : pDigitKeyboard.aPrefix) {
    const u32 len = (u32)strlen(p.szText);
    if (n < len || memcmp(text, p.szText, len) != 0 || p.nApostrophe < fixed) continue;
    EnCorrector_Pte_PutIn(v, text, n, p.nApostrophe, '\'');
    const _EN_SEARCH_INPUT *in =
        EnCorrector_Pte_Build(c, v, n + 1, EN_CORRECT_CASE_ONLY, caseClass, 0, fixed, EN_NO_POSITION);
    steps = EnCorrector_Pte_Walk(c, in, mode, tag, (u32)-1, len, steps);
  }
  for (const _EN_CONTRACTION &s : pDigitKeyboard.aSuffix) {
    const u32 len = (u32)strlen(s.szText);
    if (n < len + 1) continue;
    for (u32 q = mode == EN_SEARCH_MODE_SPLIT ? 1 : n - len; q <= n - len; q++) {
      if (memcmp(text + q, s.szText, len) != 0 || q + s.nApostrophe < fixed) continue;
      EnCorrector_Pte_PutIn(v, text, n, q + s.nApostrophe, '\'');
      const _EN_SEARCH_INPUT *in =
          EnCorrector_Pte_Build(c, v, n + 1, EN_CORRECT_CASE_ONLY, caseClass, 0, fixed, EN_NO_POSITION);
      steps = EnCorrector_Pte_Walk(c, in, mode, tag, (u32)-1, q + len, steps);
    }
  }
  return steps;
}

/* The cost of taking out character q: the data's cost of the extra letter,
** less for a letter typed twice; EN_NO_COST when it may not go. */
static u32 EnCorrector_Pte_DeleteCost(const _EN_CORRECTOR *c, const u8 *text, u32 q) {
  const u8 ch = text[q];
  if (ch == '.' || ch == '@') return EN_NO_COST;
  if (!EnCorrector_Pte_IsLetter(ch)) return EN_DELETE_OTHER_COST;
  if (!c->pCorrection) return EN_NO_COST;
  const u32 b = c->pCorrection[EN_CORRECTION_DELETE + EnCorrector_Pte_LetterIndex(ch)];
  if (text[q - 1] != ch) return b;
  return b <= EN_DOUBLED_DISCOUNT ? 1 : b - EN_DOUBLED_DISCOUNT;
}

u32 EnCorretor_SearchString(_EN_CORRECTOR *pCorr, const u8 *text, u8 length, u32 flags, u8 fixedPos, u32 mode,
                            u8 tag, u8 minDepth, u32 caseClass, _EN_HEAP *pHeap) {
  EnHeap_Reset(pHeap);
  if (!pCorr || !pCorr->pOperator || !text || !pHeap) return 0;
  _EN_CORRECTOR *c = pCorr;
  EnDATOperator_ResetResuiltHeap(c->pOperator, pHeap);
  /* A 0 ends the text; a search looks at no more than its first 31
  ** characters, so every variant fits the lists and the walk. */
  u32 n = 0;
  while (n < length && n < EN_CORRECT_TEXT_MAX && text[n]) n++;
  if (n == 0 || !(EnCorrector_Pte_IsLetter(text[0]) || text[0] == '@')) return 0;
  const u32 fixed = fixedPos;
  u32 steps = 0;

  const _EN_SEARCH_INPUT *in = EnCorrector_Pte_Build(c, text, n, flags, caseClass, 0, fixed, EN_NO_POSITION);
  steps = EnCorrector_Pte_Walk(c, in, mode, tag, 0, minDepth, steps);

  /* A missing letter before each character but the first. */
  if ((flags & EN_CORRECT_INSERT) && n >= 3 && EnCorrector_Pte_CanInsert(c)) {
    for (u32 p = fixed > 1 ? fixed : 1; p < n; p++) {
      in = EnCorrector_Pte_Build(c, text, n, 0, caseClass, 0, fixed, p);
      steps = EnCorrector_Pte_Walk(c, in, mode, tag, (u32)-1, p > minDepth ? p : minDepth, steps);
    }
  }

  if ((flags & EN_CORRECT_APOSTROPHE) && n >= 2)
    steps = EnCorrector_Pte_Apostrophes(c, text, n, fixed, mode, tag, caseClass, steps);

  /* Two neighbours swapped, the first character staying; a swap of two
  ** equal characters would be the typed string again. */
  if ((flags & EN_CORRECT_SWAP) && n >= 4) {
    u8 v[EN_CORRECT_POSITIONS];
    for (u32 q = fixed + 1 > 2 ? fixed + 1 : 2; q < n; q++) {
      if (text[q - 1] == text[q]) continue;
      memcpy(v, text, n);
      v[q - 1] = text[q];
      v[q] = text[q - 1];
      in = EnCorrector_Pte_Build(c, v, n, EN_CORRECT_CASE_ONLY, caseClass, EN_SWAP_COST, fixed,
                                 EN_NO_POSITION);
      steps = EnCorrector_Pte_Walk(c, in, mode, tag, 0, q, steps);
    }
  }

  /* An extra character taken out, neither the first nor the last. */
  if ((flags & EN_CORRECT_DELETE) && n >= 4) {
    u8 v[EN_CORRECT_POSITIONS];
    for (u32 q = fixed > 1 ? fixed : 1; q + 2 <= n; q++) {
      const u32 cost = EnCorrector_Pte_DeleteCost(c, text, q);
      if (cost >= EN_NO_COST) continue;
      memcpy(v, text, q);
      memcpy(v + q, text + q + 1, n - q - 1);
      in = EnCorrector_Pte_Build(c, v, n - 1, 0, caseClass, cost, fixed, EN_NO_POSITION);
      steps = EnCorrector_Pte_Walk(c, in, mode, tag, 1, q > minDepth ? q : minDepth, steps);
    }
  }
  return steps;
}

/* ---- Keypad search ---- */

u32 EnCorretor_DigitSearchString(_EN_CORRECTOR *pCorr, const u8 *keys, const u8 *attrs, u8 length, u32 mode,
                                 u8 tag, u8 minDepth, u32 caseClass, _EN_HEAP *pHeap) {
  EnHeap_Reset(pHeap);
  if (!pCorr || !pCorr->pOperator || !keys || !pHeap || length == 0) return 0;
  _EN_CORRECTOR *c = pCorr;
  EnDATOperator_ResetResuiltHeap(c->pOperator, pHeap);
  const u32 n = length < EN_CORRECT_TEXT_MAX ? length : EN_CORRECT_TEXT_MAX;
  const u32 other = caseClass < 5 ? pDigitKeyboard.aCaseCost[caseClass] : 0;
  EnCorrector_Pte_Begin(c);
  for (u32 i = 0; i < n; i++) {
    const u8 key = keys[i], attr = attrs ? attrs[i] : 0;
    EnCorrector_Pte_Open(c);
    if (key >= '2' && key <= '9' && (attr & EN_KEY_KEYPAD)) {
      const char *letters = pDigitKeyboard.aszLetters[key - '0'];
      const bool capitals = (attr & EN_KEY_KEYPAD_UPPER) != 0;
      for (const char *l = letters; *l; l++)
        EnCorrector_Pte_Push(c, EnLayout_Code((u8)*l), capitals ? other : 0);
      for (const char *l = letters; *l; l++)
        EnCorrector_Pte_Push(c, EnLayout_Code((u8)(*l - 'a' + 'A')), capitals ? 0 : other);
    } else if (EnCorrector_Pte_IsSmall(key)) {
      EnCorrector_Pte_Push(c, EnLayout_Code(key), 0);
      EnCorrector_Pte_Push(c, EnLayout_Code((u8)(key - 'a' + 'A')), other);
    } else if (EnCorrector_Pte_IsCapital(key)) {
      EnCorrector_Pte_Push(c, EnLayout_Code((u8)(key - 'A' + 'a')), other);
      EnCorrector_Pte_Push(c, EnLayout_Code(key), 0);
    } else {
      /* Any other key stands for itself; one without a code matches
      ** nothing. */
      EnCorrector_Pte_Push(c, EnLayout_Code(key), 0);
    }
  }
  return EnCorrector_Pte_Walk(c, &c->stLists.stInput, mode, tag, 0, minDepth, 0);
}
