// The user's click as a view forwards it: the control's new state (a
// pop-up's item) into its outlet, then the outlet's action.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KQPrefController.h"

inline void KQPrefClick(KQPrefController &c, const std::string &outlet, int state) {
  KQPrefOutlet *o = c.outlet(outlet);
  ASSERT_NE(o, nullptr) << outlet;
  if (o->kind == KQPrefOutlet::Kind::PopUp) o->selection = state;
  else o->state = state;
  ASSERT_TRUE(c.send(o->action)) << o->action;
}
