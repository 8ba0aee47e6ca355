/*
** Text helpers of the imports: the UTF-8 guess that turns away text files
** saved in the wrong encoding, a strict UTF-8 decoder (the tree has no
** other), and the file-stem helper that names imported dictionaries.
*/
#include <string.h>

#include "KQDictMgr.h"

/* ---- The UTF-8 guess ---- */

static bool KQDictMgr_Pte_IsTail(const u8 *b, u32 n, u32 at) { return at < n && (b[at] & 0xC0u) == 0x80u; }

u32 KQIsTextUTF8(const u8 *bytes, u32 n) {
  if (!bytes) return 0;
  u32 ascii = 0, valid = 0;
  for (u32 i = 0; i < n;) {
    u8 b = bytes[i];
    if (b < 0x80u) {
      ascii++;
      i++;
    } else if ((b & 0xE0u) == 0xC0u && KQDictMgr_Pte_IsTail(bytes, n, i + 1)) {
      valid += 2;
      i += 2;
    } else if ((b & 0xF0u) == 0xE0u && KQDictMgr_Pte_IsTail(bytes, n, i + 1) && KQDictMgr_Pte_IsTail(bytes, n, i + 2)) {
      valid += 3;
      i += 3;
    } else {
      i++;
    }
  }
  if (ascii == n) return 0; /* plain ASCII says nothing */
  u64 r = (u64)valid * 100u / (n - ascii);
  return r > 98u || (valid > 30u && r >= 96u) ? 1 : 0;
}

/* ---- Decoding ---- */

void utf8_decode_init(utf8_decode_state *s, const u8 *text, u32 length) {
  s->pText = text;
  s->nLength = text ? length : 0;
  s->nByte = 0;
  s->nCharacter = 0;
}

i32 utf8_decode_next(utf8_decode_state *s) {
  if (s->nByte >= s->nLength) return UTF8_END;
  const u8 *p = s->pText + s->nByte;
  u32 left = s->nLength - s->nByte;
  u8 lead = p[0];
  u32 need, cp, least;
  if (lead < 0x80u) {
    need = 0;
    cp = lead;
    least = 0;
  } else if (lead < 0xC0u || lead > 0xF7u) {
    return UTF8_ERROR; /* a stray continuation byte, or no UTF-8 lead */
  } else if (lead < 0xE0u) {
    need = 1;
    cp = lead & 0x1Fu;
    least = 0x80u;
  } else if (lead < 0xF0u) {
    need = 2;
    cp = lead & 0x0Fu;
    least = 0x800u;
  } else {
    need = 3;
    cp = lead & 0x07u;
    least = 0x10000u;
  }
  if (left < need + 1) return UTF8_ERROR;
  for (u32 k = 1; k <= need; k++) {
    if ((p[k] & 0xC0u) != 0x80u) return UTF8_ERROR;
    cp = (cp << 6) | (p[k] & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu)) return UTF8_ERROR;
  s->nByte += need + 1;
  s->nCharacter++;
  return (i32)cp;
}

u32 utf8_decode_at_byte(const utf8_decode_state *s) { return s->nByte; }

u32 utf8_decode_at_character(const utf8_decode_state *s) { return s->nCharacter; }

u32 utf8_to_utf16(u16 *out, const u8 *text, u32 length) {
  if (!out && length) return 0xFFFFFFFEu;
  utf8_decode_state s;
  utf8_decode_init(&s, text, length);
  u32 units = 0;
  for (;;) {
    i32 cp = utf8_decode_next(&s);
    if (cp == UTF8_END) return units;
    if (cp == UTF8_ERROR) return 0xFFFFFFFEu;
    if (cp < 0x10000) {
      out[units++] = (u16)cp;
    } else {
      u32 v = (u32)cp - 0x10000u;
      out[units++] = (u16)(0xD800u + (v >> 10));
      out[units++] = (u16)(0xDC00u + (v & 0x3FFu));
    }
  }
}

/* ---- File stems ---- */

#define KQ_DICTMGR_NAME_UNITS 2048u

void KQDictMgr_GetFileName(const char *path, void *out, u32 max, u32 wide) {
  if (!out || max == 0) return;
  u16 *wout = (u16 *)out;
  u8 *bout = (u8 *)out;
  u32 written = 0;
  if (path) {
    /* Separators are ASCII, so the last component can be found in the
    ** bytes; only it is decoded. */
    const char *name = path;
    for (const char *p = path; *p; p++) {
      if (*p == '/' || *p == '\\') name = p + 1;
    }
    u32 bytes = (u32)strnlen(name, KQ_DICTMGR_NAME_UNITS);
    u16 units[KQ_DICTMGR_NAME_UNITS];
    u32 n = utf8_to_utf16(units, (const u8 *)name, bytes);
    if (n == 0xFFFFFFFEu) n = 0;
    for (u32 i = 0; i < n && written + 1 < max; i++) {
      if (units[i] == '.' || (units[i] == '-' && i + 1 < n && units[i + 1] == 'v')) break;
      if (wide)
        wout[written] = units[i];
      else
        bout[written] = (u8)units[i];
      written++;
    }
  }
  if (wide)
    wout[written] = 0;
  else
    bout[written] = 0;
}
