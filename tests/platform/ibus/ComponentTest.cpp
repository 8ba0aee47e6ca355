// The IBus component: the staged file is what registration writes, and
// IBus reads it back with the engine it declares.
#include "platform/ims/ibus/Registration.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using namespace kq::plat;

TEST(Component, TheStagedFileIsWhatRegistrationWrites) {
  const std::string prefix = kqtest::stagedPrefix();
  const std::string staged = prefix + "/share/ibus/component/kqinput.xml";
  // The second argument caps the read at 1 MiB.
  std::optional<Bytes> bytes = readFile(staged, 1 << 20);
  ASSERT_TRUE(bytes) << staged;
  // Compared byte for byte, and the text contains the prefix, so componentXml must be given the
  // same prefix the tree was staged with.
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ims::componentXml(Bundle::at(prefix)));

  // Registers IBus's object types, which must happen before a component is built from the file.
  ibus_init();
  IBusComponent *c = ibus_component_new_from_file(staged.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(ibus_component_get_name(c), "com.moxetta.inputmethod.KQInput");
  EXPECT_EQ(std::string(ibus_component_get_exec(c)), prefix + "/bin/kqinput") << "no arguments";
  GList *engines = ibus_component_get_engines(c);
  // Must hold before the next line, because an empty GList is a null pointer and engines->data
  // would read through it.
  ASSERT_EQ(g_list_length(engines), 1u);
  IBusEngineDesc *e = IBUS_ENGINE_DESC(engines->data);
  EXPECT_STREQ(ibus_engine_desc_get_name(e), "kqpinyin");
  EXPECT_STREQ(ibus_engine_desc_get_layout(e), "us");
  EXPECT_STREQ(ibus_engine_desc_get_longname(e), "砚舟拼音");
  EXPECT_STREQ(ibus_engine_desc_get_language(e), "zh_CN");
  EXPECT_STREQ(ibus_engine_desc_get_symbol(e), "拼");
  // IBus's and the desktop's engine settings start the preferences program.
  EXPECT_EQ(std::string(ibus_engine_desc_get_setup(e)), prefix + "/lib/kqinput/KQInputPreference");
  // The caller owns the list but not the engine descriptions in it; those belong to the component,
  // so e is not released separately.
  g_list_free(engines);
  g_object_unref(c);
}

TEST(Component, APrefixIsEscapedAsXmlText) {
  // Only text is produced here, so the folder need not exist. The prefix holds both characters
  // that XML text cannot contain literally, & and <.
  const std::string xml = ims::componentXml(Bundle::at("/opt/a&b<c"));
  EXPECT_NE(xml.find("<exec>/opt/a&amp;b&lt;c/bin/kqinput</exec>"), std::string::npos);
}
