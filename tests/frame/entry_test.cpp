// What the entry points and extensions answer a host before any context.
#include <gtest/gtest.h>

#include <string>

#include "tintkern/tintkern.h"

namespace {

TEST(StatusName, NamesEveryCodeOfTheHeaderAndNoOther) {
    struct Case {
        TkStatus code;
        const char *name;
    };
    const Case cases[] = {
        {TK_OK, "TK_OK"},
        {TK_ERR_ALLOC, "TK_ERR_ALLOC"},
        {TK_ERR_LOCK, "TK_ERR_LOCK"},
        {TK_ERR_UNLOCK, "TK_ERR_UNLOCK"},
        {TK_ERR_FREE, "TK_ERR_FREE"},
        {TK_ERR_UNSUPPORTED, "TK_ERR_UNSUPPORTED"},
        {TK_ERR_PARAM, "TK_ERR_PARAM"},
        {TK_ERR_INPUT, "TK_ERR_INPUT"},
        {TK_ERR_RESERVED, "TK_ERR_RESERVED"},
        {TK_ERR_RANGE, "TK_ERR_RANGE"},
        {TK_ERR_ROW_COUNT, "TK_ERR_ROW_COUNT"},
        {TK_ERR_DOT_BITS, "TK_ERR_DOT_BITS"},
        {TK_ERR_OPTION, "TK_ERR_OPTION"},
        {TK_ERR_RESOURCE, "TK_ERR_RESOURCE"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(TkStatusName(c.code), nullptr) << c.code;
        EXPECT_STREQ(TkStatusName(c.code), c.name) << c.code;
    }
    // Gaps between the codes and the ends of the range have no name.
    for (TkStatus code : {1u, 256u, 261u, 516u, 517u, 519u, 521u, 524u, 767u, 769u, 0xFFFFFFFFu})
        EXPECT_EQ(TkStatusName(code), nullptr) << code;
}

TEST(ColourEntry, LutOfANullHandleIsNull) { EXPECT_EQ(CmGetLut(nullptr), nullptr); }

}  // namespace
