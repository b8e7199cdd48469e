#include "json/json_text.h"

#include <gtest/gtest.h>

TEST(JsonText, Placeholder) { EXPECT_EQ(telvaro::json::IntegerText(5), u"5"); }
