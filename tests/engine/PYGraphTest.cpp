#include <gtest/gtest.h>

#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

TEST(PYGraph, Scratch) {
  Engine e;
  e.Base({{u"今天", "jin'tian", 3000},
          {u"天气", "tian'qi", 3500},
          {u"很好", "hen'hao", 3200},
          {u"今", "jin", 6000},
          {u"天", "tian", 5000},
          {u"气", "qi", 6500},
          {u"很", "hen", 5500},
          {u"好", "hao", 5200},
          {u"天天", "tian'tian", 4500}});
  e.Core({{u"今天", "jin'tian", 10}});
  e.Start();
  e.Type("jintiantianqihenhao");
  EXPECT_EQ(e.Generate(), 1u);
  EXPECT_EQ(e.Sentence(), u"今天'天气'很好");
  EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), 17360u);
}

}  // namespace
