#include <gtest/gtest.h>

#include "model/double_list.h"
#include "support/capture.h"

TEST(Double_list, AppendOnEmptyListMakesHead) {
    Double_list list;
    list.append_node(1, 2, 3);
    ASSERT_NE(list.head, nullptr);
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.count, 1);
}
