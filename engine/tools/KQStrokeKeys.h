/*
** KQStrokeKeys: how the tools read a line typed for the stroke method.
** Letters name the strokes by their initials, as "u" mode spells them:
** h horizontal, s vertical, p left-falling, n (or d) the dot, z turning;
** * is any stroke and ' ends a character. With digits the method's own
** keys are typed: 1 to 5 the strokes, 6 any, 7 = 1 2, 8 = 2 5, 9 = '.
*/
#ifndef KQSTROKEKEYS_H
#define KQSTROKEKEYS_H

#include "KQTypes.h"

class KQStrokeKeys {
 public:
  // The method's key for a letter, * or ', or 0 for none.
  static u16 fromLetter(unsigned char c) {
    switch (c) {
      case 'h': return '1';
      case 's': return '2';
      case 'p': return '3';
      case 'n':
      case 'd': return '4';
      case 'z': return '5';
      case '*': return '6';
      case '\'': return '\'';
      default: return 0;
    }
  }
  // The method's key for a digit (the digit itself), or 0 for none.
  static u16 fromDigit(unsigned char c) { return c >= '0' && c <= '9' ? c : 0; }
  // The key as typed under either spelling; 0 for none.
  static u16 fromAny(unsigned char c) {
    const u16 k = fromLetter(c);
    return k ? k : fromDigit(c);
  }
};

#endif
